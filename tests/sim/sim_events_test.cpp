// Failure and hot-plug events: the tool's fail, unplug and plug reach a
// blocked DiskArray_WaitForFailure, several at once come through
// DiskArray_RaiseError, and the stop event ends the wait.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

// DeviceStatus fields at odd offsets (parent, state) are read by value,
// "+s.state", before a check binds a reference to them.

using namespace std::chrono_literals;
constexpr auto kBound = 10s;  // generous: a hang must not pass, slowness is the benchmark's business

// A pipe as the stop event; Signal() makes it readable.
class StopEvent {
public:
    StopEvent() { ok_ = ::pipe(fds_) == 0; }
    ~StopEvent() {
        if (ok_) ::close(fds_[0]), ::close(fds_[1]);
    }
    DriverStopEvent handle() const { return fds_[0]; }
    void Signal() {
        if (ok_ && !signalled_) signalled_ = ::write(fds_[1], "x", 1) == 1;
    }
    bool ok() const { return ok_; }

private:
    int fds_[2] = {-1, -1};
    bool ok_ = false;
    bool signalled_ = false;
};

struct WaitResult {
    int32_t ok = -1;
    FailureEvent event{};
};

// A wait on another thread; the destructor stops and joins it in any case.
class BlockedWait {
public:
    BlockedWait(const Driver& driver, DriverHandle monitor) {
        result_ = std::async(std::launch::async, [&driver, monitor, this] {
            WaitResult r;
            r.ok = driver->DiskArray_WaitForFailure(monitor, &r.event, stop_.handle());
            return r;
        });
    }
    ~BlockedWait() {
        stop_.Signal();
        if (result_.valid()) result_.wait();
    }
    bool Done(std::chrono::milliseconds within) { return result_.wait_for(within) == std::future_status::ready; }
    WaitResult Get() { return result_.get(); }
    void Stop() { stop_.Signal(); }

private:
    StopEvent stop_;
    std::future<WaitResult> result_;
};

TEST(SimEvents, FailureReachesABlockedWait) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DriverHandle monitor = sim.driver()->DiskArray_OpenFailureMonitor();
    ASSERT_NE(DRIVER_HANDLE_NONE, monitor);
    BlockedWait wait(sim.driver(), monitor);
    EXPECT_FALSE(wait.Done(100ms));  // nothing to report yet
    ASSERT_EQ(0, sim.RunTool({"fail", "1:2:1"}));
    ASSERT_TRUE(wait.Done(kBound));
    const WaitResult r = wait.Get();
    EXPECT_EQ(1, r.ok);
    EXPECT_EQ(FailureEvent_DiskFailed, r.event.eventCode);
    EXPECT_EQ(0, r.event.plugNotice);
    EXPECT_EQ(0u, r.event.extraData);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 1}), (std::vector<int32_t>{r.event.controller, r.event.channel, r.event.device}));
    const DeviceStatus disk = sim.Status(r.event.disk);
    EXPECT_EQ(DeviceState_Disabled, +disk.state);
    EXPECT_EQ(1u, disk.channel);
    // What the console's automatic rebuild reads next: the failed disk's
    // mirror needs a rebuild and has two Normal members (survivor and spare).
    const DeviceStatus mirror = sim.Status(disk.parent);
    EXPECT_EQ(DeviceState_NeedsRebuild, +mirror.state);
    int normal = 0;
    for (const auto& m : sim.Members(disk.parent)) normal += sim.Status(m.id).state == DeviceState_Normal;
    EXPECT_EQ(2, normal);
}

TEST(SimEvents, StopEndsTheWaitAndTheMonitorStartsAtItsOpening) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_EQ(0, sim.RunTool({"fail", "1:1:1"}));  // before the monitor: not reported
    const DriverHandle monitor = sim.driver()->DiskArray_OpenFailureMonitor();
    ASSERT_NE(DRIVER_HANDLE_NONE, monitor);
    BlockedWait wait(sim.driver(), monitor);
    EXPECT_FALSE(wait.Done(150ms));
    wait.Stop();
    ASSERT_TRUE(wait.Done(kBound));
    EXPECT_EQ(0, wait.Get().ok);

    // A stop event that is signalled already: the wait does not block.
    StopEvent stop;
    ASSERT_TRUE(stop.ok());
    stop.Signal();
    FailureEvent event{};
    EXPECT_EQ(0, sim.driver()->DiskArray_WaitForFailure(monitor, &event, stop.handle()));
    EXPECT_EQ(0, sim.driver()->DiskArray_WaitForFailure(DRIVER_HANDLE_NONE, &event, stop.handle()));
}

TEST(SimEvents, SeveralEventsComeThroughRaiseErrorInOrder) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DriverHandle monitor = sim.driver()->DiskArray_OpenFailureMonitor();
    ASSERT_NE(DRIVER_HANDLE_NONE, monitor);
    ASSERT_EQ(0, sim.RunTool({"fail", "1:1:1"}));
    ASSERT_EQ(0, sim.RunTool({"unplug", "1:2:2"}));
    EXPECT_EQ(DEVICE_ID_NONE, sim.FindByLocation("1:2:2"));  // a free disk pulled out is gone
    ASSERT_EQ(0, sim.RunTool({"plug", "1:2:2"}));

    StopEvent stop;
    FailureEvent event{};
    ASSERT_EQ(1, sim.driver()->DiskArray_WaitForFailure(monitor, &event, stop.handle()));
    EXPECT_EQ(FailureEvent_DiskFailed, event.eventCode);
    EXPECT_EQ(sim.FindByLocation("1:1:1"), event.disk);
    event = FailureEvent{};
    ASSERT_EQ(1, sim.driver()->DiskArray_RaiseError(&event));
    EXPECT_EQ(FailureEvent_DiskUnplugged, event.eventCode);
    EXPECT_EQ(0, event.plugNotice);
    EXPECT_EQ((std::vector<int32_t>{1, 2, 2}), (std::vector<int32_t>{event.controller, event.channel, event.device}));
    event = FailureEvent{};
    ASSERT_EQ(1, sim.driver()->DiskArray_RaiseError(&event));
    EXPECT_EQ(FailureEvent_DiskPlugged, event.eventCode);
    EXPECT_EQ(PLUG_NOTICE_PLUGGED, event.plugNotice);
    EXPECT_EQ(sim.FindByLocation("1:2:2"), event.disk);
    EXPECT_EQ(DeviceState_Normal, +sim.Status(event.disk).state);
    event = FailureEvent{};
    EXPECT_EQ(0, sim.driver()->DiskArray_RaiseError(&event));
    EXPECT_EQ(DEVICE_ID_NONE, event.disk);
}

TEST(SimEvents, AnEventArrivesOnlyOnceTheChangeItAnnouncesIsSaved) {
    // A large state file takes a while to save: a monitor that saw the
    // event before the new state was in place would read the old one.
    SimAdapterFixture sim("large", "1M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DriverHandle monitor = sim.driver()->DiskArray_OpenFailureMonitor();
    ASSERT_NE(DRIVER_HANDLE_NONE, monitor);
    for (const char* disk : {"1:8:1", "1:8:2", "1:8:3", "1:8:4", "1:8:5", "1:8:6", "1:8:7", "1:8:8"}) {
        StopEvent stop;
        ASSERT_TRUE(stop.ok());
        const Driver& driver = sim.driver();
        // As the console's monitor: the status is read the moment the wait returns.
        auto seen = std::async(std::launch::async, [&driver, monitor, &stop] {
            FailureEvent event{};
            DeviceStatus status{};
            status.state = -1;
            if (driver->DiskArray_WaitForFailure(monitor, &event, stop.handle()))
                driver->DiskArray_GetStatus(event.disk, &status);
            return +status.state;
        });
        const int tool = sim.RunTool({"fail", disk});
        const bool arrived = seen.wait_for(kBound) == std::future_status::ready;
        stop.Signal();
        ASSERT_EQ(0, tool) << disk;
        ASSERT_TRUE(arrived) << disk;
        EXPECT_EQ(DeviceState_Disabled, seen.get()) << disk;
    }
}

TEST(SimEvents, UnpluggedMemberStaysInItsMirrorUntilPluggedBack) {
    SimAdapterFixture sim("degraded", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    SimAdapterFixture other("mirror", "4M");
    ASSERT_TRUE(other.ok()) << other.error();
    const DeviceId mirror = other.FindArray("RAID_1_0");
    ASSERT_TRUE(other.driver()->DiskArray_RemoveSpareDisk(other.FindByLocation("1:1:2")));
    const DriverHandle monitor = other.driver()->DiskArray_OpenFailureMonitor();
    ASSERT_EQ(0, other.RunTool({"unplug", "1:2:1"}));
    EXPECT_EQ(DeviceState_Critical, +other.Status(mirror).state);
    const DeviceId missing = other.Members(mirror).back().id;
    EXPECT_EQ(DeviceState_Disabled, +other.Status(missing).state);
    ControllerInfo info{};
    ASSERT_TRUE(other.driver()->RAIDController_GetInfo(0, &info));
    EXPECT_EQ(1, info.channels[1].deviceCount);  // 1:2:1 left its channel
    ASSERT_EQ(0, other.RunTool({"plug", "1:2:1"}));
    // Back as the stale half: the console asks to rebuild this mirror.
    EXPECT_EQ(DeviceState_NeedsRebuild, +other.Status(mirror).state);
    StopEvent stop;
    FailureEvent event{};
    ASSERT_EQ(1, other.driver()->DiskArray_WaitForFailure(monitor, &event, stop.handle()));
    EXPECT_EQ(FailureEvent_DiskUnplugged, event.eventCode);
    ASSERT_EQ(1, other.driver()->DiskArray_RaiseError(&event));
    EXPECT_EQ(PLUG_NOTICE_PLUGGED, event.plugNotice);
    EXPECT_EQ(mirror, +other.Status(event.disk).parent);
    EXPECT_EQ(0, other.Status(event.disk).spare);

    // The tool refuses what makes no sense, saying why.
    std::string output;
    EXPECT_EQ(1, sim.RunTool({"plug", "1:1:1"}, &output));
    EXPECT_NE(std::string::npos, output.find("plugged in already")) << output;
    EXPECT_EQ(1, sim.RunTool({"fail", "1:2:1"}, &output));  // failed already
    EXPECT_EQ(1, sim.RunTool({"fail", "4:1:1"}, &output));
    EXPECT_NE(std::string::npos, output.find("no device at 4:1:1")) << output;
}

}  // namespace
}  // namespace arvenza::testing
