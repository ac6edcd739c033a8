// The device trees over the simulated adapter's presets, as the console
// shows them on start-up.
#include <gtest/gtest.h>

#include <QApplication>
#include <QTreeWidgetItemIterator>
#include <functional>
#include <memory>
#include <string>

#include "sim_fixture.h"
#include "views/device_tabs.h"
#include "views_test_setup.h"

using namespace arvenza;
using namespace arvenza::console;
using namespace arvenza::console::testing;
using arvenza::testing::SimAdapterFixture;

namespace {

// The cast is unchecked, so each item passed in must really be a DeviceTreeItem. The result refers
// to the node inside the item and is not a copy, which is what lets a later test compare node
// addresses.
const TreeNode& NodeOf(QTreeWidgetItem* item) { return static_cast<DeviceTreeItem*>(item)->node(); }
std::string Label(QTreeWidgetItem* item) { return NodeOf(item).label; }

// The tree as indented text: "label [icon]" per line, for messages.
std::string Dump(QTreeWidget& tree) {
    std::string out;
    // The lambda is held in a named std::function and captured by reference because it has to call
    // itself for the children. Each level indents by two blanks, so a disk under a stripe under a
    // RAID 0/1 (depth 2) starts after four.
    std::function<void(QTreeWidgetItem*, int)> walk = [&](QTreeWidgetItem* item, int depth) {
        out += std::string(2 * depth, ' ') + Label(item) + " [" +
               std::to_string(static_cast<int>(NodeOf(item).icon)) + "]\n";
        for (int i = 0; i < item->childCount(); ++i) walk(item->child(i), depth + 1);
    };
    for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i), 0);
    return out;
}

// Looks at top-level rows only, so a disk inside an array is never found here. The first match in
// row order wins, and no match gives null, which most callers check with ASSERT_NE, printing the
// dumped tree.
QTreeWidgetItem* TopLevelLabelled(QTreeWidget& tree, const std::string& label) {
    for (int i = 0; i < tree.topLevelItemCount(); ++i)
        if (Label(tree.topLevelItem(i)) == label) return tree.topLevelItem(i);
    return nullptr;
}

// Member order matters: members are destroyed in reverse, so tabs goes first, while the driver
// inside sim, the duplication list and the interaction object it was constructed with still exist.
class Preset : public ::testing::Test {
protected:
    RecordingInteraction interaction;
    DuplicationList duplications;
    std::unique_ptr<SimAdapterFixture> sim;
    std::unique_ptr<DeviceTabs> tabs;

    // Returns void because ASSERT_TRUE can only be used in a function without a return value. If
    // the preset cannot be loaded, Open leaves before tabs is built, and the fixture's own error
    // text is printed.
    void Open(const std::string& preset) {
        sim = std::make_unique<SimAdapterFixture>(preset);
        ASSERT_TRUE(sim->ok()) << sim->error();
        tabs = std::make_unique<DeviceTabs>(sim->driver(), interaction, nullptr, duplications);
        tabs->RefreshTrees(DeviceTabs::kRefreshBothTrees);
        // A fill must leave no trace in the user interface: no prompt raised, each override cursor
        // restored (Qt returns null once its cursor stack is empty) and repainting switched on
        // again.
        EXPECT_TRUE(interaction.prompts.empty());
        EXPECT_EQ(QApplication::overrideCursor(), nullptr);
        EXPECT_TRUE(tabs->updatesEnabled());
    }
    ArrayTree& arrays() { return tabs->arrayTree(); }
    ControllerTree& controllers() { return tabs->controllerTree(); }
};

TEST_F(Preset, MirrorShowsItsSpareAsAChildLeaf) {
    Open("mirror");
    QTreeWidgetItem* mirror = TopLevelLabelled(arrays(), "RAID_1_0 (RAID 1)");
    ASSERT_NE(mirror, nullptr) << Dump(arrays());
    EXPECT_EQ(NodeOf(mirror).icon, IconClass::Raid1Spare);
    ASSERT_EQ(mirror->childCount(), 3) << Dump(arrays());
    int spares = 0;
    // The position of the spare among the children is not assumed. Each child is sorted by its
    // entry's isSpare flag, and the counter then proves that exactly one of the three was a spare.
    for (int i = 0; i < mirror->childCount(); ++i) {
        QTreeWidgetItem* member = mirror->child(i);
        EXPECT_EQ(member->childCount(), 0);
        if (NodeOf(member).entry->isSpare) {
            ++spares;
            EXPECT_EQ(NodeOf(member).icon, IconClass::SpareDisk);
            EXPECT_NE(Label(member).find(" (Spare disk)"), std::string::npos);
            EXPECT_EQ(NodeOf(member).lines->ValueOf("Status"), "Spare of RAID_1_0 (RAID 1)");
        } else {
            EXPECT_EQ(NodeOf(member).icon, IconClass::PhysicalDisk);
            EXPECT_EQ(NodeOf(member).lines->ValueOf("Status"), "Member of RAID_1_0 (RAID 1)");
        }
    }
    EXPECT_EQ(spares, 1);
    // Disks that belong to the mirror must not appear a second time at top level, so its three
    // children add nothing to this count.
    EXPECT_EQ(arrays().topLevelItemCount(), 3) << "the mirror and the two free disks\n" << Dump(arrays());
    EXPECT_EQ(NodeOf(mirror).lines->ValueOf("Status"), "Normal");
    EXPECT_TRUE(duplications.Empty());
}

TEST_F(Preset, Raid01ShowsItsStripesAndTheirDisks) {
    Open("raid01");
    QTreeWidgetItem* raid01 = TopLevelLabelled(arrays(), "RAID01_0 (RAID 0/1)");
    ASSERT_NE(raid01, nullptr) << Dump(arrays());
    EXPECT_EQ(NodeOf(raid01).icon, IconClass::Raid01);
    ASSERT_EQ(raid01->childCount(), 2) << Dump(arrays());
    for (int i = 0; i < 2; ++i) {
        QTreeWidgetItem* stripe = raid01->child(i);
        // The stripes have no name of their own, so the label is an empty name followed by the
        // type suffix, and the leading blank belongs to the expected text.
        EXPECT_EQ(Label(stripe), " (RAID 0)");
        EXPECT_EQ(NodeOf(stripe).icon, IconClass::Raid0);
        EXPECT_FALSE(NodeOf(stripe).lines->HasLabel("Name"));
        EXPECT_TRUE(NodeOf(stripe).lines->HasLabel("Block Size"));
        ASSERT_EQ(stripe->childCount(), 2) << Dump(arrays());
        for (int d = 0; d < 2; ++d) {
            EXPECT_EQ(stripe->child(d)->childCount(), 0);
            // The disk's direct parent is the stripe, yet the status names the array above it,
            // since the stripe has no name to show.
            EXPECT_EQ(NodeOf(stripe->child(d)).lines->ValueOf("Status"), "Member of RAID01_0 (RAID 0/1)");
        }
    }
}

TEST_F(Preset, DegradedMirrorIsCritical) {
    Open("degraded");
    QTreeWidgetItem* mirror = TopLevelLabelled(arrays(), "RAID_1_0 (RAID 1)");
    ASSERT_NE(mirror, nullptr) << Dump(arrays());
    // Icon and status text are checked separately, so a fill that updates one of them but not the
    // other is caught.
    EXPECT_EQ(NodeOf(mirror).icon, IconClass::Raid1Critical) << Dump(arrays());
    EXPECT_EQ(NodeOf(mirror).lines->ValueOf("Status"), "Critical");
}

TEST_F(Preset, DemoControllersChannelsAndDevices) {
    Open("demo");
    ASSERT_EQ(controllers().topLevelItemCount(), 2) << Dump(controllers());
    QTreeWidgetItem* first = controllers().topLevelItem(0);
    EXPECT_EQ(Label(first), "Controller1");
    ASSERT_EQ(first->childCount(), 2);
    for (int c = 0; c < 2; ++c) {
        // Labels count from 1 while child indexes count from 0: child 0 must read "channel1".
        EXPECT_EQ(Label(first->child(c)), "channel" + std::to_string(c + 1));
        ASSERT_EQ(first->child(c)->childCount(), 2) << Dump(controllers());
        for (int d = 0; d < 2; ++d) EXPECT_EQ(NodeOf(first->child(c)->child(d)).icon, IconClass::PhysicalDisk);
    }
    QTreeWidgetItem* second = controllers().topLevelItem(1);
    ASSERT_EQ(second->childCount(), 2) << Dump(controllers());
    ASSERT_EQ(second->child(0)->childCount(), 1);
    const TreeNode& cdrom = NodeOf(second->child(0)->child(0));
    EXPECT_EQ(cdrom.icon, IconClass::CdRom);
    EXPECT_FALSE(cdrom.lines->HasLabel("Capacity"));
    EXPECT_EQ(second->child(1)->childCount(), 0) << "an empty channel has no children";

    // Every disk is a free single drive on the array tab.
    for (int i = 0; i < arrays().topLevelItemCount(); ++i) {
        QTreeWidgetItem* item = arrays().topLevelItem(i);
        EXPECT_EQ(item->childCount(), 0);
        const auto status = NodeOf(item).lines->ValueOf("Status");
        // ValueOf gives an optional, so it has to be known to hold a value before the next line
        // dereferences it.
        ASSERT_TRUE(status) << Label(item);
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // "starts with" test. Text after the blank, such as "(Bootable)", is allowed.
        EXPECT_EQ(status->rfind("Single Drive ", 0), 0u) << *status;
    }
}

TEST_F(Preset, LargeAdapterFillsBothTrees) {
    Open("large");
    EXPECT_EQ(controllers().topLevelItemCount(), 8);
    int arraysShown = 0;
    // Free disks share the top level with the arrays, so rows are counted by the kind of their
    // lines and not by topLevelItemCount.
    for (int i = 0; i < arrays().topLevelItemCount(); ++i)
        if (NodeOf(arrays().topLevelItem(i)).lines->Kind() == kKindArray) ++arraysShown;
    EXPECT_EQ(arraysShown, 128);
    // Compares addresses, not contents: the selected node must be the very one held by the first
    // item.
    EXPECT_EQ(arrays().SelectedNode(), &NodeOf(arrays().topLevelItem(0)));
}

// A refill puts the new nodes into the items already there. Whatever the
// adapter did in between and however the user left the trees, the result is
// what a fresh fill of the same adapter shows: same rows, labels, pictures
// and lines, everything collapsed, the array tree on its first item and the
// controller tree with no selection.
TEST_F(Preset, RefillAfterTheAdapterChangedShowsWhatAFreshFillShows) {
    Open("raid01");
    // The id is looked up before any change runs, because the second change needs it to delete the
    // array.
    const DeviceId raid01 = sim->FindArray("RAID01_0");
    ASSERT_NE(raid01, DEVICE_ID_NONE);
    struct Change {
        const char* what;
        std::function<void()> apply;
    };
    // The changes run in this order on one adapter and build on each other: the disk can be
    // plugged in again only after it was pulled out. RunTool reports success with 0,
    // DiskArray_RemoveMirror with a value other than 0.
    const Change changes[] = {
        {"a member fails", [&] { ASSERT_EQ(sim->RunTool({"fail", "1:1:2"}), 0); }},
        {"the RAID 0/1 is deleted",
         [&] { ASSERT_NE(sim->driver()->DiskArray_RemoveMirror(raid01, RemoveMirror_Delete), 0); }},
        {"a disk is pulled out", [&] { ASSERT_EQ(sim->RunTool({"unplug", "1:2:1"}), 0); }},
        {"it is plugged in again", [&] { ASSERT_EQ(sim->RunTool({"plug", "1:2:1"}), 0); }},
    };
    // Covers what Dump leaves out, the texts of the information lines. The bar after each text and
    // the line break after each node keep a text that moved to a neighbouring node from comparing
    // equal.
    const auto linesOf = [](QTreeWidget& tree) {
        std::string out;
        std::function<void(QTreeWidgetItem*)> walk = [&](QTreeWidgetItem* item) {
            for (const std::string& text : NodeOf(item).lines->texts()) out += text + "|";
            out += "\n";
            for (int i = 0; i < item->childCount(); ++i) walk(item->child(i));
        };
        for (int i = 0; i < tree.topLevelItemCount(); ++i) walk(tree.topLevelItem(i));
        return out;
    };
    for (const Change& change : changes) {
        SCOPED_TRACE(change.what);
        // Leave both trees opened up, deep rows selected.
        arrays().expandAll();
        controllers().expandAll();
        // Follows the last child at each level down to a leaf. Making that leaf current gives the
        // refill a selection and open branches that it has to clear.
        QTreeWidgetItem* deepest = arrays().topLevelItem(0);
        while (deepest->childCount() > 0) deepest = deepest->child(deepest->childCount() - 1);
        arrays().setCurrentItem(deepest);
        controllers().setCurrentItem(controllers().topLevelItem(0)->child(0));

        change.apply();
        tabs->RefreshTrees(DeviceTabs::kRefreshBothTrees);

        // The comparison tabs get their own duplication list, so their fill does not write into
        // the one used by the tabs under test. Both read the same driver after the change, so any
        // difference comes from the refill.
        DuplicationList freshDuplications;
        DeviceTabs fresh(sim->driver(), interaction, nullptr, freshDuplications);
        fresh.RefreshTrees(DeviceTabs::kRefreshBothTrees);
        EXPECT_EQ(Dump(arrays()), Dump(fresh.arrayTree()));
        EXPECT_EQ(Dump(controllers()), Dump(fresh.controllerTree()));
        EXPECT_EQ(linesOf(arrays()), linesOf(fresh.arrayTree()));
        EXPECT_EQ(linesOf(controllers()), linesOf(fresh.controllerTree()));
        // The casts give both list elements the same pointer type; without them the type of the
        // braced list could not be deduced.
        for (QTreeWidget* tree : {static_cast<QTreeWidget*>(&arrays()), static_cast<QTreeWidget*>(&controllers())})
            for (QTreeWidgetItemIterator it(tree); *it; ++it) EXPECT_FALSE((*it)->isExpanded()) << Label(*it);
        // Qt keeps the current item and the selection apart, so both are checked for each tree.
        EXPECT_EQ(arrays().currentItem(), arrays().topLevelItem(0));
        EXPECT_EQ(arrays().selectedItems(), QList<QTreeWidgetItem*>{arrays().topLevelItem(0)});
        EXPECT_EQ(controllers().currentItem(), nullptr);
        EXPECT_TRUE(controllers().selectedItems().isEmpty());
    }
}

// The lines of a node say what the fill read, even when they are first
// asked for after the adapter changed.
TEST_F(Preset, LinesBuiltAfterTheFillSayWhatTheFillRead) {
    Open("mirror");
    ASSERT_EQ(sim->RunTool({"fail", "1:2:1"}), 0);
    // The test has asked for no line before this point, and finding the row reads labels only. The
    // disk has already failed, yet the status must still be that of the fill.
    const TreeNode& mirror = NodeOf(TopLevelLabelled(arrays(), "RAID_1_0 (RAID 1)"));
    EXPECT_EQ(mirror.lines->ValueOf("Status"), "Normal");
    tabs->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    // The row is looked up again because the refresh has put a new node into the item. Only now
    // may the failure show.
    EXPECT_EQ(NodeOf(TopLevelLabelled(arrays(), "RAID_1_0 (RAID 1)")).lines->ValueOf("Status"), "Critical");
}

}  // namespace
