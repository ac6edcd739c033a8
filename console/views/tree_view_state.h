// What a refill the user did not ask for (another program changed the
// configuration) keeps of a tree: the expanded rows and the selected one.
// Rows are told apart by their labels from the top, with the ordinal among
// equally labelled siblings (two disks of one model), since a refill gives
// every row a new item and a driver may give a device a new handle.
#pragma once

#include <QString>
#include <QTreeWidget>
#include <utility>
#include <vector>

namespace arvenza::console {

// One level of a row's path: its label and which of the siblings so labelled.
using TreeRowStep = std::pair<QString, int>;
using TreeRowPath = std::vector<TreeRowStep>;

struct TreeViewState {
    std::vector<TreeRowPath> expanded;
    TreeRowPath selected;
    // The selected row's place among its siblings, for when it is gone.
    int selectedRow = 0;
};

TreeViewState SaveTreeViewState(const QTreeWidget& tree);

// Expands the rows that are still there and selects the selected row; when
// it is gone, the row now in its place among its former siblings (or the
// last of them), else the nearest ancestor still there. A tree saved with
// nothing selected keeps what the refill selected.
void RestoreTreeViewState(QTreeWidget& tree, const TreeViewState& state);

}  // namespace arvenza::console
