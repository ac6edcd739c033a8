/*
 * Lets the user put together a mirror by moving disks between an available, a source, a target and
 * a spare list. MirrorDialogRules holds the state: handlers tell it what the user did, and Sync
 * copies its rows, ticks and enabled states back into the widgets. The dialog has to be opened
 * through Run, which loads the rules before the first Sync. The event filter remembers which list
 * had the focus last, because OnRemove depends on it. OK hands the name and the creator to the
 * rules, whose outcome decides whether the dialog closes.
 */
#include "dialogs/create_mirror_dialog.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

#include "controls/icon_button.h"
#include "dialogs/create_dialog_parts.h"

namespace arvenza::console {

namespace {
constexpr int kAvailableId = 1012, kSourceId = 1013, kTargetId = 1014, kSpareId = 1015;
constexpr int kSpareCheckId = 1005, kAddId = 1000, kRemoveId = 1001;
constexpr int kCreateOnlyId = 1048, kDuplicateId = 1049, kStatusId = 1016, kDescriptionId = 1017;
constexpr int kOneRowListHeight = 44;
}  // namespace

// Driver and creator are kept as references and must outlive the dialog. The lists stay empty
// here; Run fills them.
CreateMirrorDialog::CreateMirrorDialog(const Driver& driver, UserInteraction& user, ArrayCreator& creator, QWidget* parent)
    : QDialog(parent), driver_(driver), creator_(creator), rules_(driver, user) {
    setObjectName(QStringLiteral("createMirrorDialog"));
    setWindowTitle(QStringLiteral("Create RAID 1 (Mirroring) Array"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Please select the disks to create a RAID 1 (Mirroring) Array "), this));

    auto* lists = new QHBoxLayout;
    auto* availableBox = new QGroupBox(QStringLiteral("Available &Disks"), this);
    auto* availableLayout = new QVBoxLayout(availableBox);
    available_ = MakeDeviceList(availableBox, "available", kAvailableId);
    availableLayout->addWidget(available_);
    lists->addWidget(availableBox, 1);

    auto* buttons = new QVBoxLayout;
    add_ = new QPushButton(QStringLiteral("&Add"), this);
    add_->setObjectName(QStringLiteral("add"));
    add_->setProperty("controlId", kAddId);
    remove_ = new QPushButton(QStringLiteral("&Remove"), this);
    remove_->setObjectName(QStringLiteral("remove"));
    remove_->setProperty("controlId", kRemoveId);
    buttons->addStretch();
    buttons->addWidget(add_);
    buttons->addWidget(remove_);
    buttons->addStretch();
    lists->addLayout(buttons);

    auto* chosen = new QVBoxLayout;
    // Adds a list under its label. The label's shortcut moves the focus to the list as its buddy,
    // and the event filter then selects a row there.
    auto labelled = [this, chosen](const QString& text, FullRowListCtrl* list) {
        auto* label = new QLabel(text, this);
        label->setBuddy(list);
        list->setFixedHeight(kOneRowListHeight);
        chosen->addWidget(label);
        chosen->addWidget(list);
    };
    source_ = MakeDeviceList(this, "source", kSourceId);
    target_ = MakeDeviceList(this, "target", kTargetId);
    spare_ = MakeDeviceList(this, "spare", kSpareId);
    labelled(QStringLiteral("&Source Disk"), source_);
    labelled(QStringLiteral("&Target Disk"), target_);
    spareCheck_ = new QCheckBox(QStringLiteral("Add a s&pare disk"), this);
    spareCheck_->setObjectName(QStringLiteral("spareCheck"));
    spareCheck_->setProperty("controlId", kSpareCheckId);
    chosen->addWidget(spareCheck_);
    // The spare list has no label of its own, only the check box above it, so its height is set
    // here and not by the helper.
    spare_->setFixedHeight(kOneRowListHeight);
    chosen->addWidget(spare_);
    lists->addLayout(chosen, 1);
    layout->addLayout(lists);

    auto* lower = new QGridLayout;
    auto* nameLabel = new QLabel(QStringLiteral("Please specify an array &name"), this);
    name_ = MakeNameField(this);
    nameLabel->setBuddy(name_);
    lower->addWidget(nameLabel, 0, 0);
    lower->addWidget(name_, 1, 0);
    auto* optionBox = new QGroupBox(QStringLiteral("Select an &Option"), this);
    auto* optionLayout = new QHBoxLayout(optionBox);
    createOnly_ = new QRadioButton(QStringLiteral("Create only"), optionBox);
    createOnly_->setObjectName(QStringLiteral("createOnly"));
    createOnly_->setProperty("controlId", kCreateOnlyId);
    duplicate_ = new QRadioButton(QStringLiteral("Duplicate and create"), optionBox);
    duplicate_->setObjectName(QStringLiteral("duplicateAndCreate"));
    duplicate_->setProperty("controlId", kDuplicateId);
    optionLayout->addWidget(createOnly_);
    optionLayout->addWidget(duplicate_);
    auto* options = new QButtonGroup(this);
    // The button ids are the option's enum values, which lets the idClicked handler cast an id
    // straight back.
    options->addButton(createOnly_, static_cast<int>(MirrorCreateOption::CreateOnly));
    options->addButton(duplicate_, static_cast<int>(MirrorCreateOption::DuplicateAndCreate));
    lower->addWidget(optionBox, 0, 1, 2, 1);
    layout->addLayout(lower);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("statusLine"));
    status_->setProperty("controlId", kStatusId);
    status_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    layout->addWidget(status_);
    auto* description = new QLabel(
        QStringLiteral("RAID 1 (Mirroring) Array provides data protection by mirroring data from one disk to another."),
        this);
    description->setProperty("controlId", kDescriptionId);
    description->setWordWrap(true);
    layout->addWidget(description);

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    ok_ = MakeOkButton(this);
    cancel_ = MakeCancelButton(this);
    auto* help = new QPushButton(QStringLiteral("&Help"), this);
    help->setProperty("controlId", kHelpButtonId);
    bottom->addWidget(ok_);
    bottom->addWidget(cancel_);
    bottom->addWidget(help);
    layout->addLayout(bottom);
    ok_->setDefault(true);

    connect(add_, &QPushButton::clicked, this, [this] { OnAdd(true); });
    connect(remove_, &QPushButton::clicked, this, &CreateMirrorDialog::OnRemove);
    connect(ok_, &QPushButton::clicked, this, &CreateMirrorDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &CreateMirrorDialog::reject);
    connect(help, &QPushButton::clicked, this, [] { ShowApplicationHelp(); });
    // toggled also fires when the program changes the tick, which is why Sync blocks the box's
    // signals while it sets it.
    connect(spareCheck_, &QCheckBox::toggled, this, [this](bool on) {
        rules_.SetSpareWanted(on);
        Sync();
    });
    // idClicked comes only from a user's click, so the setChecked in Sync does not lead back here.
    connect(options, &QButtonGroup::idClicked, this, [this](int id) {
        rules_.SetOption(static_cast<MirrorCreateOption>(id));
        Sync();
    });
    // A double-click passes false: the focus then goes where the rules send it and does not return
    // to the available list.
    connect(available_, &QTreeWidget::itemDoubleClicked, this, [this] { OnAdd(false); });
    for (MirrorList which : {MirrorList::Source, MirrorList::Target, MirrorList::Spare})
        connect(&list(which), &QTreeWidget::itemDoubleClicked, this, [this, which] { OnMoveBack(which); });
    connect(available_, &QTreeWidget::itemSelectionChanged, this,
            [this] { ShowLine(*available_, available_->SelectedRow()); });
    // Clicks are handled for all four lists, since a click on a row already selected changes no
    // selection and would otherwise leave another list's line showing.
    for (FullRowListCtrl* l : {available_, source_, target_, spare_}) {
        l->installEventFilter(this);
        connect(l, &QTreeWidget::itemClicked, this, [this, l](QTreeWidgetItem* item) {
            ShowLine(*l, l->indexOfTopLevelItem(item));
        });
    }
}

// Available leaves the switch and reaches the last return, so a valid list comes back for each
// value.
FullRowListCtrl& CreateMirrorDialog::list(MirrorList which) const {
    switch (which) {
        case MirrorList::Source: return *source_;
        case MirrorList::Target: return *target_;
        case MirrorList::Spare: return *spare_;
        case MirrorList::Available: break;
    }
    return *available_;
}

int CreateMirrorDialog::Run() {
    // Without a successful Load nothing is shown and the caller sees a cancelled dialog.
    if (!rules_.Load()) return QDialog::Rejected;
    Sync();
    // Set once per run, after Load; Sync updates the tick but not whether the box is shown.
    spareCheck_->setVisible(rules_.spareCheckVisible());
    available_->SelectRow(0);
    ShowLine(*available_, 0);
    return exec();
}

std::optional<MirrorList> CreateMirrorDialog::ListOf(QObject* widget) const {
    for (MirrorList which : {MirrorList::Available, MirrorList::Source, MirrorList::Target, MirrorList::Spare})
        if (widget == &list(which)) return which;
    return std::nullopt;
}

// Has to follow every change to the rules, or the lists show old rows and the buttons old states.
// ShowRows works silently, so the status line is left alone and the handlers update it themselves.
void CreateMirrorDialog::Sync() {
    for (MirrorList which : {MirrorList::Available, MirrorList::Source, MirrorList::Target, MirrorList::Spare})
        ShowRows(list(which), rules_.rows(which));
    spare_->setVisible(rules_.spareWanted());
    {
        // Without the blocker a changed tick would call SetSpareWanted and start a second Sync
        // inside this one.
        const QSignalBlocker quiet(spareCheck_);
        spareCheck_->setChecked(rules_.spareWanted());
    }
    createOnly_->setEnabled(rules_.createOnlyEnabled());
    (rules_.option() == MirrorCreateOption::CreateOnly ? createOnly_ : duplicate_)->setChecked(true);
    add_->setEnabled(rules_.addEnabled());
    remove_->setEnabled(rules_.removeEnabled());
}

void CreateMirrorDialog::ShowLine(FullRowListCtrl& from, int row) {
    // With no row the last line stays; it is not cleared.
    if (row < 0) return;
    status_->setText(StatusLineOf(driver_, from, row));
}

// The lists are refreshed before the focus moves, because gaining focus makes the event filter
// select a row and show its line, and both must come from the new rows.
void CreateMirrorDialog::Apply(const MirrorDialogRules::Move& move) {
    Sync();
    if (move.focus) list(*move.focus).setFocus();
}

void CreateMirrorDialog::OnAdd(bool fromButton) {
    const int row = available_->SelectedRow();
    // Shown before the move, while the row still belongs to the disk being added. Row -1 changes
    // nothing here and is left to the rules.
    ShowLine(*available_, row);
    const MirrorDialogRules::Move move = rules_.Add(row);
    Apply(move);
    // After the button, the first remaining disk is selected and the list focused again,
    // overriding the focus the rules asked for. Pressing Add repeatedly thus works through the
    // list from the top.
    if (fromButton && available_->RowCount() > 0) {
        available_->SelectRow(0);
        ShowLine(*available_, 0);
        available_->setFocus();
    }
}

void CreateMirrorDialog::OnRemove() {
    // Pressing Remove can take the focus off the list, so the last focused list is passed instead
    // of the current one; it is empty until a list has had focus. The callback tells the rules
    // whether a given list has a selected row.
    const MirrorDialogRules::Move move =
        rules_.Remove(lastFocused_, [this](MirrorList which) { return list(which).SelectedRow() >= 0; });
    Apply(move);
}

void CreateMirrorDialog::OnMoveBack(MirrorList which) { Apply(rules_.MoveBack(which)); }

bool CreateMirrorDialog::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::FocusIn)
        if (const auto which = ListOf(watched)) {
            // Remembered before the row check, so an empty list counts as the last focused one
            // too.
            lastFocused_ = which;
            FullRowListCtrl& l = list(*which);
            if (l.RowCount() > 0) {
                // Coming back to a list with row 1 selected keeps row 1; a list without a
                // selection gets row 0.
                const int row = l.SelectedRow() >= 0 ? l.SelectedRow() : 0;
                l.SelectRow(row);
                ShowLine(l, row);
            }
        }
    return QDialog::eventFilter(watched, event);
}

void CreateMirrorDialog::accept() {
    // accept can be reached while another button has the focus. Cancel then rejects, Add and
    // Remove do their work and leave the dialog open, and only the creation below can close it as
    // accepted.
    QWidget* focused = focusWidget();
    if (focused == cancel_) return reject();
    if (focused == add_) return OnAdd(true);
    if (focused == remove_) return OnRemove();
    const CreationOutcome outcome = rules_.Create(creator_, name_->text().toStdString());
    if (outcome.DialogCloses()) QDialog::accept();
}

}  // namespace arvenza::console
