/*
 * Shows the rows of SelectArrayRules and hands the chosen row number back to them. Run() is the
 * way in, not exec(): it alone fills the list. List rows and rules_.rows() must keep the same
 * order, because accept() passes the bare index.
 */
#include "dialogs/select_array_dialog.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

#include "controls/full_row_list_ctrl.h"
#include "dialogs/add_disk_dialog.h"

namespace arvenza::console {

SelectArrayDialog::SelectArrayDialog(SelectArrayRules& rules, QWidget* parent) : QDialog(parent), rules_(rules) {
    setWindowTitle(QString::fromLatin1(kAddDiskCaption));
    auto* layout = new QVBoxLayout(this);
    auto* text = new QLabel(QString::fromLatin1(kSelectArrayPrompt), this);
    layout->addWidget(text);
    list_ = MakeAddDiskList(this, true);
    layout->addWidget(list_);
    text->setBuddy(list_);
    layout->addWidget(MakeAddDiskButtons(*this));
}

bool SelectArrayDialog::Run() {
    if (!rules_.Fill()) return false;
    FillAddDiskList(*list_, rules_.rows());
    // The first mirror is chosen already: usually there is only one.
    list_->SelectRow(0);
    return exec() == QDialog::Accepted;
}

void SelectArrayDialog::accept() {
    // Only the first selected row counts.
    const int row = list_->SelectedRow();
    // A negative row means no selection and goes to the rules as nullopt, not as a huge size_t.
    // Any step other than Close leaves the dialog open.
    if (rules_.Ok(row < 0 ? std::nullopt : std::optional<size_t>(static_cast<size_t>(row))) == AddDiskStep::Close)
        QDialog::accept();
}

}  // namespace arvenza::console
