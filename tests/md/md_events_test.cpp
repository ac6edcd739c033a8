// Failure and hot-plug events from two readings of the machine.
#include <gtest/gtest.h>

#include <unistd.h>

#include "failure_watch.h"
#include "fake_machine.h"
#include "md_adapter.h"

namespace arvenza::md::testing {
namespace {

// Checks which failure and plug events come out when a fake machine changes, first by comparing
// two snapshots directly, then through an adapter whose monitor waits for the change. The baseline
// has to exist before the machine is altered: the earlier snapshot in the one case, the opened
// monitor in the other.
Snapshot Read(const FakeMachine& machine) { return Snapshot::Read(machine.Paths(), nullptr); }

// Only sdb varies between calls; sda stays in_sync in slot 0, so a second AddArray with this spec
// differs in one member.
FakeArraySpec Mirror(const std::string& secondState, const std::string& secondSlot) {
    return {.block = "md0", .members = {{"sda", "in_sync", "0"}, {"sdb", secondState, secondSlot}}};
}

TEST(MdEvents, AFaultyMemberAPluggedAndAnUnpluggedDisk) {
    FakeMachine machine;
    machine.AddDisk({.block = "sda", .ata = 1});
    machine.AddDisk({.block = "sdb", .ata = 2});
    machine.AddDisk({.block = "sdc", .ata = 3});
    machine.AddArray(Mirror("in_sync", "1"));
    const Snapshot before = Read(machine);
    EXPECT_TRUE(EventsBetween(before, before).empty());

    machine.AddArray(Mirror("faulty", "none"));
    machine.RemoveDisk("sdc");
    machine.AddDisk({.block = "sdd", .ata = 4});
    const auto events = EventsBetween(before, Read(machine));
    // One event for each of the three changes, in the order failed, unplugged, plugged, whatever
    // order the changes were made in.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].eventCode, FailureEvent_DiskFailed);
    // sdb sits on ata 2, which is index 1 in the zero-based disk id but channel 2 in the event.
    EXPECT_EQ(events[0].disk, DiskIdAt(0, 1, 0));
    EXPECT_EQ(events[0].channel, 2) << "locations are 1-based, as users see them";
    EXPECT_EQ(events[1].eventCode, FailureEvent_DiskUnplugged);
    EXPECT_EQ(events[1].disk, DiskIdAt(0, 2, 0));
    EXPECT_EQ(events[1].plugNotice, 0);
    EXPECT_EQ(events[2].eventCode, FailureEvent_DiskPlugged);
    EXPECT_EQ(events[2].disk, DiskIdAt(0, 3, 0));
    EXPECT_EQ(events[2].plugNotice, PLUG_NOTICE_PLUGGED);
    EXPECT_EQ(events[2].extraData, 0u);
}

// The monitor's wait: a change of the machine comes out as its event, and
// the stop event ends the wait (whether or not this machine lets the
// monitor hear the kernel's uevents).
TEST(MdEvents, TheMonitorsWaitReportsAChangeAndEndsAtTheStopEvent) {
    FakeMachine machine;
    machine.AddDisk({.block = "sda", .ata = 1});
    machine.AddDisk({.block = "sdb", .ata = 2});
    machine.AddArray(Mirror("in_sync", "1"));
    MdAdapter adapter(machine.Paths());
    const DriverHandle monitor = adapter.OpenMonitor();
    ASSERT_NE(monitor, DRIVER_HANDLE_NONE);
    int stop[2];
    ASSERT_EQ(::pipe(stop), 0);

    // The fault is already there when the wait starts, so WaitForEvent must report it rather than
    // only changes that happen while it waits.
    machine.AddArray(Mirror("faulty", "none"));
    FailureEvent event{};
    ASSERT_TRUE(adapter.WaitForEvent(monitor, &event, static_cast<DriverStopEvent>(stop[0])));
    EXPECT_EQ(event.eventCode, FailureEvent_DiskFailed);
    EXPECT_EQ(event.channel, 2);

    ASSERT_EQ(::write(stop[1], "x", 1), 1);
    EXPECT_FALSE(adapter.WaitForEvent(monitor, &event, static_cast<DriverStopEvent>(stop[0])));
    ::close(stop[0]);
    ::close(stop[1]);
}

}  // namespace
}  // namespace arvenza::md::testing
