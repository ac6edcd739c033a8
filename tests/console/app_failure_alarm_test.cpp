// The console's part of a failure: the monitor thread's events reach the
// frame, the critical pop-up brings a hidden frame up, the beeper sounds
// every second until OK, the rebuild request goes to the main view, and a
// flood of events leaves one pop-up after another, never nested.
#include <gtest/gtest.h>

#include <QThread>
#include <QWidget>

#include <algorithm>

#include <atomic>
#include <poll.h>

#include "app/alarm.h"
#include "app/frame_failure_monitor.h"
#include "app/main_frame.h"
#include "app_test_support.h"
#include "fake_driver.h"
#include "frame_fixture.h"
#include "start_request_spy.h"
#include "views/device_tabs.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using arvenza::testing::ArrayStatus;
using arvenza::testing::DiskStatus;

// The alarm takes ownership of the beeper through a unique_ptr, so the count lives outside it,
// where the test can still read it. Each call also checks the tone, so a wrong pitch or length
// fails whichever test sounds it.
struct CountingBeeper : Beeper {
    explicit CountingBeeper(std::atomic<int>& beeps) : beeps_(beeps) {}
    void Beep(int hz, int ms) override {
        EXPECT_EQ(hz, kAlarmToneHz);
        EXPECT_EQ(ms, kAlarmToneMs);
        ++beeps_;
    }
    std::atomic<int>& beeps_;
};

// A critical pop-up stays open (its own event loop runs, as a modal box's)
// until `closeWhen` holds.
class PopupUser final : public UserInteraction {
public:
    // Depth goes up before the inner loop and down after it. If an event handled by that loop
    // opened a second prompt, this method would be entered again and maxDepth would reach 2.
    PromptAnswer Ask(const Prompt& prompt) override {
        prompts.push_back(prompt);
        ++depth;
        maxDepth = std::max(maxDepth, depth);
        // The ten-second limit ends the pop-up even if the condition never holds, so a test fails
        // at its checks instead of hanging. Other captions, or an unset closeWhen, are answered at
        // once.
        if (prompt.caption == "Critical error" && closeWhen) ProcessEventsUntil(closeWhen, 10000);
        --depth;
        if (prompt.buttons != PromptButtons::YesNo) return PromptAnswer::Ok;
        return yes ? PromptAnswer::Yes : PromptAnswer::No;
    }
    bool yes = false;
    std::vector<Prompt> prompts;
    std::function<bool()> closeWhen;
    int depth = 0;
    int maxDepth = 0;
};

// The stop event is polled as a file descriptor. The result is true once it is readable; a timeout
// (0) and a poll error (-1) both give false.
bool WaitForStop(DriverStopEvent stop) {
    pollfd p{};
    p.fd = static_cast<int>(stop);
    p.events = POLLIN;
    return ::poll(&p, 1, 10000) > 0;
}

class FailureAlarmTest : public apptest::FrameFixture<PopupUser> {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        mirror = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", 1000,
                                      DeviceState_NeedsRebuild));
        // The last three arguments, 0, 1, 0, are zero-based, and the message shows them from one:
        // Controller1-Channel2-Device1.
        failed = fake.Add(DiskStatus("A", 1000, DeviceState_Disabled, 0, 1, 0), mirror);
        survivor = fake.Add(DiskStatus("B", 1000, DeviceState_Normal, 0, 1, 1), mirror);
        const DeviceId spare = fake.Add(DiskStatus("S", 1000, DeviceState_Normal, 0, 0, 1), mirror, true);
        fake.Status(spare).spare = 1;
    }
    // The driver reports `count` failures of the member at once, then waits.
    void ReportFailures(int count) {
        fake.waitForFailure = [this, count](DriverHandle, FailureEvent* e, DriverStopEvent stop) -> int32_t {
            // The first call falls through and reports a failure. Later calls block here until the
            // monitor is told to stop, so no further failure comes from this side.
            if (waits++ > 0) return WaitForStop(stop) ? 0 : 1;
            e->eventCode = FailureEvent_DiskFailed;
            e->disk = failed;
            // The first event is returned by this call, so one fewer is left for raiseError: of
            // 300, 299 remain.
            raised = count - 1;
            return 1;
        };
        fake.raiseError = [this](FailureEvent* e) -> int32_t {
            // The check uses the value before the decrement, so a remainder of 299 yields exactly
            // 299 events. Further calls push it below zero and still report nothing.
            if (raised-- <= 0) return 0;
            e->eventCode = FailureEvent_DiskFailed;
            e->disk = failed;
            return 1;
        };
    }
    MainFrame& Build() {
        EXPECT_TRUE(MakeFrame());
        // Events are handled only once the loop runs; log and beeper are in by then.
        RecordLogAndStarts();
        frame->failureMonitor()->alarm().SetBeeper(std::make_unique<CountingBeeper>(beeps));
        return *frame;
    }

    // Atomic because the driver hooks run on the monitor thread while the test reads the counters
    // on its own.
    std::atomic<int> beeps{0};
    std::atomic<int> waits{0};
    std::atomic<int> raised{0};
    DeviceId mirror{}, failed{}, survivor{};
};

TEST_F(FailureAlarmTest, HiddenConsoleComesUpAndBeepsEverySecondUntilOk) {
    ReportFailures(1);
    bool visibleWithPopup = false;
    // This runs while the pop-up is open, so it records the frame's visibility at that moment. Two
    // beeps are required, which shows that the tone repeats.
    user.closeWhen = [&] {
        visibleWithPopup = frame->isVisible();
        return beeps >= 2;
    };
    MainFrame& f = Build();
    ASSERT_FALSE(f.isVisible());  // as if started in the tray
    ASSERT_TRUE(ProcessEventsUntil([&] { return !user.prompts.empty(); }, 10000));
    // The prompt is recorded on entry, before it is answered, so the end of the pop-up needs its
    // own wait before silence can be checked.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !f.failureMonitor()->popupOpen(); }, 10000));

    EXPECT_EQ(user.prompts[0].caption, "Critical error");
    EXPECT_EQ(user.prompts[0].icon, PromptIcon::Error);
    EXPECT_NE(user.prompts[0].text.find("Description: Disk at Controller1-Channel2-Device1 failed"),
              std::string::npos);
    EXPECT_TRUE(visibleWithPopup);
    EXPECT_GE(beeps.load(), 2);
    EXPECT_FALSE(f.failureMonitor()->alarm().beeping());  // OK silenced it
    const int afterOk = beeps;
    // The condition never holds, so this spends the full 1300 ms, longer than the one-second beat;
    // a beeper still running would add to the count.
    ProcessEventsUntil([] { return false; }, 1300);
    EXPECT_EQ(beeps.load(), afterOk);

    ASSERT_FALSE(log.entries().empty());
    EXPECT_EQ(log.entries()[0], std::make_pair(LogEntryKind::Error,
                                               std::string("Disk at Controller1-Channel2-Device1 failed")));
    ASSERT_EQ(spy.starts.size(), 1u);
    // The request carries the mirror's id, not that of the failed disk.
    EXPECT_EQ(spy.starts[0], std::make_pair(uintptr_t(2), mirror));
}

TEST_F(FailureAlarmTest, AFloodOfEventsIsLoggedOnceEachWithOnePopupAtATime) {
    constexpr int kEvents = 300;
    ReportFailures(kEvents);
    MainFrame& f = Build();
    ASSERT_TRUE(ProcessEventsUntil([&] { return log.entries().size() >= size_t(kEvents) &&
                                                  user.prompts.size() >= size_t(kEvents); },
                                   20000));
    // The last prompt is counted while its pop-up is still open; the alarm can be checked only
    // after it has closed.
    ProcessEventsUntil([&] { return !f.failureMonitor()->popupOpen(); }, 5000);
    size_t errors = 0;
    // Only error entries are added up, so log lines of another kind do not disturb the total.
    for (const auto& [kind, text] : log.entries()) errors += kind == LogEntryKind::Error;
    EXPECT_EQ(errors, size_t(kEvents));
    EXPECT_EQ(user.prompts.size(), size_t(kEvents));
    EXPECT_EQ(user.maxDepth, 1);
    EXPECT_FALSE(f.failureMonitor()->alarm().beeping());
}

TEST_F(FailureAlarmTest, RecordsStillQueuedWhenTheFrameGoesAreReleased) {
    fake.waitForFailure = [this](DriverHandle, FailureEvent* e, DriverStopEvent stop) -> int32_t {
        if (waits++ > 0) return WaitForStop(stop) ? 0 : 1;
        e->eventCode = FailureEvent_DiskFailed;
        e->disk = failed;
        e->extraData = 41;
        return 1;
    };
    fake.raiseError = [this](FailureEvent* e) -> int32_t {
        // The first call hands out record 42 and the second returns 0, leaving raised at 2. The
        // test waits for that value, which shows that the driver was asked again after both
        // records were given out.
        if (raised++ > 0) return 0;
        e->eventCode = FailureEvent_DiskFailed;
        e->disk = failed;
        e->extraData = 42;
        return 1;
    };
    Build();
    // Both records are posted before the loop runs; none is handled.
    const QDeadlineTimer deadline(10000);
    while (raised < 2 && !deadline.hasExpired()) QThread::msleep(5);
    // No events are processed before this, so the frame is destroyed with both records still
    // queued.
    frame.reset();
    auto released = fake.ReleasedTokens();
    // Sorted because the order of release is not part of the check.
    std::sort(released.begin(), released.end());
    EXPECT_EQ(released, (std::vector<uint32_t>{41, 42}));
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(FailureAlarmTest, PluggedMemberOfAMirrorNeedingARebuildAsksFirst) {
    for (bool yes : {false, true}) {
        SCOPED_TRACE(yes ? "Yes" : "No");
        user.yes = yes;
        // The user and the spy outlive the frame of the first round, so their records must be
        // emptied before the second.
        user.prompts.clear();
        spy.starts.clear();
        MainFrame& f = Build();
        FailureEvent record{};
        record.eventCode = FailureEvent_DiskPlugged;
        record.disk = survivor;
        record.plugNotice = PLUG_NOTICE_PLUGGED;
        // The record goes straight to the handler, without passing through the driver hooks.
        f.failureMonitor()->handler().Handle(record);
        ASSERT_TRUE(ProcessEventsUntil([&] { return !user.prompts.empty(); }));
        EXPECT_EQ(user.prompts[0].caption, "Warning");
        EXPECT_EQ(user.prompts[0].buttons, PromptButtons::YesNo);
        // The request is posted: wait for it on a loaded machine, then a
        // moment more for any second one.
        if (yes) ProcessEventsUntil([&] { return !spy.starts.empty(); });
        ProcessEventsUntil([] { return false; }, 100);
        using Starts = std::vector<std::pair<uintptr_t, DeviceId>>;
        const Starts expected = yes ? Starts{{2, mirror}} : Starts{};
        EXPECT_EQ(spy.starts, expected);
        // A plugged disk raises a question but no alarm, whichever answer is given.
        EXPECT_EQ(beeps.load(), 0);
        frame.reset();
    }
}

}  // namespace
}  // namespace arvenza::console
