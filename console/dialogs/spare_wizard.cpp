/*
 * Leads from a choice between adding and removing to one driver operation. SpareWizard owns the
 * context and hands each page a reference to its member, so context_ has to stay declared before
 * the page pointers. The add and remove pages read the selected mirror in initializePage() and
 * keep it, so the operation that validatePage() runs on Finish works on the mirror the page was
 * opened with. A false from validatePage() keeps the wizard open on that page.
 */
#include "dialogs/spare_wizard.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QRadioButton>
#include <QResizeEvent>
#include <QShowEvent>
#include <QVBoxLayout>

#include "common/help_requests.h"
#include "common/pictures.h"
#include "controls/full_row_list_ctrl.h"
#include "controls/label_ctrl.h"
#include "dialogs/row_marks.h"
#include "dialogs/wizard_buttons.h"
#include "driver/device_text.h"
#include "views/device_image_list.h"
#include "views/device_list_rows.h"

namespace arvenza::console {

namespace {

constexpr int kPictureSide = 64;
constexpr int kColumnMargin = 8;  // the list's one column is this much narrower than the list
const QColor kWarningLabelColour(200, 0, 0);

// Gives no id both when no selection callback is set and when the callback reports no mirror; the
// pages treat the two alike.
std::optional<DeviceId> MirrorOf(const SpareWizardContext& context) {
    const auto entry = context.selectedMirror ? context.selectedMirror() : std::nullopt;
    if (!entry) return std::nullopt;
    return entry->id;
}

QLabel* WrappedText(const char* text, QWidget* parent) {
    auto* label = new QLabel(QString::fromLatin1(text), parent);
    label->setWordWrap(true);
    return label;
}

}  // namespace

// ---- first page

SpareChoicePage::SpareChoicePage(SpareWizardContext& context, QWidget* parent)
    : QWizardPage(parent),
      context_(context),
      add_(new QRadioButton(QStringLiteral("&Add Spare"), this)),
      remove_(new QRadioButton(QStringLiteral("&Remove Spare"), this)) {
    setObjectName(QStringLiteral("spareFirstPage"));
    add_->setObjectName(QStringLiteral("addSpare"));
    remove_->setObjectName(QStringLiteral("removeSpare"));
    auto* group = new QButtonGroup(this);
    group->addButton(add_);
    group->addButton(remove_);

    auto* picture = new QLabel(this);
    picture->setPixmap(ToolbarIcon(QStringLiteral("spare_add")).pixmap(kPictureSide, kPictureSide));
    picture->setAlignment(Qt::AlignTop);
    auto* choices = new QVBoxLayout;
    choices->addWidget(WrappedText(kSpareFirstPageText, this));
    choices->addSpacing(12);
    choices->addWidget(add_);
    choices->addWidget(remove_);
    choices->addStretch(1);
    auto* layout = new QHBoxLayout(this);
    layout->addWidget(picture);
    layout->addLayout(choices, 1);
}

// The buttons follow the mirror selected at this moment. If the rules check neither button, both
// end up unchecked and choice() gives None.
void SpareChoicePage::initializePage() {
    const SpareChoiceButtons buttons = SpareChoiceButtonsFor(context_.driver, MirrorOf(context_));
    add_->setEnabled(buttons.addEnabled);
    remove_->setEnabled(buttons.removeEnabled);
    // Both unchecked needs the group's exclusivity lifted for a moment.
    auto* group = add_->group();
    group->setExclusive(false);
    add_->setChecked(buttons.checked == SpareChoice::Add);
    remove_->setChecked(buttons.checked == SpareChoice::Remove);
    group->setExclusive(true);
}

SpareChoice SpareChoicePage::choice() const {
    if (add_->isChecked()) return SpareChoice::Add;
    if (remove_->isChecked()) return SpareChoice::Remove;
    return SpareChoice::None;
}

// Only the presence of a result matters here: an empty one holds the user on this page. Which page
// follows is decided by nextId().
bool SpareChoicePage::validatePage() { return NextFromFirstPage(choice(), context_.user).has_value(); }

// None leads to Add as well. QWizard also asks for the next page before anything is chosen, and a
// -1 here would turn this page into a final one with Finish instead of Next.
int SpareChoicePage::nextId() const {
    return static_cast<int>(choice() == SpareChoice::Remove ? SparePage::Remove : SparePage::Add);
}

// ---- add page

SpareDiskPage::SpareDiskPage(SpareWizardContext& context, QWidget* parent)
    : QWizardPage(parent), context_(context), list_(new FullRowListCtrl(this)), info_(new QLabel(this)) {
    setObjectName(QStringLiteral("spareAddPage"));
    list_->setObjectName(QStringLiteral("candidateList"));
    info_->setObjectName(QStringLiteral("infoLine"));
    // The width of 0 is a placeholder; FitColumn() sets the real one once the page has a size.
    list_->SetColumns({QStringLiteral("DiskInfomation")}, {0});
    list_->setHeaderHidden(true);
    list_->setSelectionMode(QAbstractItemView::SingleSelection);
    list_->setIconSize(QSize(DeviceImageList::kImageSize, DeviceImageList::kImageSize));
    list_->SetStateImages(RowMarkImages());
    // The mark follows the selection, keyboard included: the ticked row is
    // the one Finish adds.
    connect(list_, &QTreeWidget::itemSelectionChanged, this, [this] { OnListClick(); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QString::fromLatin1(kSpareListLabel), this));
    layout->addWidget(list_, 1);
    layout->addWidget(info_);
}

// QWizard calls this each time the page is entered with Next, so going back and forth rebuilds the
// list from the driver. The capacity is 0 when there is no mirror or its size can't be read.
// marks_ is renewed along with the rows, since it refers to them by number and would otherwise
// describe the old list.
void SpareDiskPage::initializePage() {
    mirror_ = MirrorOf(context_);
    mirrorMegabytes_ = mirror_ ? CapacityMegabytes(context_.driver, *mirror_).value_or(0) : 0;
    list_->clear();
    info_->clear();
    marks_ = SpareCandidateMarks();
    for (const SpareCandidate& candidate : ListSpareCandidates(context_.driver)) {
        const int row = AddDeviceRow(*list_, candidate.description.name, candidate.description.iconClass,
                                     candidate.entry, candidate.status);
        list_->SetRowState(row, SpareCandidateMarks::kUnchecked);
    }
    // Must come after the loop: the selection change runs OnListClick(), which ticks the row and
    // fills the info line, and a row state set later would wipe the tick.
    if (list_->RowCount() > 0) list_->SelectRow(0);
}

void SpareDiskPage::resizeEvent(QResizeEvent* event) {
    QWizardPage::resizeEvent(event);
    FitColumn();
}

// A resize can arrive while the page is still hidden, so the column is fitted again on show.
void SpareDiskPage::showEvent(QShowEvent* event) {
    QWizardPage::showEvent(event);
    FitColumn();
}

// A viewport 300 wide gives a column of 292. The lower bound matters below the margin: 5 wide
// would give -3 and is held at 0.
void SpareDiskPage::FitColumn() {
    // The list's width is final only once the page is laid out.
    list_->setColumnWidth(0, std::max(0, list_->viewport()->width() - kColumnMargin));
}

void SpareDiskPage::OnListClick() {
    const int row = list_->SelectedRow();
    // marks_ decides which rows change and returns just those, so moving the tick needs no pass
    // over the whole list. With no changes the info line is left alone too.
    const auto changes = marks_.Click(row);
    if (changes.empty()) return;
    for (const auto& change : changes) list_->SetRowState(change.row, change.state);
    if (const auto entry = DeviceEntryOfRow(*list_, row))
        if (const auto line = CapacityLocationLine(context_.driver, entry->id))
            info_->setText(QString::fromStdString(*line));
}

// Without a mirror Finish does nothing and the page stays, so Cancel is the way out. A missing
// selection isn't caught here but passed on as an empty entry for AddSpareDisk() to judge. Only
// its Close result ends the wizard.
bool SpareDiskPage::validatePage() {
    if (!mirror_) return false;
    const auto selected = DeviceEntryOfRow(*list_, list_->SelectedRow());
    return AddSpareDisk(context_.driver, *mirror_, mirrorMegabytes_, selected, context_.user, context_.log,
                        context_.hooks) == SpareFinish::Close;
}

// ---- remove page

SpareRemovePage::SpareRemovePage(SpareWizardContext& context, QWidget* parent)
    : QWizardPage(parent), context_(context) {
    setObjectName(QStringLiteral("spareRemovePage"));
    auto* warning = new LabelCtrl(QString::fromLatin1(kSpareWarningLabel), this);
    warning->setObjectName(QStringLiteral("warningLabel"));
    warning->SetLink(false);
    warning->SetTextColour(kWarningLabelColour);
    QFont bold = warning->font();
    bold.setBold(true);
    warning->setFont(bold);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(warning);
    layout->addWidget(WrappedText(kSpareRemoveText, this));
    layout->addStretch(1);
}

// The spare is looked up once on entry, and validatePage() removes that one. Without a mirror
// found_ is reset, so no spare from an earlier visit is left in it.
void SpareRemovePage::initializePage() {
    mirror_ = MirrorOf(context_);
    found_ = mirror_ ? FindMirrorSpare(context_.driver, *mirror_) : MirrorSpare{};
}

// Unlike the add page, a missing mirror lets Finish close the wizard, with nothing removed.
bool SpareRemovePage::validatePage() {
    if (!mirror_) return true;
    return RemoveSpareDisk(context_.driver, *mirror_, found_.spare, context_.user, context_.log, context_.hooks) ==
           SpareFinish::Close;
}

// ---- the wizard

SpareWizard::SpareWizard(SpareWizardContext context, QWidget* parent)
    : QWizard(parent),
      context_(std::move(context)),
      first_(new SpareChoicePage(context_, this)),
      add_(new SpareDiskPage(context_, this)),
      remove_(new SpareRemovePage(context_, this)) {
    setObjectName(QStringLiteral("editSpareWizard"));
    setWindowTitle(QString::fromLatin1(kSpareWizardCaption));
    setWizardStyle(QWizard::ClassicStyle);
    // NoDefaultButton keeps Enter from pressing Next or Finish by default. HaveHelpButton is what
    // makes helpRequested, connected below, reachable.
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::HaveHelpButton | QWizard::NoDefaultButton);
    SetWizardButtonTexts(*this, QStringLiteral("&Finish"));
    // The ids must be the SparePage values, because SpareChoicePage::nextId() returns those.
    setPage(static_cast<int>(SparePage::First), first_);
    setPage(static_cast<int>(SparePage::Add), add_);
    setPage(static_cast<int>(SparePage::Remove), remove_);
    setStartId(static_cast<int>(SparePage::First));
    // The topic is worked out at the moment of the click from the page then shown: a page id of 2
    // gives kHelpDialogBase + 240. Help topics thus depend on the SparePage numbering.
    connect(this, &QWizard::helpRequested, this, [this] {
        RequestHelpTopic(kHelpDialogBase + kFirstPageId + static_cast<uint32_t>(currentId()));
    });
    resize(480, 340);
}

}  // namespace arvenza::console
