// "Delete unavailable array(s)" (dialog 309): the top-level arrays the
// driver reports Disabled; the user picks the ones to delete.
#pragma once

#include "dialogs/array_pick_dialog.h"

namespace arvenza::console {

class DeleteUnavailableDialog : public ArrayPickDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 309;
    DeleteUnavailableDialog(const Driver& driver, QWidget* parent = nullptr);
};

}  // namespace arvenza::console
