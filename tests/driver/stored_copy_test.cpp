// A copy in progress as a program that did not start it sees it: the stored
// position against the mirror's size, and whether the copy's owner still
// runs, from the simulated adapter (two driver instances, as two programs)
// and from a driver that cannot tell.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include "driver/stored_copy.h"
#include "fake_driver.h"
#include "sim_fixture.h"

using namespace arvenza;
using namespace arvenza::testing;

namespace {

constexpr uint32_t kCopied = 2048;

// Two driver instances share one folder: one begins a copy and stores a position, and the other
// must find that position, the mirror's size and a running owner without holding the copy's
// handle.
TEST(StoredCopy, AnotherProgramsCopyShowsItsPositionAndALiveOwner) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    ASSERT_NE(DEVICE_ID_NONE, mirror);
    EXPECT_FALSE(ReadStoredCopy(sim.driver(), mirror)) << "a Normal mirror has no copy in progress";

    auto other = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(other->ok()) << other->error();
    // The mirror is looked up by name in each instance, so no id is carried from one to the other.
    const DeviceId theirs = other->FindArray("RAID_1_0");
    const DriverHandle copy = other->driver()->DiskArray_BeginRebuildingMirror(theirs);
    ASSERT_NE(DRIVER_HANDLE_NONE, copy);
    other->driver()->DiskArray_SetRebuiltSector(copy, kCopied);

    const auto seen = ReadStoredCopy(sim.driver(), sim.FindArray("RAID_1_0"));
    ASSERT_TRUE(seen);
    EXPECT_EQ(kCopied, seen->position);
    EXPECT_EQ(sim.Status(sim.FindArray("RAID_1_0")).capacity, seen->totalSectors);
    EXPECT_EQ(CopyOwnerRunning::Yes, seen->ownerRunning);
    EXPECT_FALSE(seen->ownedHere);
    // The percentage is a whole number, rounded down. Multiplying in 64 bits keeps the product
    // from overflowing with large positions.
    EXPECT_EQ(uint64_t{kCopied} * 100 / seen->totalSectors, seen->Percent());

    // The same copy read through the instance that began it: only the ownership differs from what
    // the first one sees.
    const auto own = ReadStoredCopy(other->driver(), theirs);
    ASSERT_TRUE(own);
    EXPECT_TRUE(own->ownedHere) << "the owner sees its own copy as its own";

    other->driver()->DiskArray_AbortMirrorRebuilding(copy);
    EXPECT_FALSE(ReadStoredCopy(sim.driver(), sim.FindArray("RAID_1_0"))) << "an aborted copy is over";
}

TEST(StoredCopy, ACopyWhoseProgramEndedIsNotInProgress) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, which runs no destructors, so the copy is never closed and
    // the fixture it shares with the parent isn't torn down in the child. Exit code 2 reports that
    // no copy could be begun.
    if (child == 0) {
        // Opens a copy and ends without closing it, as a killed program does.
        const DriverHandle copy = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
        if (copy != DRIVER_HANDLE_NONE) sim.driver()->DiskArray_SetRebuiltSector(copy, kCopied);
        ::_exit(copy == DRIVER_HANDLE_NONE ? 2 : 0);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    // Without this check the test could pass for the wrong reason, as a child that never began a
    // copy also leaves none in progress.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_FALSE(ReadStoredCopy(sim.driver(), sim.FindArray("RAID_1_0")));
}

// With no way to ask about the owner, only an array's type and state decide: it must be a mirror
// and synchronizing. A position left in the record does not count by itself, as the rows with 250
// and no copy show.
TEST(StoredCopy, ADriverWithoutOwnerQueryGivesUnknownAndTheStatusDecides) {
    struct Case {
        const char* what;
        uint16_t type;
        int32_t state;
        uint32_t stored;
        bool inProgress;
        uint32_t position;
        uint32_t percent;
    };
    const Case cases[] = {
        {"a synchronizing mirror", DeviceKind_Raid1, DeviceState_Synchronizing, 250, true, 250, 25},
        {"a position past the end is held at the end", DeviceKind_Raid1, DeviceState_Synchronizing, 5000, true, 1000,
         100},
        {"a mirror needing a rebuild is not being copied", DeviceKind_Raid1, DeviceState_NeedsRebuild, 250, false, 0,
         0},
        {"a normal mirror", DeviceKind_Raid1, DeviceState_Normal, 0, false, 0, 0},
        {"a stripe is never copied", DeviceKind_Raid0, DeviceState_Synchronizing, 250, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        FakeDriver fake;
        const DeviceId array = fake.Add(ArrayStatus(c.type, ArrayLayout_PlainMirror, "M", 1000, c.state));
        // The position is stored by array id, without beginning a copy, so a row can pair any
        // position with any state. With 1000 sectors, 250 gives 25 percent, and 5000 is held at
        // 1000, giving 100.
        fake.SetRebuiltSectorEx(array, c.stored);
        const auto copy = ReadStoredCopy(fake.driver(), array);
        ASSERT_EQ(c.inProgress, copy.has_value());
        // When no copy is expected there is nothing more to compare, and reading the empty result
        // would be undefined.
        if (!copy) continue;
        EXPECT_EQ(c.position, copy->position);
        EXPECT_EQ(1000u, copy->totalSectors);
        EXPECT_EQ(c.percent, copy->Percent());
        EXPECT_EQ(CopyOwnerRunning::Unknown, copy->ownerRunning);
    }
    // The state alone would count as a copy in progress here, so the empty result comes from the
    // failed status read.
    FakeDriver fake;
    const DeviceId unreadable =
        fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M", 1000, DeviceState_Synchronizing));
    fake.FailStatusOf(unreadable);
    EXPECT_FALSE(ReadStoredCopy(fake.driver(), unreadable)) << "an unreadable status";
}

}  // namespace
