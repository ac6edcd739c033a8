/*
 * Lets the user pick arrays from a list and returns their ids. The dialog owns an ArrayChoice that
 * holds the rows and the rules; SyncSelection copies the list's selection into it on each
 * selection change, on focus and once more on OK. In the other direction, a row the choice picks
 * on focus is shown in the list. accept stores the ids the choice gives in result_, and Run
 * returns them after the dialog has closed.
 */
#include "dialogs/array_pick_dialog.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "dialogs/dialog_help.h"
#include "controls/full_row_list_ctrl.h"
#include "views/device_image_list.h"
#include "views/device_list_rows.h"

namespace arvenza::console {

namespace {
constexpr int kListMinimumWidth = 360;
constexpr int kListMinimumHeight = 160;
}  // namespace

ArrayPickDialog::ArrayPickDialog(int dialogId, const QString& caption, const QString& text, ArrayChoice choice,
                                   QWidget* parent)
    : QDialog(parent), choice_(std::move(choice)) {
    setWindowTitle(caption);
    auto* layout = new QVBoxLayout(this);
    text_ = new QLabel(text, this);
    text_->setObjectName(QStringLiteral("text"));
    text_->setProperty("controlId", kTextId);
    text_->setWordWrap(true);
    layout->addWidget(text_);

    list_ = new FullRowListCtrl(this);
    list_->setObjectName(QStringLiteral("list"));
    list_->setProperty("controlId", kListId);
    list_->SetFullRowSelect(true);
    list_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    list_->setHeaderHidden(true);
    list_->setMinimumSize(kListMinimumWidth, kListMinimumHeight);
    list_->SetColumns({QString::fromLatin1(kColumnTitle)}, {kListMinimumWidth - kColumnMargin});
    // Reads the member, since the parameter was moved from above. Rows are added in the choice's
    // order, which lets a list row number serve as the choice's row number.
    for (const ArrayRow& row : choice_.rows())
        AddDeviceRow(*list_, row.description.name, row.description.iconClass, row.entry);
    list_->installEventFilter(this);
    // Two filters are needed: focus events arrive at the list, the resize that matters for the
    // column at its viewport.
    list_->viewport()->installEventFilter(this);
    layout->addWidget(list_);
    text_->setBuddy(list_);

    buttons_ = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Help, this);
    buttons_->button(QDialogButtonBox::Ok)->setDefault(true);
    buttons_->button(QDialogButtonBox::Help)->setProperty("controlId", kHelpId);
    connect(buttons_, &QDialogButtonBox::accepted, this, &ArrayPickDialog::accept);
    connect(buttons_, &QDialogButtonBox::rejected, this, &ArrayPickDialog::reject);
    ConnectHelpButton(*buttons_, dialogId);
    layout->addWidget(buttons_);
    connect(list_, &QTreeWidget::itemSelectionChanged, this, &ArrayPickDialog::SyncSelection);
}

std::optional<std::vector<DeviceId>> ArrayPickDialog::Run() {
    if (choice_.ShowsNothing()) return std::nullopt;
    if (exec() != QDialog::Accepted) return std::nullopt;
    // accept fills result_ before it closes the dialog, so it is current here.
    return result_;
}

// Replaces the choice's whole selection. The set puts the rows in ascending order: clicking row 2
// and then row 0 gives {0, 2}.
void ArrayPickDialog::SyncSelection() {
    std::set<std::size_t> rows;
    for (int row : list_->SelectedRows()) rows.insert(static_cast<std::size_t>(row));
    choice_.SetSelectedRows(std::move(rows));
}

void ArrayPickDialog::accept() {
    SyncSelection();
    const std::optional<std::vector<DeviceId>> ids = choice_.Accept();
    if (!ids) return;  // nothing selected: the dialog stays
    result_ = *ids;
    QDialog::accept();
}

bool ArrayPickDialog::eventFilter(QObject* watched, QEvent* event) {
    if (watched == list_ && event->type() == QEvent::FocusIn) {
        // The choice must know the list's present selection before it is told of the focus. Its
        // own pick is then shown only if the list has nothing selected, so the user's selection is
        // not replaced.
        SyncSelection();
        choice_.OnListFocused();
        if (list_->SelectedRows().isEmpty() && !choice_.selectedRows().empty())
            list_->SelectRow(static_cast<int>(*choice_.selectedRows().begin()));
    }
    // The one column is as wide as the list minus the margin.
    if (watched == list_->viewport() && event->type() == QEvent::Resize)
        list_->setColumnWidth(0, std::max(0, list_->viewport()->width() - kColumnMargin));
    return QDialog::eventFilter(watched, event);
}

}  // namespace arvenza::console
