/*
 * Fills the shared array picker with the result of ArraysOfferedForDeletion, taken once from the
 * driver when the dialog is constructed. This class supplies texts and candidates only; the
 * picking itself belongs to ArrayPickDialog.
 */
#include "dialogs/delete_unavailable_dialog.h"

namespace arvenza::console {

DeleteUnavailableDialog::DeleteUnavailableDialog(const Driver& driver, QWidget* parent)
    : ArrayPickDialog(kDialogId, QStringLiteral("Delete unavailable array(s)"),
                       QStringLiteral("The following array(s) are not available. Please select the array(s) you want "
                                      "to delete by highlight it. (Press CTRL to select multiple items)"),
                       ArrayChoice(ArraysOfferedForDeletion(driver)), parent) {
    setObjectName(QStringLiteral("deleteUnavailableDialog"));
}

}  // namespace arvenza::console
