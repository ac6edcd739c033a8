// The Edit Spare Disk wizard on the fake driver: the page order, the row
// that Finish adds, and Finish with nothing to add.
#include <QAbstractButton>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <gtest/gtest.h>

#include "controls/full_row_list_ctrl.h"
#include "dialog_recorders.h"
#include "dialogs/spare_wizard.h"
#include "fake_driver.h"

namespace arvenza::console {
namespace {

using arvenza::testing::ArrayStatus;
using arvenza::testing::DiskStatus;
using arvenza::testing::FakeDriver;

// A wizard for one mirror runs over a fake driver whose add-spare call is replaced by a recorder.
// The fixture builds the devices first, then the driver from the changed function table, then the
// wizard, and shows it. The tests press its buttons and compare the current page, the marks in the
// list, the recorded disks, and the prompts and restart offers kept by the recording helpers.
constexpr uint32_t kSectors = 1000u * 2048;

// Global because the driver table holds plain function pointers, and a lambda that captures
// nothing has no other place to write to. The fixture clears it, so a test sees its own calls
// only.
std::vector<DeviceId> g_added;  // disks DiskArray_AddSpareDisk was called with

struct WizardFixture {
    FakeDriver fake;
    DeviceId mirror;
    std::vector<DeviceId> freeDisks;
    std::unique_ptr<Driver> driver;
    arvenza::testing::dialogs::RecordingUser user;
    arvenza::testing::dialogs::RecordingLog log;
    arvenza::testing::dialogs::RecordingHooks hooks;
    // Declared last and so destroyed first, before the driver and the recorders it was given.
    std::unique_ptr<SpareWizard> wizard;

    WizardFixture(int freeCount, bool withSpare) {
        DeviceStatus m = ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", kSectors);
        // Only the flag in the mirror's status is set; no spare disk is added to the fake.
        m.spare = withSpare;
        mirror = fake.Add(m);
        fake.Add(DiskStatus("A", kSectors, DeviceState_Normal, 0, 0, 0), mirror);
        fake.Add(DiskStatus("B", kSectors, DeviceState_Normal, 0, 1, 0), mirror);
        for (int i = 0; i < freeCount; ++i)
            freeDisks.push_back(fake.Add(DiskStatus("Free", kSectors, DeviceState_Normal, 1, 0, uint32_t(i))));
        DriverFunctions table = fake.driver().functions();
        table.DiskArray_AddSpareDisk = [](DeviceId, DeviceId disk) -> int32_t {
            g_added.push_back(disk);
            // The wizard takes 1 as success: it closes and offers a restart. The fake's own
            // devices stay as they were.
            return 1;
        };
        std::string error;
        driver = Driver::FromTable(table, error);
        g_added.clear();
        // The callback below keeps a copy of this entry, so it can still be called after the
        // constructor has returned.
        const DeviceEntry entry{mirror, DeviceKind_Raid1, 0};
        wizard = std::make_unique<SpareWizard>(
            SpareWizardContext{*driver, [entry] { return std::optional(entry); }, user, log, hooks});
        // Needed for the tests' isVisible() checks, which are false for any child of a window that
        // is not shown.
        wizard->show();
    }
    QAbstractButton* Button(QWizard::WizardButton which) const { return wizard->button(which); }
};

TEST(SpareWizard, TheMarkFollowsTheSelectionAndFinishAddsTheMarkedRow) {
    WizardFixture f(3, false);
    EXPECT_EQ(f.wizard->windowTitle(), "Edit Spare Disk");
    EXPECT_TRUE(f.wizard->firstPage()->addButton()->isChecked());
    EXPECT_FALSE(f.wizard->firstPage()->removeButton()->isEnabled());
    f.wizard->next();
    ASSERT_EQ(f.wizard->currentPage(), f.wizard->addPage());
    FullRowListCtrl* list = f.wizard->addPage()->list();
    ASSERT_EQ(list->RowCount(), 3);
    // Disks of one model are told apart by their capacity and location.
    EXPECT_EQ(list->topLevelItem(1)->text(0), "Free   0.98 GB   2:1:2");
    EXPECT_EQ(list->SelectedRow(), 0);
    EXPECT_EQ(list->RowState(0), 2) << "the selected row starts ticked";

    const QRect second = list->visualItemRect(list->topLevelItem(1));
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the list itself.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, second.center());
    EXPECT_EQ(list->RowState(1), 2);
    EXPECT_EQ(list->RowState(0), 1);
    // 1000 * 2048 sectors of 512 bytes are 1000 MB, and 1000 / 1024 gives 0.98 GB. The disk was
    // added at 1, 0, 1, and the text counts from one: 2, 1, 2.
    EXPECT_EQ(f.wizard->addPage()->infoLine()->text().toStdString(),
              "Capacity 0.98 GB       Location : Controller 2, Channel 1, Device 2");
    list->setFocus();
    // From row 1 to row 2: the states go from 1, 2, 1 to 1, 1, 2, where 2 is the marked row.
    QTest::keyClick(list, Qt::Key_Down);
    ASSERT_EQ(list->SelectedRow(), 2);
    EXPECT_EQ(list->RowState(2), 2) << "the keyboard moves the mark too";
    EXPECT_EQ(list->RowState(1), 1);

    f.Button(QWizard::FinishButton)->click();
    EXPECT_EQ(g_added, std::vector<DeviceId>{f.freeDisks[2]});
    EXPECT_FALSE(f.wizard->isVisible());
    EXPECT_EQ(f.hooks.restartOffers.size(), 1u);
}

TEST(SpareWizard, FinishWithNoCandidateStaysOnTheAddPage) {
    WizardFixture f(0, false);
    f.wizard->next();
    ASSERT_EQ(f.wizard->currentPage(), f.wizard->addPage());
    EXPECT_EQ(f.wizard->addPage()->list()->RowCount(), 0);
    // With an empty list there is no row to mark, so Finish asks for a disk, makes no driver call
    // and leaves the wizard open.
    f.Button(QWizard::FinishButton)->click();
    ASSERT_EQ(f.user.prompts.size(), 1u);
    EXPECT_EQ(f.user.prompts[0].text, "Please select a Spare disk.");
    EXPECT_EQ(f.wizard->currentPage(), f.wizard->addPage());
    EXPECT_TRUE(f.wizard->isVisible());
    EXPECT_TRUE(g_added.empty());
}

TEST(SpareWizard, BackFromTheRemovePageLeadsToTheFirstPageAndOnToAdd) {
    WizardFixture f(1, true);
    EXPECT_TRUE(f.wizard->firstPage()->removeButton()->isChecked());
    EXPECT_FALSE(f.Button(QWizard::BackButton)->isVisible());
    f.wizard->next();
    ASSERT_EQ(f.wizard->currentPage(), f.wizard->removePage());
    EXPECT_TRUE(f.Button(QWizard::BackButton)->isVisible());
    EXPECT_EQ(f.Button(QWizard::BackButton)->text(), "<<&Back");
    f.wizard->back();
    ASSERT_EQ(f.wizard->currentPage(), f.wizard->firstPage());
    // The first page of a mirror with a spare offers only removal; a user
    // who picks "Add Spare" anyway (enabled by a test here) reaches the add page.
    f.wizard->firstPage()->addButton()->setEnabled(true);
    // Checking one radio button clears the other of the pair, and next() then leads to the add
    // page instead of the remove page.
    f.wizard->firstPage()->addButton()->setChecked(true);
    f.wizard->next();
    EXPECT_EQ(f.wizard->currentPage(), f.wizard->addPage());
}

}  // namespace
}  // namespace arvenza::console
