// The monitor thread and the event handling together on the simulated
// adapter: faults injected with arvenza-sim reach the handler as the
// console and the command line see them.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "../tasks/task_test_support.h"
#include "monitor/failure_monitor.h"
#include "monitor_test_support.h"
#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

// Injects faults into a simulated adapter with its command line tool and follows each one from the
// monitor thread to the handler. The monitor posts its records into a locked queue; the test
// thread takes them out one at a time and calls the handler itself. Each step runs the tool, waits
// for the record, handles it and checks the first log entry it added, before the next fault is
// injected. What was asked of the front end is compared once the monitor has stopped.
class Inbox {
public:
    void Post(const FailureEvent& e) {
        std::lock_guard lock(mutex_);
        records_.push_back(e);
        changed_.notify_all();
    }
    // The next record, or none within the bound.
    std::optional<FailureEvent> Next() {
        std::unique_lock lock(mutex_);
        // The condition is tested before sleeping, so a record posted earlier is not missed.
        // Running out of time yields no value, and the test fails instead of hanging.
        if (!changed_.wait_for(lock, kWaitBound, [&] { return !records_.empty(); })) return std::nullopt;
        FailureEvent e = records_.front();
        records_.erase(records_.begin());
        return e;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<FailureEvent> records_;
};

struct Step {
    std::vector<std::string> tool;
    FailureEventPath path;
    LogEntryKind kind;
    // Only the first entry of the step is compared; the handler may add others after it.
    std::string firstEntry;
};

struct Scenario {
    const char* name;
    const char* preset;
    std::vector<Step> steps;
    // What the handler asked of the front end at the end, by location or name.
    bool rebuildsMirror;
    bool asksForMirror;
    const char* offeredDisk;  // nullptr: none
};

TEST(FailureMonitorSimTest, InjectedFaultsReachTheHandler) {
    const Scenario scenarios[] = {
        {"a member of a mirror with a spare fails",
         "mirror",
         {{{"fail", "1:1:1"}, FailureEventPath::Critical, LogEntryKind::Error,
           "Disk at Controller1-Channel1-Device1 failed"}},
         true,
         false,
         nullptr},
        // No array loses anything: a warning, not the alarm.
        {"a free disk goes and comes back",
         "mirror",
         {{{"unplug", "1:3:1"}, FailureEventPath::Notice, LogEntryKind::Warning,
           "Unplugging disk detected.(Controller 1, Channel 3, Device 1)"},
          {{"plug", "1:3:1"}, FailureEventPath::Notice, LogEntryKind::Warning,
           "Plugging disk detected.(Controller 1, Channel 3, Device 1)"}},
         false,
         false,
         "1:3:1"},
        {"the failed member of a Critical mirror is put back",
         "degraded",
         {{{"unplug", "1:2:1"}, FailureEventPath::Critical, LogEntryKind::Error,
           "Unplugging disk detected.(Controller 1, Channel 2, Device 1)"},
          {{"plug", "1:2:1"}, FailureEventPath::Notice, LogEntryKind::Warning,
           "Plugging disk detected.(Controller 1, Channel 2, Device 1)"}},
         false,
         true,
         nullptr},
    };
    for (const Scenario& s : scenarios) {
        SCOPED_TRACE(s.name);
        // A new adapter for each scenario, so no fault carries over to the next.
        SimAdapterFixture sim(s.preset);
        ASSERT_TRUE(sim.ok()) << sim.error();
        RecordingLog log;
        RecordingHooks hooks;
        FailureEventHandler handler(sim.driver(), log, hooks);
        // Declared before the monitor and so destroyed after it: the posting thread uses this
        // queue through a reference.
        Inbox inbox;
        FailureMonitor monitor(sim.driver(), log);
        ASSERT_EQ(monitor.Start([&](const FailureEvent& e) { inbox.Post(e); }), MonitorStartResult::Started);
        const DeviceId mirror = sim.FindArray("RAID_1_0");
        ASSERT_NE(mirror, DEVICE_ID_NONE);

        for (const Step& step : s.steps) {
            std::string output;
            ASSERT_EQ(sim.RunTool(step.tool, &output), 0) << output;
            auto record = inbox.Next();
            ASSERT_TRUE(record.has_value()) << step.tool[0];
            // The log grows over the steps, so the old size is the index of the first new entry:
            // with one entry from the first step, the second step's is entries[1]. The size check
            // below guards that access.
            const size_t before = log.entries().size();
            EXPECT_EQ(handler.Handle(*record), step.path);
            const auto entries = log.entries();
            ASSERT_GT(entries.size(), before);
            EXPECT_EQ(entries[before].first, step.kind);
            EXPECT_EQ(entries[before].second, step.firstEntry);
        }
        EXPECT_EQ(monitor.Stop(), MonitorStopResult::Ended);

        EXPECT_EQ(hooks.rebuilds, s.rebuildsMirror ? std::vector<DeviceId>{mirror} : std::vector<DeviceId>{});
        EXPECT_EQ(hooks.questions, s.asksForMirror ? std::vector<DeviceId>{mirror} : std::vector<DeviceId>{});
        // The id is looked up after the disk has gone and come back, so it is the one the disk has
        // now.
        EXPECT_EQ(hooks.offers, s.offeredDisk ? std::vector<DeviceId>{sim.FindByLocation(s.offeredDisk)}
                                              : std::vector<DeviceId>{});
        if (s.rebuildsMirror) {
            // The plus sign turns the field into a plain integer value before the macro takes it
            // by reference. The mirror still waits for its rebuild, with the sector at 0, because
            // the hook only recorded the request.
            EXPECT_EQ(+sim.Status(mirror).state, DeviceState_NeedsRebuild);
            EXPECT_EQ(sim.driver()->DiskArray_GetRebuiltSectorEx(mirror), 0u);
        }
    }
}

}  // namespace
}  // namespace arvenza::testing
