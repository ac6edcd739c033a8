// The edit limit of every field that takes an array name (the creation
// dialogs' name field, the rename dialog's edit): a change that would break
// the name rule's length limits is not taken, as an edit limit refuses the
// keystroke, counted as the rule counts (characters and bytes).
#pragma once

class QLineEdit;

namespace arvenza::console {

void LimitToArrayNames(QLineEdit& edit);

}  // namespace arvenza::console
