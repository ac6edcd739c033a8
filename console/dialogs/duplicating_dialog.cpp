/*
 * Fills the shared array picker with the result of MirrorsNeedingDuplication, taken once at
 * construction. FocusSelection::FirstRow is passed along with the list, and the rest of the
 * behaviour belongs to ArrayPickDialog.
 */
#include "dialogs/duplicating_dialog.h"

namespace arvenza::console {

DuplicatingDialog::DuplicatingDialog(const Driver& driver, QWidget* parent)
    : ArrayPickDialog(kDialogId, QStringLiteral("Duplicating Array"),
                       QStringLiteral("The following &array(s) need to be duplicated. Please select the array(s) you "
                                      "want to duplicate by highlight it. (Press CTRL to select multiple items)"),
                       ArrayChoice(MirrorsNeedingDuplication(driver), FocusSelection::FirstRow), parent) {
    setObjectName(QStringLiteral("duplicatingArrayDialog"));
}

}  // namespace arvenza::console
