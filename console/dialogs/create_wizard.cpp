/*
 * Builds the pages that collect array members, a block size and a name, then runs the creation
 * from the last page. MemberPageRules holds the two lists of disks or mirrors; the member page
 * passes it the selected rows and redraws both lists from it after a move. The summary page reads
 * those same rules, the block size page and whichever name field exists, so it has to be
 * constructed after the other pages. Returning false from validatePage keeps the wizard on its
 * current page, which serves both for refused steps and for moves made with the keyboard.
 */
#include "dialogs/create_wizard.h"

#include <QEvent>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/create_dialog_parts.h"
#include "dialogs/wizard_buttons.h"
#include "views/information_panel.h"

namespace arvenza::console {

namespace {
// These numbers are attached to the widgets as control ids. The members list has two of them: JBOD
// uses kSpanMembersId, while both RAID 0 and RAID 1/0 use kStripeMembersId.
constexpr int kAvailableId = 1012, kStripeMembersId = 1025, kSpanMembersId = 1033, kSummaryListId = 1030;
constexpr int kAddId = 1000, kRemoveId = 1001, kAddAllId = 1002, kStatusId = 1016, kDescriptionId = 1017;
constexpr int kSummaryColumnMargin = 8;
constexpr int kPictureSize = 96;

QLabel* Picture(QWidget* parent) {
    auto* picture = new QLabel(parent);
    // Going through QIcon bounds the picture: a larger image is scaled down to fit 96 by 96, and a
    // smaller one is not enlarged.
    picture->setPixmap(QIcon(QString::fromLatin1(panel::kPicturePath)).pixmap(kPictureSize, kPictureSize));
    picture->setAlignment(Qt::AlignTop);
    return picture;
}

QPushButton* Button(const QString& text, const char* name, int id, QWidget* parent) {
    auto* button = new QPushButton(text, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setProperty("controlId", id);
    // Keeps Enter on a focused button from clicking it directly. The key goes to the dialog's
    // default button instead, and CreateMembersPage::validatePage turns that back into the move
    // the focused button stands for.
    button->setAutoDefault(false);
    return button;
}

// The RAID 1/0 wizard stripes mirrors: its texts say so where the RAID 0
// wizard's name a RAID 0.
constexpr const char* kRaid10Title = "Create RAID 1/0 (Mirrored Striping) Array";

QString StripeTitle(bool overMirrors) {
    return overMirrors ? QString::fromLatin1(kRaid10Title) : QStringLiteral("Create RAID 0 (Striping) Array");
}
}  // namespace

// ---- member page ----------------------------------------------------------

CreateMembersPage::CreateMembersPage(const Driver& driver, UserInteraction& user, MemberPageKind kind,
                                       QWidget* parent)
    : QWizardPage(parent), driver_(driver), rules_(driver, user, kind) {
    // Two flags cover three kinds: both false means RAID 0, and they cannot both be true. The
    // nested conditionals below test span first, then overMirrors, and fall through to the RAID 0
    // text.
    const bool span = kind == MemberPageKind::Jbod;
    const bool overMirrors = kind == MemberPageKind::Raid10;
    setObjectName(QStringLiteral("membersPage"));
    setTitle(span ? QStringLiteral("Create JBOD (Volume) Array") : StripeTitle(overMirrors));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(span          ? QStringLiteral("Please select the disks to create a JBOD (Volume) Array")
                                 : overMirrors ? QStringLiteral("Please select the mirrors to create a RAID 1/0 (Mirrored "
                                                                "Striping) Array.")
                                               : QStringLiteral("Please select the disks to create a RAID 0 (Striping) Array."),
                                 this));
    auto* lists = new QHBoxLayout;
    auto* availableBox = new QGroupBox(QStringLiteral("Available &Disks"), this);
    auto* availableLayout = new QVBoxLayout(availableBox);
    available_ = MakeDeviceList(availableBox, "available", kAvailableId);
    availableLayout->addWidget(available_);
    lists->addWidget(availableBox, 1);
    auto* buttons = new QVBoxLayout;
    add_ = Button(QStringLiteral("&Add"), "add", kAddId, this);
    remove_ = Button(QStringLiteral("&Remove"), "remove", kRemoveId, this);
    buttons->addStretch();
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    // A JBOD page gets no Add All button, so addAll_ stays null there and is tested before each
    // later use.
    if (!span) {
        addAll_ = Button(QStringLiteral("Add A&ll"), "addAll", kAddAllId, this);
        buttons->addWidget(addAll_);
    }
    buttons->addStretch();
    lists->addLayout(buttons);
    auto* membersBox = new QGroupBox(span          ? QStringLiteral("&JBOD (Volume) Array")
                                     : overMirrors ? QStringLiteral("RAID &1/0 Array")
                                                   : QStringLiteral("RAID &0 Array"),
                                     this);
    auto* membersLayout = new QVBoxLayout(membersBox);
    members_ = MakeDeviceList(membersBox, "members", span ? kSpanMembersId : kStripeMembersId);
    membersLayout->addWidget(members_);
    lists->addWidget(membersBox, 1);
    layout->addLayout(lists);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setProperty("controlId", kStatusId);
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(status_);
    // Only the JBOD wizard asks for the name here, as it has no name field on its summary page.
    // For the stripes name_ stays null, which CreateSummaryPage::validatePage relies on to choose
    // the field it reads.
    if (span) {
        auto* nameRow = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Please specify an array &name:"), this);
        name_ = MakeNameField(this);
        label->setBuddy(name_);
        nameRow->addWidget(label);
        nameRow->addWidget(name_);
        nameRow->addStretch();
        layout->addLayout(nameRow);
    }
    auto* description = new QLabel(
        span ? QStringLiteral("JBOD (Volume) Array provides increased storage capacity by combining two or more disks "
                              "into one virtual hard disk.")
        : overMirrors
            ? QStringLiteral("RAID 1/0 (Mirrored Striping) Array stripes data across mirrors: the speed of striping, with "
                             "every disk mirrored.")
            : QStringLiteral("RAID 0 (Striping) Array increases system performance by striping data across hard disks."),
        this);
    description->setProperty("controlId", kDescriptionId);
    description->setWordWrap(true);
    layout->addWidget(description);

    // The flag tells AfterMove where the move came from: true for a button, which then moves the
    // focus, and false for the double clicks below, which leave the focus alone.
    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(true); });
    connect(remove_, &QPushButton::clicked, this, [this] { OnRemove(true); });
    if (addAll_) connect(addAll_, &QPushButton::clicked, this, &CreateMembersPage::OnAddAll);
    connect(available_, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(false); });
    connect(members_, &QTreeWidget::itemDoubleClicked, this, [this] { OnRemove(false); });
    for (FullRowListCtrl* l : {available_, members_}) {
        l->installEventFilter(this);
        connect(l, &QTreeWidget::itemSelectionChanged, this, [this, l] { ShowLine(*l, l->SelectedRow()); });
        // Clicking a row that is already selected changes no selection, so the click is handled as
        // well. Without it the status line could go on describing a row of the other list.
        connect(l, &QTreeWidget::itemClicked, this,
                [this, l](QTreeWidgetItem* item) { ShowLine(*l, l->indexOfTopLevelItem(item)); });
    }
}

void CreateMembersPage::initializePage() {
    // Back and Next again keep both lists.
    if (loaded_) return;
    // QWizard calls initializePage again when Next returns to a page after Back. In the RAID 1/0
    // wizard this page comes second, so going back to the block size and forward again would
    // otherwise reload the rules and lose the chosen mirrors.
    loaded_ = true;
    rules_.Load();
    Sync();
    if (available_->RowCount() > 0) {
        available_->SelectRow(0);
        ShowLine(*available_, 0);
    }
}

// Redraws both lists and the button states from rules_, which is the one record of what has been
// moved. Call it after any change to the rules, or the rows shown will no longer match the row
// numbers that Add and Remove receive.
void CreateMembersPage::Sync() {
    ShowRows(*available_, rules_.available());
    ShowRows(*members_, rules_.members());
    add_->setEnabled(rules_.addEnabled());
    if (addAll_) addAll_->setEnabled(rules_.addAllEnabled());
    remove_->setEnabled(rules_.removeEnabled());
}

void CreateMembersPage::ShowLine(FullRowListCtrl& list, int row) {
    // A negative row means nothing is selected, as after clearSelection. The last text then stays
    // instead of being blanked.
    if (row >= 0) status_->setText(StatusLineOf(driver_, list, row));
}

// Finishes a move that the rules have already accepted: OnAdd passes the available list as `from`
// and the members as `to`, and OnRemove the reverse. The old selection is dropped before the
// redraw because its row number referred to the list as it was before the move.
void CreateMembersPage::AfterMove(FullRowListCtrl& from, FullRowListCtrl& to, bool fromButton) {
    from.clearSelection();
    Sync();
    if (!fromButton) return;
    // The list moved from keeps the focus on its first row while it has rows.
    if (from.RowCount() > 0) {
        from.SelectRow(0);
        ShowLine(from, 0);
        from.setFocus();
    } else {
        // The source list is empty now, so the focus goes to the list that received the row. The
        // FocusIn branch of eventFilter then selects a row there and updates the status line.
        to.setFocus();
    }
}

void CreateMembersPage::OnAdd(bool fromButton) {
    // The selected row may be -1 when nothing is selected; it is passed on as it is, and the rules
    // decide. A refused move returns false and leaves lists, selection and focus untouched.
    if (rules_.Add(available_->SelectedRow())) AfterMove(*available_, *members_, fromButton);
}

void CreateMembersPage::OnRemove(bool fromButton) {
    if (rules_.Remove(members_->SelectedRow())) AfterMove(*members_, *available_, fromButton);
}

void CreateMembersPage::OnAddAll() {
    rules_.AddAll();
    Sync();
    // Sync may just have disabled the button that had the focus, so the focus is placed
    // explicitly. Its arrival makes eventFilter select a member row if the list has any.
    members_->setFocus();
}

// Gives a list a selected row whenever it receives the focus, so that the keyboard has a starting
// point and the status line describes the list in use. An empty list is left as it is.
bool CreateMembersPage::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn && (watched == available_ || watched == members_)) {
        auto* l = static_cast<FullRowListCtrl*>(watched);
        if (l->RowCount() > 0) {
            // An existing selection is kept: with row 2 selected, focus returns to row 2, while a
            // result of -1 becomes row 0.
            const int row = l->SelectedRow() >= 0 ? l->SelectedRow() : 0;
            l->SelectRow(row);
            ShowLine(*l, row);
        }
    }
    // The event is only observed, not consumed, so the list still does its own focus handling.
    return QWizardPage::eventFilter(watched, event);
}

bool CreateMembersPage::validatePage() {
    QWidget* focused = focusWidget();
    // The comma runs the move and then returns false, so pressing Enter on Add moves a disk and
    // the wizard does not advance. CheckNext is reached only when none of the move buttons has the
    // page's focus.
    if (focused == add_) return OnAdd(true), false;
    if (focused == remove_) return OnRemove(true), false;
    if (addAll_ && focused == addAll_) return OnAddAll(), false;
    return rules_.CheckNext();
}

// ---- block size page --------------------------------------------------------

StripeBlockPage::StripeBlockPage(bool overMirrors, QWidget* parent) : QWizardPage(parent) {
    setObjectName(QStringLiteral("blockSizePage"));
    setTitle(StripeTitle(overMirrors));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Picture(this));
    auto* right = new QVBoxLayout;
    auto* label = new QLabel(QStringLiteral("Please select the RAID 0 block size."), this);
    blockSizes_ = MakeBlockSizeList(this);
    label->setBuddy(blockSizes_);
    right->addWidget(label);
    right->addWidget(blockSizes_);
    right->addStretch();
    layout->addLayout(right, 1);
}

int32_t StripeBlockPage::blockSizeCode() const { return SelectedBlockSizeCode(*blockSizes_); }

// ---- summary page -----------------------------------------------------------

CreateSummaryPage::CreateSummaryPage(const CreateMembersPage& members, const StripeBlockPage* blockSize,
                                       ArrayCreator& creator, QWidget* parent)
    : QWizardPage(parent), members_(members), blockSize_(blockSize), creator_(creator) {
    // The kind is read from the member page's rules rather than passed in again, so the two pages
    // cannot disagree about the array being made.
    const bool span = members.rules().kind() == MemberPageKind::Jbod;
    const bool overMirrors = members.rules().kind() == MemberPageKind::Raid10;
    setObjectName(QStringLiteral("summaryPage"));
    setTitle(span ? QStringLiteral("Create JBOD (Volume) Array") : StripeTitle(overMirrors));
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(Picture(this));
    auto* right = new QVBoxLayout;
    right->addWidget(new QLabel(span          ? QStringLiteral("Wizard will create a new JBOD (Volume) Array")
                                : overMirrors ? QStringLiteral("Wizard will create a new RAID 1/0 (Mirrored Striping) Array.")
                                              : QStringLiteral("Wizard will create a new RAID 0 (Striping) Array."),
                                this));
    right->addWidget(new QLabel(span ? QStringLiteral("You have chosen the following disks:")
                                     : QStringLiteral("You have chosen the following disks :"),
                                this));
    list_ = MakeDeviceList(this, "summary", kSummaryListId, kSummaryColumnMargin);
    right->addWidget(list_);
    // Stripes are named here. For a JBOD name_ stays null, and validatePage falls back to the
    // field on the member page.
    if (!span) {
        auto* nameRow = new QHBoxLayout;
        auto* label = new QLabel(QStringLiteral("Please specify an array &name:"), this);
        name_ = MakeNameField(this);
        label->setBuddy(name_);
        nameRow->addWidget(label);
        nameRow->addWidget(name_);
        nameRow->addStretch();
        right->addLayout(nameRow);
    }
    layout->addLayout(right, 1);
    setFinalPage(true);
}

void CreateSummaryPage::initializePage() {
    // Runs on each entry through Next, so a block size or member list changed after Back is picked
    // up. A JBOD has no block size page, and its code stays at the initial 0.
    if (blockSize_) blockSizeCode_ = blockSize_->blockSizeCode();
    ShowRows(*list_, members_.rules().members());
}

bool CreateSummaryPage::validatePage() {
    // The JBOD's name was given on the member page.
    const QLineEdit* name = name_ ? name_ : members_.nameField();
    // The outcome is stored before it is judged, so outcome() still gives the result once the
    // wizard has closed. A refusal returns false, and the user can change the name or go back and
    // press the button again.
    outcome_ = CreateFromMemberPage(creator_, members_.rules(), blockSizeCode_,
                                    name ? name->text().toStdString() : std::string());
    return outcome_.DialogCloses();
}

// ---- the sheet ------------------------------------------------------------------

CreateWizard::CreateWizard(Mode mode, const Driver& driver, UserInteraction& user,
                                           ArrayCreator& creator, QWidget* parent)
    : QWizard(parent) {
    setObjectName(QStringLiteral("createWizard"));
    setWizardStyle(QWizard::ClassicStyle);
    setOption(QWizard::HaveHelpButton, true);
    setOption(QWizard::NoBackButtonOnStartPage, true);
    SetWizardButtonTexts(*this, QStringLiteral("C&reate"));
    connect(this, &QWizard::helpRequested, this, [] { ShowApplicationHelp(); });
    const MemberPageKind kind = mode == Mode::Span              ? MemberPageKind::Jbod
                                : mode == Mode::StripeOverMirrors ? MemberPageKind::Raid10
                                                                  : MemberPageKind::Raid0;
    setWindowTitle(mode == Mode::Span                ? QStringLiteral("Create JBOD(Volume) Array")
                   : mode == Mode::StripeOverMirrors ? QStringLiteral("Create RAID 1/0 Array")
                                                     : QStringLiteral("Create Stripe Array"));
    members_ = new CreateMembersPage(driver, user, kind, this);
    // In Span mode blockSize_ keeps its null default, and the summary page and the page order
    // below both depend on that.
    if (mode != Mode::Span) blockSize_ = new StripeBlockPage(mode == Mode::StripeOverMirrors, this);
    // The summary keeps a reference to the member page and a copy of the blockSize_ pointer, so
    // both must have their final values by now. Its constructor also reads the rules' kind
    // straight away.
    summary_ = new CreateSummaryPage(*members_, blockSize_, creator, this);
    // The order of the addPage calls is the order the user sees, because QWizard numbers pages as
    // they are added and Next goes to the next higher number. Mirrored stripes start with the
    // block size, plain stripes with the disks.
    if (mode == Mode::StripeOverMirrors) {
        addPage(blockSize_);
        addPage(members_);
    } else {
        addPage(members_);
        if (blockSize_) addPage(blockSize_);
    }
    addPage(summary_);
}

}  // namespace arvenza::console
