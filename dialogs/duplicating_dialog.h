// "Duplicating Array" (dialog 280): the top-level mirrors that need a copy;
// the user picks the ones to duplicate.
#pragma once

#include "dialogs/array_pick_dialog.h"

namespace arvenza::console {

class CDuplicatingDlg : public CArrayPickDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 280;
    CDuplicatingDlg(const Driver& driver, QWidget* parent = nullptr);
};

}  // namespace arvenza::console
