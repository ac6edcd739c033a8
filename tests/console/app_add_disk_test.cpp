// The add-disk dialogs in the console: a free disk plugged in opens the
// array choice, WM_OFFER_ADD_DISK opens the disk choice, and an addition
// that leaves the mirror to rebuild sends the rebuild to the main view.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QTimer>

#include "app/add_disk_commands.h"
#include "app/frame_failure_monitor.h"
#include "app_test_support.h"
#include "controls/full_row_list_ctrl.h"
#include "dialogs/add_disk_dialog.h"
#include "dialogs/select_array_dialog.h"
#include "fake_driver.h"
#include "frame_fixture.h"
#include "start_request_spy.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::ScriptedInteraction;
using arvenza::testing::ArrayStatus;
using arvenza::testing::DiskStatus;

// Runs the add-disk dialogs in a real main frame on top of a fake driver. SetUp builds a critical
// mirror with one working and one disabled member plus one free disk, and scripts the driver's add
// call to leave the mirror needing a rebuild. A test arms WhenOpen first and only then triggers
// the dialog, since its first checks come right after the trigger and rely on the dialog having
// been answered by then. The rebuild request is read from the spy's list of starts.
class AddDiskConsoleTest : public apptest::FrameFixture<ScriptedInteraction> {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        mirror = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", 4000, DeviceState_Critical));
        fake.Add(DiskStatus("A", 4000, DeviceState_Normal, 0, 0, 0), mirror);
        fake.Add(DiskStatus("B", 4000, DeviceState_Disabled, 0, 0, 1), mirror);
        disk = fake.Add(DiskStatus("NEW", 4000, DeviceState_Normal, 0, 1, 0));
        // The fake holds a disk's parent in its device record and again in its status, so both
        // must change together. NeedsRebuild, not Normal, is the state that leaves the console a
        // rebuild to start.
        fake.addMirrorDisk = [this](DeviceId m, DeviceId d) -> int32_t {
            fake.devices_.at(d).parent = m;
            fake.Status(d).parent = m;
            fake.Status(m).state = DeviceState_NeedsRebuild;
            return 1;
        };
        ASSERT_TRUE(MakeFrame());
        RecordLogAndStarts();
        InstallAddDiskCommands(*frame);
    }
    // Once the dialog of type D is up: `act` on it.
    template <typename D>
    void WhenOpen(std::function<void(D&)> act) {
        auto* timer = new QTimer(frame.get());
        timer->setInterval(20);
        // Timer and action are captured by value because WhenOpen has returned long before the
        // first tick.
        QObject::connect(timer, &QTimer::timeout, timer, [timer, act] {
            if (auto* dialog = qobject_cast<D*>(QApplication::activeModalWidget())) {
                // Stopped before acting, so a tick during the action cannot run it a second time.
                timer->stop();
                act(*dialog);
                // Deletion is deferred because this lambda still runs inside the timer's own
                // signal.
                timer->deleteLater();
            }
        });
        timer->start();
    }

    DeviceId mirror{}, disk{};
};

TEST_F(AddDiskConsoleTest, PluggedFreeDiskIsOfferedToTheCriticalMirror) {
    bool shown = false;
    WhenOpen<SelectArrayDialog>([&](SelectArrayDialog& dialog) {
        // One row means that only the critical mirror is offered. The flag also stays false if the
        // dialog never opens.
        shown = dialog.windowTitle() == "Add physical disk to an array" && dialog.list().RowCount() == 1;
        dialog.list().SelectRow(0);
        dialog.accept();
    });
    FailureEvent record{};
    record.eventCode = FailureEvent_DiskPlugged;
    record.disk = disk;
    record.plugNotice = PLUG_NOTICE_PLUGGED;
    frame->failureMonitor()->handler().Handle(record);

    EXPECT_TRUE(shown);
    ASSERT_FALSE(user.prompts.empty());
    EXPECT_EQ(user.prompts.back().text, "Changing Mirror Disk Succeeded!");
    // The start may arrive after the handler has returned, so events are pumped until it does.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !spy.starts.empty(); }));
    EXPECT_EQ(spy.starts[0], std::make_pair(uintptr_t(2), mirror));
    EXPECT_TRUE(frame->isVisible());
}

TEST_F(AddDiskConsoleTest, OfferFromTheMainViewOpensTheDiskChoice) {
    QString prompt, detail;
    WhenOpen<AddDiskDialog>([&](AddDiskDialog& dialog) {
        prompt = dialog.prompt().text();
        dialog.list().setFocus();
        dialog.list().SelectRow(0);
        detail = dialog.detail().text();
        dialog.accept();
    });
    SendWindowMessage(frame->mainView(), kOfferAddDisk, 0, DeviceIdParam(mirror));
    EXPECT_EQ(prompt, "Please select a physical &disk to add to Data");
    EXPECT_TRUE(detail.startsWith("Capacity ")) << detail.toStdString();
    ASSERT_TRUE(ProcessEventsUntil([&] { return !spy.starts.empty(); }));
    EXPECT_EQ(spy.starts[0], std::make_pair(uintptr_t(2), mirror));
}

}  // namespace
}  // namespace arvenza::console
