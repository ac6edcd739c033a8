// A main frame over the fake driver, shared by the frame, add-disk and
// failure-alarm tests. The notification area is there, the running tasks are
// the test's own, and the adapter has one controller of one channel, so the
// controller tree has nothing to report. A test adds its devices, then makes
// the frame; `User` answers the frame's questions.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>

#include "../tasks/task_test_support.h"
#include "app/availability_store.h"
#include "app/frame_failure_monitor.h"
#include "app/main_frame.h"
#include "app/session_inhibitor.h"
#include "app/tray_icon.h"
#include "app_test_support.h"
#include "fake_driver.h"
#include "start_request_spy.h"

namespace arvenza::console::apptest {

template <typename User>
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        TrayIcon::SetTrayAvailableForTesting(true);
        AvailabilityStore::Instance().SetRunningTasks(&tasks);
        ControllerInfo info{};
        info.channelCount = 1;
        fake.AddController(info);
    }
    void TearDown() override {
        frame.reset();
        AvailabilityStore::Instance().SetRunningTasks(nullptr);
        TrayIcon::SetTrayAvailableForTesting(std::nullopt);
    }
    // The frame over what the test has added; false when it cannot be made.
    [[nodiscard]] bool MakeFrame() {
        frame = std::make_unique<MainFrame>(fake.driver(), user, shell, inhibitor);
        return frame->Create();
    }
    // The frame's event log goes to `log`, and its main view's rebuild
    // requests to `spy` instead of starting a task.
    void RecordLogAndStarts() {
        frame->failureMonitor()->SetEventLog(log);
        frame->mainView()->installEventFilter(&spy);
    }

    arvenza::testing::FakeDriver fake;
    User user;
    RecordingShell shell;
    RecordingInhibitor inhibitor;
    ControlledTasks tasks;
    arvenza::testing::RecordingLog log;
    StartRequestSpy spy;
    std::unique_ptr<MainFrame> frame;
};

}  // namespace arvenza::console::apptest
