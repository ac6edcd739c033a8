// WM_MARK_FAILED_MEMBERS: the healthy member disks of the failed disk's
// top-level array get bit 0 of memberFlags in sector 9; nothing else changes.
#include <gtest/gtest.h>

#include "app/failed_member_marker.h"
#include "fake_driver.h"

namespace arvenza::console {
namespace {

using arvenza::testing::ArrayStatus;
using arvenza::testing::DiskStatus;
using arvenza::testing::FakeDriver;

// Large enough to hold the configuration sector, number 9, with room after it.
constexpr size_t kDiskSectors = 16;

// Each disk has an entry in the driver's device tree and a byte image under {0, channel, device}.
// The marker finds members through the first and changes the second, so a test can break either
// one alone.
class MarkerTest : public ::testing::Test {
protected:
    // The preset 0x80 goes into the second byte of the flags, so an untouched disk reads 0x8000
    // and a marked one 0x8001. A marker that overwrote the field instead of setting bit 0 would
    // give 0x0001.
    DeviceId AddDisk(DeviceId parent, int channel, int device, int32_t state = DeviceState_Normal) {
        fake.disks[{0, channel, device}] = std::vector<uint8_t>(kDiskSectors * SECTOR_SIZE, 0);
        // Something already in the flags that must survive.
        fake.disks[{0, channel, device}][CONFIG_SECTOR * SECTOR_SIZE + CONFIG_MEMBER_FLAGS_OFFSET + 1] = 0x80;
        return fake.Add(DiskStatus("D", 1000, state, 0, channel, device), parent);
    }
    // Puts the field together low byte first: bytes 01 80 give 0x01 | 0x80 << 8 = 0x8001. at()
    // throws for a disk without an image instead of adding an empty one.
    uint16_t FlagsAt(int channel, int device) {
        const auto& disk = fake.disks.at({0, channel, device});
        const size_t at = CONFIG_SECTOR * SECTOR_SIZE + CONFIG_MEMBER_FLAGS_OFFSET;
        return static_cast<uint16_t>(disk[at] | (disk[at + 1] << 8));
    }
    FakeDriver fake;
};

TEST_F(MarkerTest, MarksEveryNormalDiskOfTheTopLevelArrayFromAMemberDisk) {
    // RAID 0/1: a mirror of two stripes of two disks; one disk failed.
    const DeviceId top = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_Raid01, "R", 4000));
    const DeviceId s1 = fake.Add(ArrayStatus(DeviceKind_Raid0, ArrayLayout_Raid01, "", 2000), top);
    const DeviceId s2 = fake.Add(ArrayStatus(DeviceKind_Raid0, ArrayLayout_Raid01, "", 2000), top);
    AddDisk(s1, 0, 0);
    const DeviceId failed = AddDisk(s1, 0, 1, DeviceState_Disabled);
    AddDisk(s2, 1, 0);
    AddDisk(s2, 1, 1);
    // The walk starts at a disk, climbs through the stripe s1 to the mirror, and comes down into
    // both stripes. Stopping at s1 would leave the disks on channel 1 at 0x8000.
    EXPECT_EQ(MarkFailedMembers(fake.driver(), failed), MarkOutcome::Marked);
    EXPECT_EQ(FlagsAt(0, 0), 0x8001);
    EXPECT_EQ(FlagsAt(0, 1), 0x8000);  // the failed disk is skipped
    EXPECT_EQ(FlagsAt(1, 0), 0x8001);
    EXPECT_EQ(FlagsAt(1, 1), 0x8001);
    // Every device search the marker opened must be closed again, also when it ends early.
    EXPECT_EQ(fake.openSearchesNow(), 0);
}

TEST_F(MarkerTest, NothingForNoDeviceOrALoneDisk) {
    EXPECT_EQ(MarkFailedMembers(fake.driver(), DEVICE_ID_NONE), MarkOutcome::NothingToDo);
    AddDisk(DEVICE_ID_NONE, 2, 0);
    const DeviceId lone = fake.order_.back();
    EXPECT_EQ(MarkFailedMembers(fake.driver(), lone), MarkOutcome::NothingToDo);
    EXPECT_EQ(FlagsAt(2, 0), 0x8000);
    EXPECT_TRUE(fake.calls.empty() || fake.calls.back().rfind("Write", 0) != 0);
}

TEST_F(MarkerTest, FailedStatusOnTheWayUpEndsEverything) {
    const DeviceId mirror = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M", 1000));
    const DeviceId a = AddDisk(mirror, 0, 0);
    AddDisk(mirror, 0, 1);
    // The mirror's status is needed to climb from the disk to its array. When it fails, no disk
    // may be written, not even the starting one.
    fake.FailStatusOf(mirror);
    EXPECT_EQ(MarkFailedMembers(fake.driver(), a), MarkOutcome::WalkFailed);
    EXPECT_EQ(FlagsAt(0, 0), 0x8000);
    EXPECT_EQ(FlagsAt(0, 1), 0x8000);
}

TEST_F(MarkerTest, StopsAtTheFirstMemberThatCannotBeMarked) {
    const DeviceId mirror = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "M", 1000));
    const DeviceId a = AddDisk(mirror, 0, 0);
    AddDisk(mirror, 0, 1);
    AddDisk(mirror, 0, 2);
    // Removes just the image. The disk stays in the device tree, so the marker still comes to it,
    // after the first disk has been marked. That first mark is not taken back.
    fake.disks.erase({0, 0, 1});  // its sector cannot be read
    EXPECT_EQ(MarkFailedMembers(fake.driver(), a), MarkOutcome::MarkFailed);
    EXPECT_EQ(FlagsAt(0, 0), 0x8001);
    EXPECT_EQ(FlagsAt(0, 2), 0x8000);  // not reached
    EXPECT_EQ(fake.openSearchesNow(), 0);
}

}  // namespace
}  // namespace arvenza::console
