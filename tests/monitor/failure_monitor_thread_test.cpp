// The monitor thread over the fake driver: what reaches the poster, which
// records are released, and how Stop ends a thread whether or not the
// driver's wait gives up.
#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>

#include "../tasks/task_test_support.h"
#include "fake_driver.h"
#include "monitor/failure_monitor.h"
#include "monitor_test_support.h"

namespace arvenza::testing {
namespace {

using namespace std::chrono_literals;

constexpr DriverHandle kMonitor = 42;

// Blocks until the stop descriptor is readable (or the test's bound).
bool WaitForStop(DriverStopEvent stop) {
    pollfd p{};
    p.fd = static_cast<int>(stop);
    p.events = POLLIN;
    return ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kWaitBound).count())) > 0;
}

struct PostedRecords {
    void Post(const FailureEvent& e) {
        std::lock_guard lock(mutex);
        records.push_back(e);
        changed.notify_all();
    }
    bool WaitFor(size_t n) {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, kWaitBound, [&] { return records.size() >= n; });
    }
    std::vector<FailureEvent> Take() {
        std::lock_guard lock(mutex);
        return records;
    }
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<FailureEvent> records;
};

class FailureMonitorThreadTest : public ::testing::Test {
protected:
    void SetUp() override { fake.openMonitorResult = kMonitor; }
    FakeDriver fake;
    RecordingLog log;
    PostedRecords posted;
};

TEST_F(FailureMonitorThreadTest, UnavailableMonitorStartsNothing) {
    fake.openMonitorResult = DRIVER_HANDLE_NONE;
    FailureMonitor monitor(fake.driver(), log);
    EXPECT_EQ(monitor.Start([&](const FailureEvent& e) { posted.Post(e); }), MonitorStartResult::Unavailable);
    EXPECT_FALSE(monitor.Running());
    EXPECT_EQ(monitor.Stop(), MonitorStopResult::NotRunning);
}

TEST_F(FailureMonitorThreadTest, PostsTheWaitsEventAndTheRaisedSeriesThenEndsOnStop) {
    std::atomic<int> waits{0};
    fake.waitForFailure = [&](DriverHandle h, FailureEvent* e, DriverStopEvent stop) -> int32_t {
        EXPECT_EQ(h, kMonitor);
        if (waits++ == 0) {
            *e = EventRecord(FailureEvent_DiskFailed, 101, 0, 1);
            return 1;
        }
        return WaitForStop(stop) ? 0 : 1;
    };
    // Two more events, then a record without a disk that still carries a
    // token: it ends the series and its token goes back to the library.
    std::atomic<int> raised{0};
    fake.raiseError = [&](FailureEvent* e) -> int32_t {
        const int n = raised++;
        if (n < 2) {
            *e = EventRecord(FailureEvent_DiskPlugged, 102 + n, PLUG_NOTICE_PLUGGED, 2 + n);
            return 1;
        }
        *e = EventRecord(FailureEvent_None, DEVICE_ID_NONE, 0, 9);
        return 1;
    };
    FailureMonitor monitor(fake.driver(), log);
    ASSERT_EQ(monitor.Start([&](const FailureEvent& e) { posted.Post(e); }), MonitorStartResult::Started);
    ASSERT_TRUE(posted.WaitFor(3));
    EXPECT_EQ(monitor.Stop(), MonitorStopResult::Ended);

    const auto records = posted.Take();
    ASSERT_EQ(records.size(), 3u);
    EXPECT_EQ(records[0].disk, 101u);
    EXPECT_EQ(records[1].disk, 102u);
    EXPECT_EQ(records[2].disk, 103u);
    // Handed-over tokens belong to the receiver; only the stray one came back.
    EXPECT_EQ(records[2].extraData, 3u);
    EXPECT_EQ(fake.ReleasedTokens(), std::vector<uint32_t>{9});
    EXPECT_TRUE(log.entries().empty());
}

TEST_F(FailureMonitorThreadTest, AWaitThatNeverReturnsIsLeftRunningAndPostsNoMore) {
    std::promise<void> unblock;
    std::shared_future<void> unblocked = unblock.get_future().share();
    std::atomic<bool> finished{false};
    std::atomic<int> waits{0};
    fake.waitForFailure = [&](DriverHandle, FailureEvent* e, DriverStopEvent) -> int32_t {
        if (waits++ > 0) {
            finished = true;
            return 0;
        }
        // Ignores the stop descriptor, as a stuck driver would.
        unblocked.wait_for(kWaitBound);
        *e = EventRecord(FailureEvent_DiskFailed, 101, 0, 7);
        return 1;
    };
    FailureMonitor monitor(fake.driver(), log);
    ASSERT_EQ(monitor.Start([&](const FailureEvent& e) { posted.Post(e); }), MonitorStartResult::Started);
    EXPECT_EQ(monitor.Stop(300ms), MonitorStopResult::LeftRunning);
    EXPECT_FALSE(monitor.Running());
    EXPECT_EQ(log.entries(),
              (std::vector<std::pair<LogEntryKind, std::string>>{{LogEntryKind::Warning, kMonitorLeftRunningText}}));

    // The driver lets go late: the event is not posted, its token released.
    unblock.set_value();
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (!finished && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(finished);
    std::this_thread::sleep_for(50ms);  // the thread's last steps after its final wait
    EXPECT_TRUE(posted.Take().empty());
    EXPECT_EQ(fake.ReleasedTokens(), std::vector<uint32_t>{7});
}

TEST_F(FailureMonitorThreadTest, AWaitThatReturnsAtOnceWithoutEventsDoesNotSpin) {
    std::atomic<int> waits{0};
    fake.waitForFailure = [&](DriverHandle, FailureEvent* e, DriverStopEvent) -> int32_t {
        ++waits;
        e->disk = DEVICE_ID_NONE;
        return 1;
    };
    FailureMonitor monitor(fake.driver(), log);
    ASSERT_EQ(monitor.Start([&](const FailureEvent& e) { posted.Post(e); }), MonitorStartResult::Started);
    std::this_thread::sleep_for(200ms);
    EXPECT_EQ(monitor.Stop(), MonitorStopResult::Ended);
    // Without the pause between waits this would be hundreds of thousands.
    EXPECT_LT(waits.load(), 100);
    EXPECT_TRUE(posted.Take().empty());
}

}  // namespace
}  // namespace arvenza::testing
