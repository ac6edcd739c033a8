// The health rule: an array is healthy only when it and everything below it
// is Normal and no copy runs on it, for every front end that reports health.
#include <gtest/gtest.h>

#include <functional>

#include "fake_driver.h"
#include "monitor/failure_monitor_health.h"
#include "monitor/health_metrics.h"
#include "util/format.h"

namespace arvenza::testing {
namespace {

// Builds small array trees in a fake driver, reads them through ReadArrayHealth and compares what
// the health functions and the text, JSON and Prometheus reports say about them. Mirror and Raid10
// fill a Tree with Normal devices; a test then changes one device through an id the Tree kept, or
// passes in a running task, and only afterwards takes the reading. The last test needs no tree: it
// renders an AdapterHealth that was never marked available.
constexpr uint32_t kDiskSectors = 1u << 20;

// Mirror sets `top` and `disk`, Raid10 sets `top` and `inner`; the id a builder does not set stays
// DEVICE_ID_NONE. A case may therefore only touch the ids its own builder fills.
struct Tree {
    FakeDriver fake;
    DeviceId top = DEVICE_ID_NONE;
    DeviceId inner = DEVICE_ID_NONE;
    DeviceId disk = DEVICE_ID_NONE;
};

// A plain mirror of two disks with a spare.
void Mirror(Tree& t) {
    // The array goes in before its disks, because each disk is added under the id this call
    // returns.
    t.top = t.fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Vault", kDiskSectors));
    t.disk = t.fake.Add(DiskStatus("A", kDiskSectors, DeviceState_Normal, 0, 0, 0), t.top);
    t.fake.Add(DiskStatus("B", kDiskSectors, DeviceState_Normal, 0, 1, 0), t.top);
    // The last argument makes this disk a spare instead of a member; SparesAreCountedPerMirror
    // expects exactly this one.
    t.fake.Add(DiskStatus("C", kDiskSectors, DeviceState_Normal, 0, 0, 1), t.top, true);
}

// A RAID 1/0: a stripe over two mirrors of two disks.
void Raid10(Tree& t) {
    // Two mirrors of kDiskSectors each give the stripe 2 * 1048576 = 2097152 sectors.
    t.top = t.fake.Add(ArrayStatus(DeviceKind_Raid0, 0, "Wide", 2 * kDiskSectors));
    for (uint32_t m = 0; m < 2; ++m) {
        DeviceStatus mirror = ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "", kDiskSectors);
        // The inner mirrors get numbers 2 and 3, so that a test can tell them apart in the
        // reading.
        mirror.arrayNumber = static_cast<int32_t>(2 + m);
        const DeviceId id = t.fake.Add(mirror, t.top);
        // Only the first mirror can be changed by a case. The second stays Normal, which shows
        // that one bad half is enough to make the whole array unhealthy.
        if (m == 0) t.inner = id;
        t.fake.Add(DiskStatus("A", kDiskSectors, DeviceState_Normal, 0, m, 0), id);
        t.fake.Add(DiskStatus("B", kDiskSectors, DeviceState_Normal, 0, m, 1), id);
    }
}

TEST(HealthRule, HealthyOnlyWhenEverythingBelowIsNormalAndNoCopyRuns) {
    struct Case {
        const char* name;
        std::function<void(Tree&)> build;
        std::optional<TaskHealth> task;
        bool healthy;
    };
    // Of the four tasks tried on a Normal mirror only the verification leaves it healthy; progress
    // plays no part, as 0.4 appears with both outcomes. Synchronizing is tried with and without a
    // task, because the state alone must already count as unhealthy.
    const Case cases[] = {
        {"Normal mirror", Mirror, std::nullopt, true},
        {"verification of a Normal mirror", Mirror, TaskHealth{kVerifyingTaskKind, 0.4}, true},
        {"rebuild running", Mirror, TaskHealth{"rebuilding", 0.4}, false},
        {"duplication running", Mirror, TaskHealth{"duplicating", 0.1}, false},
        {"initialization running", Mirror, TaskHealth{"initializing", 0.9}, false},
        {"NeedsRebuild", [](Tree& t) { Mirror(t); t.fake.Status(t.top).state = DeviceState_NeedsRebuild; },
         std::nullopt, false},
        {"Synchronizing with no copy", [](Tree& t) { Mirror(t); t.fake.Status(t.top).state = DeviceState_Synchronizing; },
         std::nullopt, false},
        {"Synchronizing with a copy", [](Tree& t) { Mirror(t); t.fake.Status(t.top).state = DeviceState_Synchronizing; },
         TaskHealth{"rebuilding", 0.5}, false},
        {"Critical", [](Tree& t) { Mirror(t); t.fake.Status(t.top).state = DeviceState_Critical; }, std::nullopt,
         false},
        {"Disabled top-level array", [](Tree& t) { Mirror(t); t.fake.Status(t.top).state = DeviceState_Disabled; },
         std::nullopt, false},
        {"Normal mirror over a Disabled disk",
         [](Tree& t) { Mirror(t); t.fake.Status(t.disk).state = DeviceState_Disabled; }, std::nullopt, false},
        {"unreadable member", [](Tree& t) { Mirror(t); t.fake.FailStatusOf(t.disk); }, std::nullopt, false},
        {"unreadable array", [](Tree& t) { Mirror(t); t.fake.FailStatusOf(t.top); }, std::nullopt, false},
        {"Normal RAID 1/0", Raid10, std::nullopt, true},
        {"RAID 1/0 whose inner mirror is Critical",
         [](Tree& t) { Raid10(t); t.fake.Status(t.inner).state = DeviceState_Critical; }, std::nullopt, false},
        {"RAID 1/0 whose inner mirror NeedsRebuild",
         [](Tree& t) { Raid10(t); t.fake.Status(t.inner).state = DeviceState_NeedsRebuild; }, std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new tree for each case keeps a state or a failure set by one case out of the next.
        Tree t;
        c.build(t);
        RunningTaskHealth tasks;
        // Tasks are matched to arrays by device id. A case without a task leaves the map empty.
        if (c.task) tasks[t.top] = *c.task;
        const auto arrays = ReadArrayHealth(t.fake.driver(), tasks);
        // One entry is expected in every case: inner mirrors are reported inside their top-level
        // array, and an array whose status cannot be read is still listed instead of dropped. The
        // check must stop the case, since arrays[0] is used next.
        ASSERT_EQ(arrays.size(), 1u);
        EXPECT_EQ(IsHealthy(arrays[0]), c.healthy) << UnhealthyReason(arrays[0]);
        // The reason doubles as a flag: it is empty exactly when the array is healthy.
        EXPECT_EQ(UnhealthyReason(arrays[0]).empty(), c.healthy);
        EXPECT_EQ(AnyUnhealthy(arrays), !c.healthy);
        // Every report says the same.
        AdapterHealth health;
        health.available = true;
        health.arrays = arrays;
        EXPECT_NE(HealthJson(health).find(c.healthy ? "\"healthy\": true" : "\"healthy\": false"), std::string::npos);
        // Name and number are taken from the reading, so one check serves both builders. A healthy
        // mirror must give arvenza_array_healthy{array="Vault",id="1"} 1, and the line break after
        // the value keeps a longer number from matching.
        EXPECT_NE(PrometheusText(health).find(Format("arvenza_array_healthy{array=\"%s\",id=\"%d\"} %d\n",
                                                     arrays[0].name.c_str(), arrays[0].number, c.healthy ? 1 : 0)),
                  std::string::npos)
            << PrometheusText(health);
    }
}

TEST(HealthRule, SparesAreCountedPerMirror) {
    {
        Tree mirror;
        Mirror(mirror);
        const auto arrays = ReadArrayHealth(mirror.fake.driver());
        ASSERT_EQ(arrays.size(), 1u);
        ASSERT_EQ(arrays[0].mirrors.size(), 1u);
        EXPECT_EQ(arrays[0].mirrors[0].spares, 1);
    }
    Tree wide;
    Raid10(wide);
    const auto arrays = ReadArrayHealth(wide.fake.driver());
    ASSERT_EQ(arrays.size(), 1u);
    ASSERT_EQ(arrays[0].mirrors.size(), 2u);
    // Mirrors are listed in the order they were added, so the first one carries number 2.
    EXPECT_EQ(arrays[0].mirrors[0].number, 2);
    EXPECT_EQ(arrays[0].mirrors[1].spares, 0);
    EXPECT_EQ(arrays[0].inner.size(), 2u);
}

// A copy another program runs shows from the driver's stored position.
TEST(HealthRule, AStoredCopyShowsWhoeverRunsIt) {
    Tree t;
    Mirror(t);
    t.fake.Status(t.top).state = DeviceState_Synchronizing;
    // A quarter of 1048576 sectors is 262144, which must read as 0.2500 in the metrics and 25% in
    // the text.
    t.fake.SetRebuiltSectorEx(t.top, kDiskSectors / 4);
    AdapterHealth health;
    health.available = true;
    // No task is passed in, so the copy can only come from the position stored in the driver. That
    // is also why the text names another program as its owner.
    health.arrays = ReadArrayHealth(t.fake.driver());
    ASSERT_EQ(health.arrays.size(), 1u);
    ASSERT_TRUE(health.arrays[0].mirrors[0].copy);
    EXPECT_FALSE(IsHealthy(health.arrays[0]));
    const std::string metrics = PrometheusText(health);
    EXPECT_NE(metrics.find("arvenza_copy_progress_ratio{array=\"Vault\",id=\"1\",mirror_id=\"1\"} 0.2500\n"),
              std::string::npos)
        << metrics;
    // This driver cannot tell whether the copy's program runs: no guess.
    EXPECT_EQ(metrics.find("arvenza_copy_owner_running{"), std::string::npos);
    EXPECT_NE(HealthText(health.arrays).find("[copy 25%, by another program]"), std::string::npos)
        << HealthText(health.arrays);
    EXPECT_NE(HealthJson(health).find("\"owner_running\": null"), std::string::npos) << HealthJson(health);
}

TEST(MetricsText, AnUnavailableAdapterIsDownWithoutAnOldPicture) {
    AdapterHealth health;  // not available
    MonitorEventCounts counts;
    counts.Count(FailureEvent_DiskFailed);
    counts.Count(FailureEvent_DiskFailed);
    counts.Count(FailureEvent_DiskPlugged);
    counts.Count(FAILURE_EVENT_NOTHING);
    // The time of the last successful read is written even while the adapter is down, with three
    // decimals: 1700000000.5 becomes 1700000000.500.
    const std::string text = PrometheusText(health, {1700000000.5, &counts});
    EXPECT_NE(text.find("arvenza_up 0\n"), std::string::npos) << text;
    EXPECT_NE(text.find("arvenza_last_successful_read_timestamp_seconds 1700000000.500\n"), std::string::npos);
    EXPECT_NE(text.find("arvenza_monitor_events_total{event=\"disk_failed\"} 2\n"), std::string::npos);
    EXPECT_NE(text.find("arvenza_monitor_events_total{event=\"disk_plugged\"} 1\n"), std::string::npos);
    // An event that never happened still has its series, at 0.
    EXPECT_NE(text.find("arvenza_monitor_events_total{event=\"disk_unplugged\"} 0\n"), std::string::npos);
    // Searching for the bare prefix rules out every series of that family, whatever its labels.
    EXPECT_EQ(text.find("arvenza_array_"), std::string::npos) << text;
    EXPECT_EQ(text.find("arvenza_disk_"), std::string::npos) << text;
    EXPECT_NE(HealthJson(health).find("\"available\": false"), std::string::npos);
    // With no arrays at all nothing is marked bad, yet an adapter that cannot be read must not
    // pass as healthy.
    EXPECT_NE(HealthJson(health).find("\"healthy\": false"), std::string::npos);
}

}  // namespace
}  // namespace arvenza::testing
