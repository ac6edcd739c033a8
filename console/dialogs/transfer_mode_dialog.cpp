/*
 * Keeps two lists in step with one TransferModeChoice, which holds the chosen family and mode. A
 * click goes to choice_ first, and the lists are redrawn from it only if it reports a change, so
 * the marks show the model and not the selection. A family change refills the mode list before
 * marking it, as the marks belong to the new rows. OK passes choice_ to ApplyTransferMode().
 */
#include "dialogs/transfer_mode_dialog.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/help_requests.h"
#include "common/pictures.h"
#include "controls/full_row_list_ctrl.h"
#include "controls/icon_button.h"
#include "dialogs/icon_dialog_buttons.h"
#include "dialogs/row_marks.h"

namespace arvenza::console {

namespace {

constexpr int kRowsShown = 6;   // the longest family, Ultra DMA, without scrolling
constexpr int kListChrome = 6;  // frame and margins around the rows

FullRowListCtrl* MarkList(const QString& name, int columnWidth, QWidget* parent) {
    auto* list = new FullRowListCtrl(parent);
    list->setObjectName(name);
    list->SetColumns({QStringLiteral("DiskInfomation")}, {columnWidth});
    list->setHeaderHidden(true);
    list->setSelectionMode(QAbstractItemView::SingleSelection);
    list->setIconSize(QSize(0, 0));
    list->SetStateImages(RowMarkImages());
    // With a font 15 high a row counts as max(16, 15) + 20 = 36, so the list is at least 6 * 36 +
    // 6 = 222 high.
    const int rowHeight = std::max(FullRowListCtrl::kStateImageSize, list->fontMetrics().height()) + 20;
    list->setMinimumSize(columnWidth + kListChrome, kRowsShown * rowHeight + kListChrome);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    return list;
}

}  // namespace

// The order of the members in the class matters: ok_ and cancel_ are copied out of buttons_, which
// must be initialised before them.
TransferModeDialog::TransferModeDialog(const Driver& driver, DeviceId disk, const DeviceStatus& status,
                                       UserInteraction& user, ConfigChangeHooks& hooks, QWidget* parent)
    : QDialog(parent),
      driver_(driver),
      disk_(disk),
      user_(user),
      hooks_(hooks),
      choice_(status),
      families_(MarkList(QStringLiteral("familyList"), kFamilyColumnWidth, this)),
      modes_(MarkList(QStringLiteral("modeList"), kModeColumnWidth, this)),
      familyText_(new QLabel(this)),
      buttons_(MakeIconDialogButtons(this, kDialogId)),
      ok_(buttons_.ok),
      cancel_(buttons_.cancel) {
    setObjectName(QStringLiteral("transferModeDialog"));
    setWindowTitle(QString::fromLatin1(kTransferModeCaption));
    familyText_->setObjectName(QStringLiteral("familyText"));
    QFont bold = familyText_->font();
    bold.setBold(true);
    familyText_->setFont(bold);

    // The row number is the family number; ClickFamily() gets it back unchanged.
    for (int family = 0; family < kTransferFamilyCount; ++family)
        families_->AddRow(QIcon(), {QString::fromLatin1(TransferFamilyText(family))});
    FillModes();
    ShowMarks();
    // itemClicked, not a selection signal: moving through a list with the arrow keys changes no
    // choice, and refilling the modes can't set off OnModeClick().
    connect(families_, &QTreeWidget::itemClicked, this, [this] { OnFamilyClick(); });
    connect(modes_, &QTreeWidget::itemClicked, this, [this] { OnModeClick(); });

    connect(ok_, &QPushButton::clicked, this, &TransferModeDialog::accept);
    connect(cancel_, &QPushButton::clicked, this, &QDialog::reject);
    ok_->setDefault(true);

    auto* lists = new QGridLayout;
    lists->addWidget(new QLabel(QStringLiteral("Transfer Mode "), this), 0, 0);
    lists->addWidget(new QLabel(QStringLiteral("Transfer Rate "), this), 0, 1);
    lists->addWidget(families_, 1, 0);
    lists->addWidget(modes_, 1, 1);
    lists->addWidget(familyText_, 2, 0, 1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(lists, 1);
    layout->addLayout(buttons_.row);
}

// The rows depend on the current family, so this has to run after every family change and before
// ShowMarks(). New rows carry no marks yet.
void TransferModeDialog::FillModes() {
    modes_->clear();
    for (const std::string& text : TransferModeTexts(choice_.family()))
        modes_->AddRow(QIcon(), {QString::fromStdString(text)});
}

// Sets the mark of each row again instead of tracking the old one, which also clears the previous
// tick. FamilyMarks() is indexed without a check and must cover every family row.
void TransferModeDialog::ShowMarks() {
    const auto familyMarks = choice_.FamilyMarks();
    for (int row = 0; row < families_->RowCount(); ++row) families_->SetRowState(row, familyMarks[size_t(row)]);
    const auto modeMarks = choice_.ModeMarks();
    // Stops at the shorter of the two, so a row without a mark is skipped and no index runs past
    // modeMarks.
    for (int row = 0; row < modes_->RowCount() && row < int(modeMarks.size()); ++row)
        modes_->SetRowState(row, modeMarks[size_t(row)]);
    familyText_->setText(QString::fromLatin1(TransferFamilyText(choice_.family())));
}

// When choice_ turns the click down, both lists stay as they are and the mode rows are not
// rebuilt.
void TransferModeDialog::OnFamilyClick() {
    if (!choice_.ClickFamily(families_->SelectedRow())) return;
    FillModes();
    ShowMarks();
}

// The mode rows stay the same within a family, so new marks are enough here.
void TransferModeDialog::OnModeClick() {
    if (choice_.ClickMode(modes_->SelectedRow())) ShowMarks();
}

// Any outcome but Close leaves the dialog open with the choice intact, so the user can pick
// another mode or cancel.
void TransferModeDialog::accept() {
    if (ApplyTransferMode(driver_, disk_, choice_, user_, hooks_) == TransferModeOutcome::Close) QDialog::accept();
}

}  // namespace arvenza::console
