// The device trees: contents and pictures, the refill rules (wait cursor,
// drawing suspended, selection), tooltips, collapsing, right button and
// the array tree's context menu.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QSignalSpy>
#include <QTest>
#include <map>
#include <memory>

#include "common/command_ids.h"
#include "views/device_image_list.h"
#include "views/device_tabs.h"
#include "views_test_setup.h"

using namespace arvenza;
using namespace arvenza::console;
using namespace arvenza::console::testing;

namespace {

// Compares the device trees with the records of a FakeDriver: labels, pictures, nesting, refills,
// selection, tooltips and context menu. SmallAdapter fills the fake, BuildPane reads it into both
// trees, and a test then changes a record and calls RefillTree, RefreshTrees or RefreshNode to
// make the change visible. Some tests copy the driver's function table, replace one entry and open
// a second pane on it, to bring about failures or to look into a running refill. A refill replaces
// the tree items, so item pointers taken earlier must be fetched again.
QString Label(QTreeWidgetItem* item) { return item->data(0, Qt::DisplayRole).toString(); }

// The cast relies on the trees holding DeviceTreeItem objects. It reads the picture class from the
// node, so tests need not compare pixels.
IconClass IconOf(QTreeWidgetItem* item) { return static_cast<DeviceTreeItem*>(item)->node().icon; }

class DeviceTrees : public TreePaneTest {
protected:
    // The pane is built but not shown; tests that click or measure rows call show themselves.
    void SetUp() override { BuildPane(QSize(260, 480)); }
};

TEST_F(DeviceTrees, ArrayTreeNestsMembersBelowTheirArrays) {
    ASSERT_EQ(arrays().topLevelItemCount(), 5);
    QTreeWidgetItem* mirror = arrays().topLevelItem(0);
    EXPECT_EQ(Label(mirror), "Data (RAID 1)");
    EXPECT_EQ(IconOf(mirror), IconClass::Raid1Spare);
    ASSERT_EQ(mirror->childCount(), 3);
    // The place in a label counts from 1, while the records count from 0: controller 0, channel 0,
    // device 0 reads 1:1:1, and the single disk at 0, 1, 3 reads 1:2:4.
    EXPECT_EQ(Label(mirror->child(0)), "Maxtor 4D040H2  1:1:1  S/N Y3K1QA7E");
    // This serial number is padded with blanks in the record, and the label shows it without them.
    EXPECT_EQ(Label(mirror->child(1)), "Maxtor 4D040H2  1:1:2  S/N Y3K1QB2F");
    EXPECT_EQ(IconOf(mirror->child(0)), IconClass::PhysicalDisk);
    QTreeWidgetItem* spare = mirror->child(2);
    EXPECT_EQ(Label(spare), "IBM-DTLA-307045 (Spare disk)  1:1:3") << "no serial: place only";
    EXPECT_EQ(IconOf(spare), IconClass::SpareDisk);
    EXPECT_EQ(spare->childCount(), 0) << "a spare disk is a leaf";

    QTreeWidgetItem* raid01 = arrays().topLevelItem(1);
    EXPECT_EQ(Label(raid01), "Both (RAID 0/1)");
    EXPECT_EQ(IconOf(raid01), IconClass::Raid01);
    ASSERT_EQ(raid01->childCount(), 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Label(raid01->child(i)), " (RAID 0)") << "member stripes have no name";
        EXPECT_EQ(IconOf(raid01->child(i)), IconClass::Raid0);
        EXPECT_EQ(raid01->child(i)->childCount(), 2);
    }
    EXPECT_EQ(Label(arrays().topLevelItem(2)), "Fast (RAID 0)");
    EXPECT_EQ(Label(arrays().topLevelItem(3)), "Big (JBOD)");
    EXPECT_EQ(IconOf(arrays().topLevelItem(3)), IconClass::Jbod);
    EXPECT_EQ(Label(arrays().topLevelItem(4)), "WDC WD800JB-00CRA1  1:2:4");
    EXPECT_EQ(arrays().topLevelItem(4)->childCount(), 0);

    // Left collapsed, first item selected; the nodes carry their lines.
    for (int i = 0; i < arrays().topLevelItemCount(); ++i) EXPECT_FALSE(arrays().topLevelItem(i)->isExpanded());
    ASSERT_NE(tabs->SelectedNode(), nullptr);
    EXPECT_EQ(tabs->SelectedNode()->entry->id, adapter.mirror);
    EXPECT_EQ(tabs->SelectedNode()->lines->Title(), "Array Information");
    EXPECT_EQ(fake.openSearchesNow(), 0) << "every search closed";
}

// A refresh of both trees reads each device's status once, however many
// nodes and "Member of" lines show it; a later refresh reads afresh.
TEST_F(DeviceTrees, BothTreesReadEachStatusOncePerRefresh) {
    // A device whose status cannot be read is part of the test, so that a failed read counts too
    // and must not be tried again within the same refresh.
    const DeviceId unreadable = fake.Add(DiskStatus("Unreadable", 1000));
    fake.FailStatusOf(unreadable);
    for (int refresh = 0; refresh < 2; ++refresh) {
        // Cleared in each round, so the counts belong to one refresh. A status kept over from the
        // first round would leave the mirror out of the second and fail the last check.
        fake.statusReads.clear();
        tabs->RefreshTrees(DeviceTabs::kRefreshBothTrees);
        ASSERT_FALSE(fake.statusReads.empty());
        for (const auto& [id, reads] : fake.statusReads) EXPECT_EQ(reads, 1) << "device " << id;
        EXPECT_EQ(fake.statusReads.count(adapter.mirror), 1u);
    }
}

TEST_F(DeviceTrees, ControllerTreeShowsChannelsAndTheirDevices) {
    ASSERT_EQ(controllers().topLevelItemCount(), 2);
    QTreeWidgetItem* first = controllers().topLevelItem(0);
    EXPECT_EQ(Label(first), "Controller1");
    EXPECT_EQ(IconOf(first), IconClass::Controller);
    const TreeNode& node = static_cast<DeviceTreeItem*>(first)->node();
    // A controller is no entry of the array enumeration, so its node carries lines but no entry.
    EXPECT_FALSE(node.entry.has_value());
    // The record holds just "K740" and "maker": the panel builds its own wording around the first
    // and does not show the second.
    EXPECT_EQ(node.lines->ValueOf("Name"), "Vantrel ATA RAID K740 Controller");
    EXPECT_EQ(node.lines->ValueOf("Manufacturer"), "Vantrel, Inc.");

    ASSERT_EQ(first->childCount(), 2);
    QTreeWidgetItem* channel1 = first->child(0);
    EXPECT_EQ(Label(channel1), "channel1");
    EXPECT_EQ(IconOf(channel1), IconClass::AtaChannel);
    ASSERT_EQ(channel1->childCount(), 3);
    // The same disk has the suffix on the array tab. Here its role shows in the title of its lines
    // instead.
    EXPECT_EQ(Label(channel1->child(2)), "IBM-DTLA-307045  1:1:3") << "no spare suffix on this tab";
    EXPECT_EQ(Label(channel1->child(0)), "Maxtor 4D040H2  1:1:1  S/N Y3K1QA7E");
    EXPECT_EQ(static_cast<DeviceTreeItem*>(channel1->child(2))->node().lines->Title(), "Spare Disk Information");
    EXPECT_EQ(Label(first->child(1)), "channel2");
    EXPECT_EQ(first->child(1)->childCount(), 0) << "empty channel";
    EXPECT_EQ(Label(controllers().topLevelItem(1)), "Controller2");
    EXPECT_EQ(controllers().topLevelItem(1)->childCount(), 0) << "controller without channels";

    EXPECT_EQ(controllers().SelectedNode(), nullptr) << "nothing selected after a fill";
    EXPECT_FALSE(first->isExpanded());
    EXPECT_TRUE(interaction.prompts.empty());
}

TEST_F(DeviceTrees, ChannelDevicePicturesFollowTheirState) {
    // Status gives access to the fake's own record. The tree keeps what it read at its last fill,
    // so the changes appear after RefillTree.
    fake.Status(adapter.mirrorDiskA).state = DeviceState_Disabled;
    fake.Status(adapter.mirrorDiskB).state = DeviceState_Critical;
    fake.Status(adapter.spare).type = DeviceKind_CdRom;
    tabs->RefillTree(TreeKind::Controller);
    QTreeWidgetItem* channel1 = controllers().topLevelItem(0)->child(0);
    EXPECT_EQ(IconOf(channel1->child(0)), IconClass::DiskDisabled);
    EXPECT_EQ(IconOf(channel1->child(1)), IconClass::DiskDegraded);
    EXPECT_EQ(IconOf(channel1->child(2)), IconClass::CdRom);

    fake.FailStatusOf(adapter.mirrorDiskB);
    tabs->RefillTree(TreeKind::Controller);
    // The channel is fetched again from the tree, as the refill has replaced the item that
    // channel1 points to.
    EXPECT_EQ(controllers().topLevelItem(0)->child(0)->childCount(), 2) << "unreadable device left out";
}

// The array tree keeps a row for a device it cannot read, so that its members still have a parent;
// the controller tree leaves such a device out.
TEST_F(DeviceTrees, UnreadableEntryIsInsertedWithoutLabelOrPicture) {
    fake.FailStatusOf(adapter.jbod);
    tabs->RefillTree(TreeKind::Array);
    QTreeWidgetItem* jbod = arrays().topLevelItem(3);
    EXPECT_EQ(Label(jbod), "");
    EXPECT_TRUE(jbod->data(0, Qt::DecorationRole).isNull());
    EXPECT_EQ(static_cast<DeviceTreeItem*>(jbod)->node().lines->texts(), (std::vector<std::string>{"", "Unknown"}));
    EXPECT_EQ(jbod->childCount(), 1) << "its members are still enumerated";
}

TEST_F(DeviceTrees, ControllerFailuresAreToldAfterTheRefill) {
    // No controller at all brings a warning. A query that fails while controllers are reported
    // gives the same text with the error icon, as FailingControllerQueryKeepsWhatWasInserted
    // shows.
    FakeDriver::current->controllers_.clear();
    tabs->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    ASSERT_EQ(interaction.prompts.size(), 1u);
    EXPECT_EQ(interaction.prompts[0].caption, "Error");
    EXPECT_EQ(interaction.prompts[0].text, "There is no Controller detected!");
    EXPECT_EQ(interaction.prompts[0].icon, PromptIcon::Warning);
    EXPECT_EQ(controllers().topLevelItemCount(), 0);
    EXPECT_EQ(arrays().topLevelItemCount(), 5) << "the array tree is filled all the same";
}

// Reports one controller more than the fake holds, so the last query fails.
int32_t OneControllerTooMany() { return static_cast<int32_t>(FakeDriver::current->controllers_.size()) + 1; }

TEST_F(DeviceTrees, FailingControllerQueryKeepsWhatWasInserted) {
    DriverFunctions table = fake.driver().functions();
    // The fake holds two controllers and three are reported. The first two queries succeed, the
    // third fails, and the two items already inserted stay.
    table.RAIDController_GetNum = &OneControllerTooMany;
    std::string error;
    std::unique_ptr<Driver> failing = Driver::FromTable(table, error);
    ASSERT_TRUE(failing) << error;
    // Declared after the driver it uses, and so destroyed before it.
    DeviceTabs pane(*failing, interaction, nullptr, duplications);
    pane.RefillTree(TreeKind::Controller);
    EXPECT_EQ(pane.controllerTree().topLevelItemCount(), 2);
    ASSERT_EQ(interaction.prompts.size(), 1u);
    EXPECT_EQ(interaction.prompts[0].text, "There is no Controller detected!");
    EXPECT_EQ(interaction.prompts[0].icon, PromptIcon::Error);
}

// The counts come from the driver's record and may lie outside its arrays: 99 channels end at
// MAX_CHANNELS, -5 devices count as none and 99 devices end at MAX_DEVICES_PER_CHANNEL.
TEST_F(DeviceTrees, CountsBeyondTheRecordAreNotFollowed) {
    ControllerInfo odd{};
    odd.channelCount = 99;
    odd.channels[0].deviceCount = -5;
    odd.channels[1].deviceCount = 99;
    // Every slot gets a readable device, because an unreadable one would be left out and the count
    // of rows would no longer show where the loop ended.
    for (DeviceId& handle : odd.channels[1].devices) handle = adapter.single;
    FakeDriver::current->controllers_ = {odd};
    tabs->RefillTree(TreeKind::Controller);
    ASSERT_EQ(controllers().topLevelItemCount(), 1);
    QTreeWidgetItem* controller = controllers().topLevelItem(0);
    EXPECT_EQ(controller->childCount(), MAX_CHANNELS);
    EXPECT_EQ(controller->child(0)->childCount(), 0);
    EXPECT_EQ(controller->child(1)->childCount(), MAX_DEVICES_PER_CHANNEL);
    EXPECT_EQ(static_cast<DeviceTreeItem*>(controller)->node().lines->ValueOf("Number of Channel"), "99")
        << "the panel shows what the driver said";
}

// An enumeration that lists a stripe among its own members.
struct LoopingEnumeration {
    static inline PFN_DiskArray_FindFirst realFindFirst = nullptr;
    static inline DeviceId array = 0, member = 0;
    static DriverHandle FindFirst(DeviceId parent, DeviceEntry* entry) {
        return realFindFirst(parent == member ? array : parent, entry);
    }
};

TEST_F(DeviceTrees, LoopingEnumerationEndsAtTheNestingLimit) {
    DriverFunctions table = fake.driver().functions();
    // The real function is saved before the entry is replaced; taken afterwards, it would be the
    // substitute calling itself.
    LoopingEnumeration::realFindFirst = table.DiskArray_FindFirst;
    LoopingEnumeration::array = adapter.raid01;
    LoopingEnumeration::member = adapter.stripe1;
    table.DiskArray_FindFirst = &LoopingEnumeration::FindFirst;
    std::string error;
    std::unique_ptr<Driver> looping = Driver::FromTable(table, error);
    ASSERT_TRUE(looping) << error;
    DeviceTabs pane(*looping, interaction, nullptr, duplications);
    pane.RefillTree(TreeKind::Array);
    int levels = 0;
    // Follows the first child down from the RAID 0/1, which is the second top-level item. The
    // first child is stripe1, the one that leads back. The array itself counts as the first level.
    for (QTreeWidgetItem* item = pane.arrayTree().topLevelItem(1); item; item = item->childCount() ? item->child(0) : nullptr)
        ++levels;
    EXPECT_EQ(levels, kMaxArrayNesting);
    // Reaching the limit must close the searches of every level on the way back, just as a normal
    // end does.
    EXPECT_EQ(fake.openSearchesNow(), 0);
}

// A driver whose controller count is asked through a hook, to look at the
// pane while a refill runs.
struct RefillProbe {
    static inline PFN_RAIDController_GetNum realGetNum = nullptr;
    static inline bool sawWaitCursor = false;
    static inline bool sawDrawingOff = false;
    static inline QWidget* pane = nullptr;
    static int32_t GetNum() {
        // The override cursor is null when none is set, so it is checked before its shape is read.
        sawWaitCursor = QApplication::overrideCursor() && QApplication::overrideCursor()->shape() == Qt::WaitCursor;
        sawDrawingOff = pane && !pane->updatesEnabled();
        return realGetNum();
    }
};

TEST_F(DeviceTrees, RefillShowsTheWaitCursorAndEndsWithDrawingOnAndTheNormalCursor) {
    DriverFunctions table = fake.driver().functions();
    RefillProbe::realGetNum = table.RAIDController_GetNum;
    table.RAIDController_GetNum = &RefillProbe::GetNum;
    std::string error;
    std::unique_ptr<Driver> probed = Driver::FromTable(table, error);
    ASSERT_TRUE(probed) << error;
    DeviceTabs pane(*probed, interaction, nullptr, duplications);
    RefillProbe::pane = &pane;
    pane.show();

    for (int mode : {DeviceTabs::kRefreshBothTrees, 0}) {
        // Mode 0 refills the shown tab's tree alone. Without the controller tab in front GetNum
        // would not be called, and the flags would stay false.
        pane.setCurrentIndex(DeviceTabs::kControllerTab);
        // Reset for each mode, or the first round's results would pass for the second.
        RefillProbe::sawWaitCursor = RefillProbe::sawDrawingOff = false;
        pane.RefreshTrees(mode);
        EXPECT_TRUE(RefillProbe::sawWaitCursor) << mode;
        EXPECT_TRUE(RefillProbe::sawDrawingOff) << mode;
        EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "normal cursor after mode " << mode;
        EXPECT_TRUE(pane.updatesEnabled()) << mode;
        EXPECT_TRUE(pane.arrayTree().updatesEnabled());
    }
    // A failing fill gives both back as well, and tells its message after.
    FakeDriver::current->controllers_.clear();
    pane.RefreshTrees(0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(pane.updatesEnabled());
    EXPECT_EQ(interaction.prompts.size(), 1u);
    // The probe outlives this test while the pane does not, so the pointer is cleared before the
    // pane is destroyed.
    RefillProbe::pane = nullptr;
}

TEST_F(DeviceTrees, RefreshTreesOfOneTabLeavesTheOtherTree) {
    // The node's address serves as the mark of an untouched tree, since a refill builds new items
    // with nodes of their own.
    const TreeNode* before = controllers().topLevelItem(0) ? &static_cast<DeviceTreeItem*>(controllers().topLevelItem(0))->node() : nullptr;
    fake.Status(adapter.single).state = DeviceState_Disabled;
    tabs->setCurrentIndex(DeviceTabs::kArrayTab);
    tabs->RefreshTrees(0);
    EXPECT_EQ(IconOf(arrays().topLevelItem(4)), IconClass::DiskDisabled);
    EXPECT_EQ(&static_cast<DeviceTreeItem*>(controllers().topLevelItem(0))->node(), before);
}

TEST_F(DeviceTrees, ArrayRefillListsTheMirrorsThatNeedDuplicationOnce) {
    // The list has to be emptied at the start of the fill, or this id would still stand in front
    // of the mirror's.
    duplications.Append(12345);  // left from an earlier fill
    fake.Status(adapter.mirror).state = DeviceState_NeedsRebuild;
    // The stripe needs a rebuild as well, but it is a RAID 0 and must not get into the list.
    fake.Status(adapter.stripe1).state = DeviceState_NeedsRebuild;  // not a mirror
    tabs->RefillTree(TreeKind::Array);
    EXPECT_EQ(duplications.Items(), std::vector<DeviceId>{adapter.mirror});
    EXPECT_EQ(IconOf(arrays().topLevelItem(0)), IconClass::Raid1SpareCritical);
}

TEST_F(DeviceTrees, ControlClickOrControlSpaceKeepsTheSelectedItemSelected) {
    tabs->show();
    ArrayTree& tree = arrays();
    QTreeWidgetItem* first = tree.topLevelItem(0);
    ASSERT_TRUE(first->isSelected());
    const QPoint at = tree.visualItemRect(first).center();
    // By Qt's default, Ctrl with a click on a selected item takes it out of the selection, and
    // Ctrl with Space does the same from the keyboard. The tree must override both, as the
    // commands work on the selected node.
    QTest::mouseClick(tree.viewport(), Qt::LeftButton, Qt::ControlModifier, at);
    EXPECT_TRUE(first->isSelected());
    tree.setFocus();
    QTest::keyClick(&tree, Qt::Key_Space, Qt::ControlModifier);
    EXPECT_TRUE(first->isSelected());
    EXPECT_NE(tree.SelectedNode(), nullptr);
}

TEST_F(DeviceTrees, RowsAreFortyPixelsWithThirtyTwoPixelPictures) {
    tabs->show();
    EXPECT_EQ(arrays().iconSize(), QSize(32, 32));
    EXPECT_EQ(arrays().visualItemRect(arrays().topLevelItem(0)).height(), kTreeRowHeight);
    // Both trees are measured, so a height set on one of them alone would be noticed.
    EXPECT_EQ(controllers().visualItemRect(controllers().topLevelItem(0)).height(), kTreeRowHeight);
    const QIcon icon = arrays().topLevelItem(0)->data(0, Qt::DecorationRole).value<QIcon>();
    EXPECT_FALSE(icon.isNull());
}

TEST(DeviceImages, AllThirtyPicturesAreThereAndSharpAtDoubleDensity) {
    const DeviceImageList& images = DeviceImageList::Shared();
    ASSERT_EQ(images.Count(), kDeviceImageCount);
    for (int i = 0; i < images.Count(); ++i) EXPECT_TRUE(images.HasPicture(i)) << DeviceImageList::ResourcePath(i).toStdString();
    const QPixmap sharp = images.Pixmap(IconClass::Raid1, 2.0);
    // Twice the density of a picture of 32 pixels makes 64 on each side.
    EXPECT_EQ(sharp.size(), QSize(64, 64)) << "drawn for the density, not scaled up";
    EXPECT_TRUE(images.Icon(IconClass::None).isNull());
    // The count is one past the last valid index, so this is the nearest number that has no
    // picture; it gives an empty icon, as None does.
    EXPECT_TRUE(images.Icon(kDeviceImageCount).isNull());
    EXPECT_EQ(&images, &DeviceImageList::Shared()) << "built once";
}

TEST_F(DeviceTrees, TooltipIsTheLabelCutTo79Characters) {
    const std::string longName(ARRAY_NAME_MAX, 'N');
    SetFieldText(fake.Status(adapter.jbod).arrayName, longName);
    tabs->RefillTree(TreeKind::Array);
    QTreeWidgetItem* jbod = arrays().topLevelItem(3);
    // A name of the greatest length a record can hold, together with its suffix, still stays
    // within the limit.
    EXPECT_EQ(jbod->data(0, Qt::ToolTipRole).toString(), Label(jbod)) << "short labels whole";

    auto* item = static_cast<DeviceTreeItem*>(jbod);
    // Written straight into the node, since a record cannot give a label this long. The tooltip is
    // worked out when it is asked for, so no refill is needed.
    item->node().label = std::string(100, 'x');
    EXPECT_EQ(item->data(0, Qt::ToolTipRole).toString(), QString(79, 'x'));
    // The limit itself: 79 characters stay whole, and the 100 above lose their last 21.
    item->node().label = std::string(79, 'y');
    EXPECT_EQ(item->data(0, Qt::ToolTipRole).toString(), QString(79, 'y'));
}

TEST_F(DeviceTrees, CollapsingHandsTheHiddenSelectionToTheCollapsedItem) {
    tabs->show();
    QTreeWidgetItem* raid01 = arrays().topLevelItem(1);
    raid01->setExpanded(true);
    raid01->child(0)->setExpanded(true);
    // The selected disk lies two levels below the item that gets collapsed, so the selection has
    // to pass over the stripe in between.
    arrays().setCurrentItem(raid01->child(0)->child(1));
    ASSERT_TRUE(raid01->child(0)->child(1)->isSelected());
    // Created after the selection above, so that change is not counted. A stop at the stripe, or a
    // moment without any selection, would raise the count above 1.
    QSignalSpy changed(tabs.get(), &DeviceTabs::selectionChanged);
    raid01->setExpanded(false);
    EXPECT_FALSE(raid01->child(0)->child(1)->isSelected());
    EXPECT_TRUE(raid01->isSelected()) << "the tree keeps a selection";
    EXPECT_EQ(arrays().currentItem(), raid01) << "the keyboard goes on from the selected item";
    EXPECT_EQ(arrays().SelectedNode()->entry->id, adapter.raid01);
    EXPECT_EQ(changed.count(), 1) << "one change, straight to the collapsed item";
    // Collapsing a branch that hides no selection leaves the selection.
    arrays().topLevelItem(0)->setExpanded(true);
    arrays().topLevelItem(0)->setExpanded(false);
    EXPECT_TRUE(raid01->isSelected());
}

class ContextMenu : public DeviceTrees {
protected:
    std::map<int, std::unique_ptr<QAction>> actions;
    std::vector<std::vector<QString>> shownMenus;

    // The base must run first, since it builds the pane that the lookup and the runner are
    // attached to.
    void SetUp() override {
        DeviceTrees::SetUp();
        for (int id : {kCmdEditSpare, kCmdDeleteArray, kCmdDuplicate, kCmdAbortTask, kCmdSynchronize, kCmdInitialize,
                       kCmdVerify, kCmdAbortVerify, kCmdRename}) {
            actions[id] = std::make_unique<QAction>(QStringLiteral("frame %1").arg(id));
        }
        // These two texts show up in the menu, so for them the menu takes over the frame's current
        // wording. The other entries have wording of their own and show nothing of "frame" and a
        // number.
        actions[kCmdDuplicate]->setText("&Build");
        actions[kCmdAbortTask]->setText("Abort &Rebuilding");
        // An id without a command gives null, so the menu also meets commands the frame does not
        // have.
        tabs->SetCommandLookup([this](int id) -> QAction* {
            const auto found = actions.find(id);
            return found == actions.end() ? nullptr : found->second.get();
        });
        arrays().SetMenuRunner([this](QMenu& menu, const QPoint&) {
            // The texts are copied, because the menu need not exist any longer when a test
            // compares them.
            std::vector<QString> texts;
            for (QAction* action : menu.actions()) texts.push_back(action->text());
            shownMenus.push_back(texts);
        });
        tabs->show();
    }
    // Press and release are sent one by one at the centre of the row, in the viewport's
    // coordinates, so the tree gets both halves of a right click.
    void RightClick(QTreeWidget& tree, QTreeWidgetItem* item) {
        const QPoint at = tree.visualItemRect(item).center();
        QTest::mousePress(tree.viewport(), Qt::RightButton, Qt::NoModifier, at);
        QTest::mouseRelease(tree.viewport(), Qt::RightButton, Qt::NoModifier, at);
    }
};

TEST_F(ContextMenu, KeepsTheCommandsTheirRulesAllow) {
    // Built for the mirror, which is selected after the fill.
    std::unique_ptr<QMenu> menu = arrays().BuildContextMenu();
    ASSERT_TRUE(menu);
    std::vector<QString> texts;
    for (QAction* action : menu->actions()) texts.push_back(action->isSeparator() ? "-" : action->text());
    // Initialize erases the mirror: separated from Synchronize and Verify.
    EXPECT_EQ(texts, (std::vector<QString>{"Add/Remove S&pare ", "&Delete", "&Build", "Abort &Rebuilding", "S&ynchronize",
                                           "-", "Ini&tialize", "-", "&Verify", "Abort veri&fying", "Re&name"}));

    for (int id : {kCmdEditSpare, kCmdDuplicate, kCmdAbortTask, kCmdSynchronize, kCmdInitialize, kCmdVerify,
                   kCmdAbortVerify})
        actions[id]->setEnabled(false);
    // Delete is disabled like the others but follows another rule: it stays in the menu, greyed,
    // where they disappear.
    actions[kCmdDeleteArray]->setEnabled(false);
    menu = arrays().BuildContextMenu();
    texts.clear();
    // Skips visible separators and takes every other action, hidden ones included. The two texts
    // expected below therefore mean that the disabled commands are not in the menu at all, rather
    // than just hidden.
    for (QAction* action : menu->actions())
        if (!action->isVisible() || !action->isSeparator()) texts.push_back(action->text());
    EXPECT_EQ(texts, (std::vector<QString>{"&Delete", "Re&name"}));
    EXPECT_FALSE(menu->actions()[0]->isEnabled()) << "Delete stays, greyed like the frame's command";

    QSignalSpy renamed(actions[kCmdRename].get(), &QAction::triggered);
    // Index 1 is Rename only if no separator is left between it and Delete, so this line also
    // depends on the separators having gone with their groups.
    menu->actions()[1]->trigger();
    EXPECT_EQ(renamed.count(), 1) << "the frame's command runs";
}

TEST_F(ContextMenu, OnlyArraysOfTheArrayTabOfferOne) {
    // Each press first moves the selection to its row, and the menu is then made for that row. The
    // last text list therefore belongs to the single disk.
    RightClick(arrays(), arrays().topLevelItem(2));  // RAID 0
    RightClick(arrays(), arrays().topLevelItem(3));  // JBOD
    RightClick(arrays(), arrays().topLevelItem(4));  // disk: its transfer mode only
    ASSERT_EQ(shownMenus.size(), 3u);
    EXPECT_EQ(shownMenus.back(), (std::vector<QString>{"&Set transfer mode..."}));
    EXPECT_EQ(arrays().SelectedNode()->entry->id, adapter.single) << "the right button moved the selection";

    tabs->setCurrentIndex(DeviceTabs::kControllerTab);
    controllers().setCurrentItem(controllers().topLevelItem(0));
    RightClick(controllers(), controllers().topLevelItem(0));
    EXPECT_EQ(shownMenus.size(), 3u) << "the controller tab shows none";
}

TEST_F(ContextMenu, RightButtonDoesNotSelectWhenNothingIsSelected) {
    // Without a selection the right button has nothing to move: the press neither selects the row
    // under it nor opens a menu.
    arrays().clearSelection();
    ASSERT_EQ(arrays().SelectedNode(), nullptr);
    RightClick(arrays(), arrays().topLevelItem(2));
    EXPECT_EQ(arrays().SelectedNode(), nullptr);
    EXPECT_TRUE(shownMenus.empty());
    EXPECT_EQ(tabs->focusWidget(), &arrays()) << "the tree takes the focus all the same";
}

TEST_F(DeviceTrees, RefreshNodeRedescribesOneNodeAndKeepsItsLabel) {
    arrays().setCurrentItem(arrays().topLevelItem(2));
    QTreeWidgetItem* raid0 = arrays().topLevelItem(2);
    // Name and state are both changed, to tell apart what is described anew: picture and lines
    // follow the record, while the label keeps the old name until a refill.
    SetFieldText(fake.Status(adapter.raid0).arrayName, "Renamed");
    fake.Status(adapter.raid0).state = DeviceState_Disabled;
    QSignalSpy changed(tabs.get(), &DeviceTabs::selectionChanged);
    EXPECT_TRUE(tabs->RefreshNode(adapter.raid0));
    EXPECT_EQ(arrays().topLevelItem(2), raid0) << "same item, no refill";
    EXPECT_EQ(Label(raid0), "Fast (RAID 0)");
    EXPECT_EQ(IconOf(raid0), IconClass::Raid0Disabled);
    EXPECT_EQ(static_cast<DeviceTreeItem*>(raid0)->node().lines->ValueOf("Status"), "Disabled");
    EXPECT_EQ(static_cast<DeviceTreeItem*>(raid0)->node().lines->ValueOf("Name"), "Renamed");
    // The refreshed node is the selected one, so its new lines have to be reported to whoever
    // shows them, although the selection itself has not moved.
    EXPECT_EQ(changed.count(), 1);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(arrays().updatesEnabled());
    // An id that no item has gives false.
    EXPECT_FALSE(tabs->RefreshNode(999999));
}

TEST_F(DeviceTrees, ChangingTabsReportsTheShownTreesSelection) {
    tabs->show();
    QSignalSpy changed(tabs.get(), &DeviceTabs::selectionChanged);
    tabs->SwitchToOtherTab();
    EXPECT_EQ(tabs->currentIndex(), DeviceTabs::kControllerTab);
    EXPECT_EQ(changed.count(), 1);
    // Without an argument SelectedNode answers for the shown tree; with a TreeKind it answers for
    // that tree, shown or not. That is how the array selection can be read from the controller
    // tab.
    EXPECT_EQ(tabs->SelectedNode(), nullptr);
    ASSERT_NE(tabs->SelectedNode(TreeKind::Array), nullptr) << "the array selection stays for the commands";
    tabs->SwitchToOtherTab();
    EXPECT_EQ(tabs->SelectedNode()->entry->id, adapter.mirror);
}

}  // namespace
