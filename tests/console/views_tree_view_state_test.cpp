// A refill another program caused keeps the tree as the user left it: the
// expanded rows and the selection, told apart by label and ordinal among
// equally labelled siblings; a selected row that went gives its place to
// the row now there.
#include <gtest/gtest.h>

#include <QTreeWidget>

#include "views/tree_view_state.h"

namespace arvenza::console {
namespace {

// Fills `tree` afresh from "Parent: child, child" lines, as a refill does.
void Fill(QTreeWidget& tree, const std::vector<std::pair<QString, QStringList>>& rows) {
    tree.clear();
    for (const auto& [label, children] : rows) {
        auto* item = new QTreeWidgetItem(&tree, QStringList{label});
        for (const QString& child : children) new QTreeWidgetItem(item, QStringList{child});
    }
    tree.setCurrentItem(tree.topLevelItem(0));  // where a refill leaves it
}

QString Current(const QTreeWidget& tree) {
    const QTreeWidgetItem* item = tree.currentItem();
    if (!item) return {};
    QString path = item->text(0);
    if (item->parent()) path = item->parent()->text(0) + "/" + path + "#" +
                               QString::number(item->parent()->indexOfChild(const_cast<QTreeWidgetItem*>(item)));
    return path;
}

TEST(TreeViewState, ExpansionAndSelectionSurviveARefillAndAGoneRowGivesItsPlace) {
    QTreeWidget tree;
    const std::vector<std::pair<QString, QStringList>> before = {
        {"Mirror", {"Disk", "Disk", "Spare"}}, {"Fast", {"Disk", "Disk"}}, {"Free", {}}};
    Fill(tree, before);
    tree.topLevelItem(0)->setExpanded(true);
    tree.setCurrentItem(tree.topLevelItem(0)->child(1));  // the second of two equal labels

    TreeViewState state = SaveTreeViewState(tree);
    Fill(tree, before);
    RestoreTreeViewState(tree, state);
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());
    EXPECT_FALSE(tree.topLevelItem(1)->isExpanded());
    EXPECT_EQ(Current(tree), "Mirror/Disk#1");

    // The selected top-level row goes: the one now in its place is selected.
    tree.setCurrentItem(tree.topLevelItem(1));
    state = SaveTreeViewState(tree);
    Fill(tree, {{"Mirror", {"Disk", "Disk", "Spare"}}, {"Free", {}}});
    RestoreTreeViewState(tree, state);
    EXPECT_EQ(Current(tree), "Free");
    EXPECT_TRUE(tree.topLevelItem(0)->isExpanded());

    // The last row goes: the new last one.
    state = SaveTreeViewState(tree);
    Fill(tree, {{"Mirror", {"Disk", "Disk", "Spare"}}});
    RestoreTreeViewState(tree, state);
    EXPECT_EQ(Current(tree), "Mirror");

    // A member goes: its sibling now in its place; the whole array goes with
    // everything below: the refill's own choice stands only when nothing is left.
    tree.setCurrentItem(tree.topLevelItem(0)->child(2));
    state = SaveTreeViewState(tree);
    Fill(tree, {{"Mirror", {"Disk", "Disk"}}});
    RestoreTreeViewState(tree, state);
    EXPECT_EQ(Current(tree), "Mirror/Disk#1");
    state = SaveTreeViewState(tree);
    Fill(tree, {});
    RestoreTreeViewState(tree, state);
    EXPECT_EQ(Current(tree), "");
}

}  // namespace
}  // namespace arvenza::console
