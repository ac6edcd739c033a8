/*
 * Offers free disks in a one-column list and leaves every decision to an AddDiskRules object. Run
 * has the rules fill themselves, Refill copies their prompt and rows into the widgets, and accept
 * passes the chosen row back and closes or stays as the rules answer. A row number in the list is
 * used as the index into the rules' rows, so the list must be refilled whenever those rows change.
 * The builders of the list and the buttons are free functions, so they do not depend on
 * AddDiskDialog's state.
 */
#include "dialogs/add_disk_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "common/help_requests.h"
#include "controls/full_row_list_ctrl.h"
#include "views/device_list_rows.h"

namespace arvenza::console {

namespace {
constexpr int kHelpId = 57670;
constexpr int kColumnMargin = 8;
constexpr int kListMinimumWidth = 380;
constexpr int kListMinimumHeight = 160;
// Keeps the one column as wide as the list less the margin, whenever the
// list itself is resized (the dialog's own resize comes before the layout
// has given the list its width).
class ColumnFitter final : public QObject {
public:
    // The list is the parent, so the fitter is deleted with it and needs no other owner. It
    // watches the viewport because that is the area the column must fit, without frame and scroll
    // bar.
    explicit ColumnFitter(FullRowListCtrl* list) : QObject(list), list_(list) { list->viewport()->installEventFilter(this); }
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize)
            list_->setColumnWidth(0, std::max(0, list_->viewport()->width() - kColumnMargin));
        // False lets the viewport still handle its own resize.
        return false;
    }

private:
    FullRowListCtrl* list_;
};

}  // namespace

FullRowListCtrl* MakeAddDiskList(QWidget* parent, bool multipleSelection) {
    auto* list = new FullRowListCtrl(parent);
    list->setObjectName(QStringLiteral("list"));
    list->setProperty("controlId", AddDiskDialog::kListId);
    list->SetFullRowSelect(true);
    list->setSelectionMode(multipleSelection ? QAbstractItemView::ExtendedSelection
                                             : QAbstractItemView::SingleSelection);
    list->setHeaderHidden(true);
    list->setMinimumSize(kListMinimumWidth, kListMinimumHeight);
    // A starting width of 380 - 8 = 372, used until the first resize.
    list->SetColumns({QString::fromLatin1(kAddDiskColumn)}, {kListMinimumWidth - kColumnMargin});
    new ColumnFitter(list);
    return list;
}

void FillAddDiskList(FullRowListCtrl& list, const std::vector<AddDiskRow>& rows) {
    list.clear();
    for (const AddDiskRow& row : rows)
        AddDeviceRow(list, row.description.name, row.description.iconClass, row.entry, row.status);
}

QDialogButtonBox* MakeAddDiskButtons(QDialog& dialog) {
    auto* buttons =
        new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons->button(QDialogButtonBox::Help)->setProperty("controlId", kHelpId);
    // accept is virtual, so this connection runs a dialog's own override, which may keep the
    // dialog open.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    QObject::connect(buttons, &QDialogButtonBox::helpRequested, &dialog, [] {
        RequestHelpContents();
    });
    return buttons;
}

// Only a reference to the rules is kept: they must outlive the dialog.
AddDiskDialog::AddDiskDialog(AddDiskRules& rules, QWidget* parent) : QDialog(parent), rules_(rules) {
    setWindowTitle(QString::fromLatin1(kAddDiskCaption));
    auto* layout = new QVBoxLayout(this);
    prompt_ = new QLabel(QString::fromLatin1(kAddDiskPromptDefault), this);
    prompt_->setObjectName(QStringLiteral("prompt"));
    prompt_->setProperty("controlId", kPromptId);
    layout->addWidget(prompt_);
    list_ = MakeAddDiskList(this, false);
    list_->installEventFilter(this);
    layout->addWidget(list_);
    prompt_->setBuddy(list_);
    detail_ = new QLabel(this);
    detail_->setObjectName(QStringLiteral("detail"));
    detail_->setProperty("controlId", kDetailId);
    layout->addWidget(detail_);
    layout->addWidget(MakeAddDiskButtons(*this));
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &AddDiskDialog::ShowDetail);
    // A click on the row already selected changes no selection, so clicks refresh the detail line
    // too.
    connect(list_, &QTreeWidget::itemClicked, this, &AddDiskDialog::ShowDetail);
}

bool AddDiskDialog::Run() {
    if (!rules_.Fill()) return false;
    Refill();
    return exec() == QDialog::Accepted;
}

void AddDiskDialog::Refill() {
    prompt_->setText(QString::fromStdString(rules_.prompt()));
    FillAddDiskList(*list_, rules_.rows());
    detail_->clear();
}

void AddDiskDialog::ShowDetail() {
    const int row = list_->SelectedRow();
    // Row -1 means no selection and must not reach the cast, which would turn it into a huge
    // index.
    detail_->setText(row < 0 ? QString() : QString::fromStdString(rules_.DetailLine(static_cast<size_t>(row))));
}

void AddDiskDialog::accept() {
    const int row = list_->SelectedRow();
    // No selection is passed on as nullopt, so the rules decide what OK means then. If they answer
    // with a stay, differing counts trigger the refill: with 3 rows shown and 2 left in the rules,
    // the list is rebuilt and the detail line cleared; with equal counts both stay as they are.
    const AddDiskStep step = rules_.Ok(row < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(row)));
    if (step == AddDiskStep::Close) {
        QDialog::accept();
        return;
    }
    // Stayed: after an addition the list holds the disks still free.
    if (static_cast<size_t>(list_->RowCount()) != rules_.rows().size()) Refill();
}

bool AddDiskDialog::eventFilter(QObject* watched, QEvent* event) {
    // Focus picks the first row only when none is selected, so the user's own selection survives
    // leaving the list and coming back.
    if (watched == list_ && event->type() == QEvent::FocusIn && list_->RowCount() > 0 && list_->SelectedRow() < 0) {
        list_->SelectRow(0);
        ShowDetail();
    }
    return QDialog::eventFilter(watched, event);
}

}  // namespace arvenza::console
