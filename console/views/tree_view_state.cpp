/*
 * Carries the expanded rows and the current row of a tree over a refill that replaces its items.
 * Item pointers would not survive that, so a row is remembered as a path of steps from the top
 * level down, each a label and an ordinal. Save before the old items go and restore once the new
 * ones are in place.
 */
#include "views/tree_view_state.h"

#include <algorithm>

namespace arvenza::console {

namespace {

QString LabelOf(const QTreeWidgetItem* item) { return item->data(0, Qt::DisplayRole).toString(); }

// A null parent stands for the top level, here and in the helpers below.
QTreeWidgetItem* ChildOf(const QTreeWidget& tree, QTreeWidgetItem* parent, int index) {
    return parent ? parent->child(index) : tree.topLevelItem(index);
}

int ChildCount(const QTreeWidget& tree, QTreeWidgetItem* parent) {
    return parent ? parent->childCount() : tree.topLevelItemCount();
}

// The ordinal counts earlier siblings with the same label: among rows A, B, A the last one becomes
// {A, 1}. The walk goes upwards, so each step is put in front.
TreeRowPath PathOf(const QTreeWidget& tree, const QTreeWidgetItem* item) {
    TreeRowPath path;
    for (; item; item = item->parent()) {
        QTreeWidgetItem* parent = item->parent();
        const QString label = LabelOf(item);
        int ordinal = 0;
        for (int i = 0; i < ChildCount(tree, parent); ++i) {
            const QTreeWidgetItem* sibling = ChildOf(tree, parent, i);
            if (sibling == item) break;
            if (LabelOf(sibling) == label) ++ordinal;
        }
        path.insert(path.begin(), {label, ordinal});
    }
    return path;
}

QTreeWidgetItem* FindStep(const QTreeWidget& tree, QTreeWidgetItem* parent, const TreeRowStep& step) {
    int ordinal = 0;
    for (int i = 0; i < ChildCount(tree, parent); ++i) {
        QTreeWidgetItem* child = ChildOf(tree, parent, i);
        if (LabelOf(child) != step.first) continue;
        // The ordinal advances only on rows with the step's label, so {A, 1} passes over the first
        // A and returns the second.
        if (ordinal++ == step.second) return child;
    }
    return nullptr;
}

// The deepest row along `path` that is still there; `matched` says how many
// steps matched.
QTreeWidgetItem* Follow(const QTreeWidget& tree, const TreeRowPath& path, size_t& matched) {
    QTreeWidgetItem* item = nullptr;
    for (matched = 0; matched < path.size(); ++matched) {
        QTreeWidgetItem* next = FindStep(tree, item, path[matched]);
        if (!next) break;
        item = next;
    }
    return item;
}

void CollectExpanded(const QTreeWidget& tree, QTreeWidgetItem* parent, std::vector<TreeRowPath>& out) {
    for (int i = 0; i < ChildCount(tree, parent); ++i) {
        QTreeWidgetItem* child = ChildOf(tree, parent, i);
        // Expanded rows below a collapsed one are not recorded. Parents are stored ahead of their
        // children.
        if (!child->isExpanded()) continue;
        out.push_back(PathOf(tree, child));
        CollectExpanded(tree, child, out);
    }
}

}  // namespace

TreeViewState SaveTreeViewState(const QTreeWidget& tree) {
    TreeViewState state;
    CollectExpanded(tree, nullptr, state.expanded);
    if (QTreeWidgetItem* current = tree.currentItem()) {
        state.selected = PathOf(tree, current);
        QTreeWidgetItem* parent = current->parent();
        state.selectedRow = parent ? parent->indexOfChild(current) : tree.indexOfTopLevelItem(current);
    }
    return state;
}

void RestoreTreeViewState(QTreeWidget& tree, const TreeViewState& state) {
    for (const TreeRowPath& path : state.expanded) {
        size_t matched = 0;
        QTreeWidgetItem* item = Follow(tree, path, matched);
        // After a partial match the item is only an ancestor, so a saved row that is gone is
        // skipped.
        if (item && matched == path.size()) item->setExpanded(true);
    }
    if (state.selected.empty()) return;
    size_t matched = 0;
    QTreeWidgetItem* item = Follow(tree, state.selected, matched);
    if (matched + 1 == state.selected.size()) {
        // Gone itself, its parent still there: the row now in its place.
        const int count = ChildCount(tree, item);
        // If the last of three rows (selectedRow 2) is gone, min(2, 1) picks the new last row.
        // With no rows left, the parent itself is selected, or nothing at the top level.
        if (count > 0) item = ChildOf(tree, item, std::min(state.selectedRow, count - 1));
    }
    // When more than the last step is missing, this is the deepest ancestor still found.
    if (item) tree.setCurrentItem(item);
}

}  // namespace arvenza::console
