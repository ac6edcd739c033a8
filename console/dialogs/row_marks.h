// The 16 x 16 state marks of the dialogs' check lists, drawn in code: an
// empty box (not marked), a ticked box (marked) and a crossed grey box
// (not available). Index n - 1 is the list's state n.
#pragma once

#include <QIcon>
#include <vector>

namespace arvenza::console {

std::vector<QIcon> RowMarkImages();

}  // namespace arvenza::console
