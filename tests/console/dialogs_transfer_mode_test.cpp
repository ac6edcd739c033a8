// The Set Transfer Mode dialog as a window: the marks it opens with, a
// click on another family, and OK without a mode.
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/full_row_list_ctrl.h"
#include "controls/icon_button.h"
#include "dialog_recorders.h"
#include "dialogs/transfer_mode_dialog.h"
#include "fake_driver.h"

namespace arvenza::console {
namespace {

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
    EXPECT_EQ(Marks(dialog.modeList()), (QList<int>{1, 1, 2, 1, 1, 3}));
    EXPECT_EQ(dialog.modeList()->RowText(5), "UDMA MODE 5    (100 MBytes/second)");
    EXPECT_EQ(dialog.familyText()->text(), "Ultra DMA");

    FullRowListCtrl* families = dialog.familyList();
    QTest::mouseClick(families->viewport(), Qt::LeftButton, {},
                      families->visualItemRect(families->topLevelItem(1)).center());
    EXPECT_EQ(Marks(dialog.familyList()), (QList<int>{1, 2, 1}));
    EXPECT_EQ(Marks(dialog.modeList()), (QList<int>{1, 1, 1}));
    EXPECT_EQ(dialog.familyText()->text(), "MW DMA");
    dialog.okButton()->click();
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0].text, "Please set submode!");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(hooks.restartOffers.empty());
}

}  // namespace
}  // namespace arvenza::console
