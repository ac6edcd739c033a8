// The trees as a new user meets them: clicks on empty space, the keyboard
// position against the selection, and labels shown whole at the default
// pane width.
#include <gtest/gtest.h>

#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "views/device_tabs.h"
#include "views_test_setup.h"

using namespace arvenza;
using namespace arvenza::console;
using namespace arvenza::console::testing;

namespace {

// Checks, with real clicks and key presses, that a tree's current item and its selection stay the
// same item, and that labels fit their rows. SetUp builds the pane on the SmallAdapter and waits
// until its window is active, which focus and key events depend on. The tests then act on the
// array or controller tree and compare the outcome through ExpectPositionIsSelection or
// ExpectLabelsWhole. The trees start collapsed, with an item selected in the array tree and none
// in the controller tree.
class TreeKeyboard : public TreePaneTest {
protected:
    void SetUp() override {
        BuildPane(QSize(200, 480));  // the frame's tree pane
        tabs->show();
        tabs->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(tabs.get()));
    }

    // The keyboard position is the one selected item.
    static void ExpectPositionIsSelection(QTreeWidget& tree, QTreeWidgetItem* expected) {
        EXPECT_EQ(tree.currentItem(), expected);
        EXPECT_EQ(tree.selectedItems(), QList<QTreeWidgetItem*>{expected});
    }
    // Gives a point in the viewport's coordinates, 10 pixels under the lowest row. If the last
    // top-level item is expanded, the lowest row is its last open descendant, so the loop goes
    // down to that one.
    static QPoint BelowLastItem(QTreeWidget& tree) {
        QTreeWidgetItem* last = tree.topLevelItem(tree.topLevelItemCount() - 1);
        while (last->isExpanded() && last->childCount() > 0) last = last->child(last->childCount() - 1);
        const QRect rect = tree.visualItemRect(last);
        return QPoint(rect.left() + 10, rect.bottom() + 10);
    }
};

TEST_F(TreeKeyboard, ClickBelowTheLastItemKeepsTheSelection) {
    struct Case {
        const char* name;
        TreeKind tree;
        bool expanded;
        Qt::KeyboardModifiers modifiers;
    };
    const Case cases[] = {
        {"array tree collapsed", TreeKind::Array, false, Qt::NoModifier},
        {"array tree expanded", TreeKind::Array, true, Qt::NoModifier},
        {"array tree with Ctrl", TreeKind::Array, false, Qt::ControlModifier},
        {"controller tree", TreeKind::Controller, true, Qt::NoModifier},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The tree kinds have the same numbers as the tab indexes, which this cast relies on.
        tabs->setCurrentIndex(static_cast<int>(c.tree));
        DeviceTreeCtrl& tree = tabs->Tree(c.tree);
        if (c.expanded) tree.expandAll();
        // Picks an item other than the first top-level one, so a selection that jumps back to the
        // top is noticed.
        QTreeWidgetItem* chosen = c.expanded ? tree.topLevelItem(0)->child(0) : tree.topLevelItem(1);
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::NoModifier, tree.visualItemRect(chosen).center());
        ASSERT_TRUE(chosen->isSelected());
        const QPoint below = BelowLastItem(tree);
        ASSERT_EQ(tree.itemAt(below), nullptr) << "the click lands on no item";
        QTest::mouseClick(tree.viewport(), Qt::LeftButton, c.modifiers, below);
        ExpectPositionIsSelection(tree, chosen);
        ASSERT_NE(tree.SelectedNode(), nullptr);
    }
}

TEST_F(TreeKeyboard, ControllerTreeSelectsWhereTheKeyboardStandsOnFocus) {
    // A fill leaves this tree without a selection, so the item found selected below comes from the
    // change of tabs.
    ASSERT_EQ(controllers().SelectedNode(), nullptr);
    tabs->setCurrentIndex(DeviceTabs::kControllerTab);
    ASSERT_TRUE(controllers().hasFocus());
    // The tree's focus frame marks the selected item, not an unselected one.
    ExpectPositionIsSelection(controllers(), controllers().topLevelItem(0));
    ASSERT_NE(tabs->SelectedNode(), nullptr);
    EXPECT_EQ(tabs->SelectedNode()->label, "Controller1");
    // Down goes to the item after it, skipping none.
    QTest::keyClick(&controllers(), Qt::Key_Down);
    // The first controller is collapsed, so the next row is the second controller and not a
    // channel.
    ExpectPositionIsSelection(controllers(), controllers().topLevelItem(1));
    QTest::keyClick(&controllers(), Qt::Key_Up);
    ExpectPositionIsSelection(controllers(), controllers().topLevelItem(0));
}

TEST_F(TreeKeyboard, CollapsedMirrorIsWhereDownGoesOnFrom) {
    arrays().setFocus();
    QTreeWidgetItem* mirror = arrays().topLevelItem(0);
    mirror->setExpanded(true);
    arrays().setCurrentItem(mirror->child(2));  // the spare
    // On a leaf, Left moves to the parent; on an expanded item it closes the item. Hence two
    // presses from the spare.
    QTest::keyClick(&arrays(), Qt::Key_Left);   // to the mirror
    QTest::keyClick(&arrays(), Qt::Key_Left);   // collapses it
    ASSERT_FALSE(mirror->isExpanded());
    ExpectPositionIsSelection(arrays(), mirror);
    QTest::keyClick(&arrays(), Qt::Key_Down);
    ExpectPositionIsSelection(arrays(), arrays().topLevelItem(1));

    // Collapsing with the mouse while a member is selected.
    mirror->setExpanded(true);
    arrays().setCurrentItem(mirror->child(1));
    // The selected member gets hidden here, so position and selection both have to move to the
    // mirror, or Down would go on from a row that cannot be seen.
    mirror->setExpanded(false);
    ExpectPositionIsSelection(arrays(), mirror);
    QTest::keyClick(&arrays(), Qt::Key_Down);
    ExpectPositionIsSelection(arrays(), arrays().topLevelItem(1));
}

// Every shown label has the room it needs; where the widest is wider than
// the pane, the horizontal scroll bar reaches it, else there is none.
void ExpectLabelsWhole(DeviceTreeCtrl& tree) {
    QApplication::processEvents();
    int widest = 0;
    for (QTreeWidgetItemIterator it(&tree, QTreeWidgetItemIterator::NotHidden); *it; ++it) {
        // NotHidden does not leave out rows below a collapsed item. Looking at the direct parent
        // is enough, since the callers open or close all levels together.
        if ((*it)->parent() && !(*it)->parent()->isExpanded()) continue;
        QStyleOptionViewItem option;
        option.initFrom(&tree);
        option.decorationSize = tree.iconSize();
        option.features |= QStyleOptionViewItem::HasDecoration | QStyleOptionViewItem::HasDisplay;
        const int needed = tree.itemDelegate()->sizeHint(option, tree.indexFromItem(*it)).width();
        const QRect shown = tree.visualItemRect(*it);
        EXPECT_GE(shown.width(), needed) << (*it)->text(0).toStdString();
        // The scroll position is added to turn the viewport's coordinate into one of the content.
        // With left 40, no scrolling and 230 needed, the row ends at 270, and a pane of 200 must
        // be able to scroll by at least 70.
        widest = std::max(widest, shown.left() + tree.horizontalScrollBar()->value() + needed);
    }
    const int pane = tree.viewport()->width();
    if (widest > pane)
        EXPECT_GE(tree.horizontalScrollBar()->maximum(), widest - pane);
    else
        EXPECT_EQ(tree.horizontalScrollBar()->maximum(), 0);
}

// Runs each tree as filled, expanded and collapsed again, since the widest shown label differs
// between these states.
TEST_F(TreeKeyboard, LabelsAreShownWholeWithAScrollBarWhenWiderThanThePane) {
    for (TreeKind kind : {TreeKind::Array, TreeKind::Controller}) {
        SCOPED_TRACE(static_cast<int>(kind));
        tabs->setCurrentIndex(static_cast<int>(kind));
        DeviceTreeCtrl& tree = tabs->Tree(kind);
        ExpectLabelsWhole(tree);
        tree.expandAll();
        ExpectLabelsWhole(tree);
        tree.collapseAll();
        ExpectLabelsWhole(tree);
    }
    // " (Spare disk)" and the RAID 0/1 members do not fit 200 pixels.
    tabs->setCurrentIndex(DeviceTabs::kArrayTab);
    arrays().expandAll();
    QApplication::processEvents();
    EXPECT_TRUE(arrays().horizontalScrollBar()->isVisible());
}

TEST_F(TreeKeyboard, ColumnFollowsThePaneWidth) {
    tabs->resize(600, 480);
    QApplication::processEvents();
    EXPECT_GE(arrays().header()->sectionSize(0), arrays().viewport()->width()) << "rows clickable across the pane";
    // The collapsed labels fit into 600 pixels, so a column stretched to the pane must not bring
    // up a scroll bar.
    EXPECT_EQ(arrays().horizontalScrollBar()->maximum(), 0);
}

}  // namespace
