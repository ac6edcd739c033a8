// The Set Transfer Mode dialog as a window: the marks it opens with, a
// click on another family, and OK without a mode.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/full_row_list_ctrl.h"
#include "controls/icon_button.h"
#include "dialog_recorders.h"
#include "app/command_availability.h"
#include "common/command_ids.h"
#include "app_test_support.h"
#include "dialogs/transfer_mode_dialog.h"
#include "fake_driver.h"

namespace arvenza::console {
namespace {

// The tests read a list's row states as plain numbers, where 2 is the marked row, 1 an unmarked
// one and 3 a mode above the disk's maximum. The first opens the dialog on a disk with a known
// mode, clicks another family and presses OK, following how the family list refills the mode list.
// The second needs no window: it computes the command availability for several selections and
// compares whether the command is offered.
QList<int> Marks(const FullRowListCtrl* list) {
    QList<int> marks;
    for (int row = 0; row < list->RowCount(); ++row) marks << list->RowState(row);
    return marks;
}

TEST(TransferModeDialogTest, OpensWithTheDisksModeAndAsksForASubmodeAfterAFamilyClick) {
    arvenza::testing::FakeDriver fake;
    DeviceStatus status = arvenza::testing::DiskStatus("D", 4096);
    status.transferClass = TransferClass_UltraDma;
    status.transferMode = 2;
    status.maxUltraDmaMode = 4;
    status.maxMwDmaMode = 2;
    const DeviceId disk = fake.Add(status);
    arvenza::testing::dialogs::RecordingUser user;
    arvenza::testing::dialogs::RecordingHooks hooks;
    TransferModeDialog dialog(fake.driver(), disk, status, user, hooks);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Set Transfer Mode");
    EXPECT_EQ(Marks(dialog.familyList()), (QList<int>{1, 1, 2}));
    // Mode 2 is in use and 4 is the highest, so row 2 is marked, rows 0 to 4 can be chosen and row
    // 5 has state 3.
    EXPECT_EQ(Marks(dialog.modeList()), (QList<int>{1, 1, 2, 1, 1, 3}));
    EXPECT_EQ(dialog.modeList()->RowText(5), "UDMA MODE 5    (100 MBytes/second)");
    EXPECT_EQ(dialog.familyText()->text(), "Ultra DMA");

    FullRowListCtrl* families = dialog.familyList();
    QTest::mouseClick(families->viewport(), Qt::LeftButton, {},
                      families->visualItemRect(families->topLevelItem(1)).center());
    EXPECT_EQ(Marks(dialog.familyList()), (QList<int>{1, 2, 1}));
    // Three rows for modes 0 to 2, none marked: the mode of the old family is not carried over,
    // which is why OK asks for a submode.
    EXPECT_EQ(Marks(dialog.modeList()), (QList<int>{1, 1, 1}));
    EXPECT_EQ(dialog.familyText()->text(), "MW DMA");
    dialog.okButton()->click();
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0].text, "Please set submode!");
    EXPECT_TRUE(dialog.isVisible());
    // No restart is offered, as OK stopped at the prompt.
    EXPECT_TRUE(hooks.restartOffers.empty());
}

TEST(TransferModeDialogTest, TheCommandIsOfferedForASelectedHardDiskOnly) {
    arvenza::testing::FakeDriver fake;
    const DeviceId mirror =
        fake.Add(arvenza::testing::ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", 4096));
    const DeviceId member = fake.Add(arvenza::testing::DiskStatus("M", 4096), mirror);
    const DeviceId single = fake.Add(arvenza::testing::DiskStatus("S", 4096));
    DeviceStatus tape = arvenza::testing::DiskStatus("T", 0);
    tape.type = DeviceKind_Tape;
    const DeviceId tapeId = fake.Add(tape);
    const DeviceId unreadable = fake.Add(arvenza::testing::DiskStatus("U", 4096));
    // The device stays in the fake and can be selected, but its status cannot be read, so its kind
    // stays unknown to the command.
    fake.FailStatusOf(unreadable);
    apptest::ControlledTasks tasks;
    struct Case {
        const char* name;
        std::optional<DeviceId> selected;
        bool offered;
    };
    const Case cases[] = {{"mirror", mirror, false}, {"member disk", member, true}, {"single disk", single, true},
                          {"tape", tapeId, false},   {"unreadable", unreadable, false}, {"nothing", std::nullopt, false}};
    for (const Case& c : cases) {
        // Stays empty for the "nothing" case, which stands for a tree without a selection.
        std::optional<DeviceEntry> entry;
        if (c.selected) entry = fake.devices_.at(*c.selected).entry;
        const auto a = ComputeCommandAvailability(fake.driver(), entry, tasks);
        EXPECT_EQ(AvailabilityOf(a, kCmdTransferMode), c.offered) << c.name;
    }
}

}  // namespace
}  // namespace arvenza::console
