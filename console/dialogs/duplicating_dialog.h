// "Duplicating Array" (dialog 280): the top-level mirrors that need a copy;
// the user picks the ones to duplicate.
#pragma once

#include "dialogs/array_pick_dialog.h"

namespace arvenza::console {

class DuplicatingDialog : public ArrayPickDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 280;
    DuplicatingDialog(const Driver& driver, QWidget* parent = nullptr);
};

}  // namespace arvenza::console
