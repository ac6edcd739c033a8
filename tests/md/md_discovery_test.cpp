// Discovery on a fake machine: controllers, ports and disks from libata's
// sysfs, md arrays from sysfs and /proc/mdstat, and the records made of them.
#include <gtest/gtest.h>

#include <cstring>

#include "driver/device_text.h"
#include "fake_machine.h"
#include "identify_data.h"
#include "md_snapshot.h"

namespace arvenza::md::testing {
namespace {

// As a std::string the name is compared by its characters; two bare pointers would be compared by
// address.
std::string Model(const DeviceStatus& s) { return std::string(s.modelName); }
std::string Name(const DeviceStatus& s) { return std::string(s.arrayName); }

// Takes the array names straight from the files AddArray writes instead of running the mdadm stub,
// so these tests cover the reading of the tree and not the call to mdadm.
Snapshot Read(const FakeMachine& machine) {
    return Snapshot::Read(machine.Paths(), [&](const std::string& block) {
        return ReadWhole(machine.root() + "/stub/names/" + block);
    });
}

// Disks sit on ports 1, 3 and 4, and port 2 stays empty. Channels are ports counted from 0, so the
// disks must turn up on channels 0, 2 and 3, with a gap where the empty port is.
TEST(MdDiscovery, AtaPortsAreChannelsAndTheirDisksCarryModelSizeAndModes) {
    FakeMachine machine;
    machine.AddDisk({.block = "sda", .ata = 1, .model = "QEMU HARDDISK", .sectors = 204800, .xfer = "XFER_UDMA_5"});
    machine.AddDisk({.block = "sdb", .ata = 3, .model = "WDC WD800", .sectors = 409600, .xfer = "XFER_MW_DMA_2"});
    machine.AddDisk({.block = "sr0", .ata = 4, .model = "QEMU DVD-ROM", .xfer = "XFER_PIO_4", .scsiType = "5"});
    machine.AddPort(2);  // an empty port is still a channel
    machine.AddOtherBusDisk("nvme0n1");
    const Snapshot snapshot = Read(machine);

    ASSERT_EQ(snapshot.controllers().size(), 1u);
    ControllerInfo info;
    ASSERT_TRUE(snapshot.ControllerInfoOf(0, &info));
    EXPECT_EQ(info.channelCount, 4);
    // From the controller's irq file, which the fake machine fills with 16.
    EXPECT_EQ(info.interruptLevel, 16);
    EXPECT_NE(std::string(info.name).find("ahci"), std::string::npos);
    EXPECT_EQ(info.channels[0].deviceCount, 1);
    // Channel 1 is port 2, the empty one: it is counted as a channel and has no devices.
    EXPECT_EQ(info.channels[1].deviceCount, 0);
    // There is one controller, so index 1 is already out of range and must be refused.
    EXPECT_FALSE(snapshot.ControllerInfoOf(1, &info));

    EXPECT_EQ(snapshot.disks().size(), 3u) << "the NVMe disk is not on an ATA port";
    struct Expected {
        int channel;
        uint16_t type;
        const char* model;
        uint32_t capacity;
        int32_t transferClass, transferMode;
    };
    const Expected table[] = {
        {0, DeviceKind_HardDisk, "QEMU HARDDISK", 204800, TransferClass_UltraDma, 5},
        {2, DeviceKind_HardDisk, "WDC WD800", 409600, TransferClass_MultiwordDma, 2},
        {3, DeviceKind_CdRom, "QEMU DVD-ROM", 204800, TransferClass_Pio, 4},
    };
    for (const Expected& e : table) {
        SCOPED_TRACE(e.model);
        DeviceStatus s;
        // Looked up by place, controller, channel and device, and not by block name.
        ASSERT_TRUE(snapshot.Status(DiskIdAt(0, e.channel, 0), &s));
        EXPECT_EQ(s.type, e.type);
        EXPECT_EQ(Model(s), e.model);
        EXPECT_EQ(s.capacity, e.capacity);
        EXPECT_EQ(s.channel, static_cast<uint32_t>(e.channel));
        // The current mode comes from the xfer_mode file and differs from disk to disk, while the
        // highest modes below come from the identify words, which are alike for all the fake
        // disks, the CD-ROM included.
        EXPECT_EQ(s.transferClass, e.transferClass);
        EXPECT_EQ(s.transferMode, e.transferMode);
        EXPECT_EQ(s.maxUltraDmaMode, 5);
        EXPECT_EQ(s.maxMwDmaMode, 2);
        EXPECT_EQ(s.blockSize, 1u);
        EXPECT_EQ(s.parent, DEVICE_ID_NONE);
        EXPECT_EQ(s.state, DeviceState_Normal);
    }
    const auto top = snapshot.Children(DEVICE_ID_TOP_LEVEL);
    ASSERT_TRUE(top.has_value());
    // All three are on their own, as no array has taken any of them.
    EXPECT_EQ(top->size(), 3u);
    // The identify words hold the serial padded with spaces to 20 characters; the padding must be
    // gone.
    EXPECT_EQ(snapshot.Disk(DiskIdAt(0, 0, 0))->disk.serial, "QM00001");
    // The status record carries it, as every front end shows it.
    DeviceStatus first;
    ASSERT_TRUE(snapshot.Status(DiskIdAt(0, 0, 0), &first));
    EXPECT_EQ(DiskSerialText(first), "QM00001");
}

TEST(MdDiscovery, ADiskOverTwoTebibytesIsCappedAndMarkedNeverWrapped) {
    FakeMachine machine;
    // 6442450944 sectors, more than 32 bits can hold. Cut to 32 bits it would be 2147483648, a
    // believable 1 TiB, which is why the capacity has to be capped instead.
    const uint64_t threeTiB = 3ull << 31;  // sectors
    machine.AddDisk({.block = "sda", .model = "A VERY LONG MODEL NAME OF FORTY CHARS XX", .sectors = threeTiB});
    const Snapshot snapshot = Read(machine);
    DeviceStatus s;
    ASSERT_TRUE(snapshot.Status(DiskIdAt(0, 0, 0), &s));
    EXPECT_EQ(s.capacity, kCapacityCap);
    EXPECT_NE(s.flags & kDeviceFlagCapacityCapped, 0u);
    // The model is 40 characters long, so the mark has to find its place in a name that is already
    // long. The length check after it keeps room for the closing NUL.
    EXPECT_NE(Model(s).find(kCappedModelMark), std::string::npos);
    EXPECT_LT(Model(s).size(), static_cast<size_t>(MODEL_NAME_SIZE));
}

// The machine of most array tests: four disks on four ports.
FakeMachine FourDisks() {
    // sda to sdd on channels 0 to 3. No mdstat is written here, so the machine has no md until a
    // test adds an array.
    FakeMachine machine;
    for (int i = 0; i < 4; ++i) machine.AddDisk({.block = std::string("sd") + char('a' + i), .ata = i + 1});
    return machine;
}

// sda works, sdb has failed and sdc waits as a spare, which leaves sdd as the one free disk.
TEST(MdDiscovery, AMirrorWithASpareAndAFailedMember) {
    FakeMachine machine = FourDisks();
    machine.AddArray({.block = "md0",
                      .minor = 0,
                      .level = "raid1",
                      .raidDisks = 2,
                      .degraded = 1,
                      .name = "vm:Data",
                      .members = {{"sda", "in_sync", "0"}, {"sdb", "faulty", "none"}, {"sdc", "spare", "none"}}});
    const Snapshot snapshot = Read(machine);
    const DeviceId mirror = ArrayIdOf(0);
    DeviceStatus s;
    ASSERT_TRUE(snapshot.Status(mirror, &s));
    EXPECT_EQ(s.type, DeviceKind_Raid1);
    EXPECT_EQ(s.layout, ArrayLayout_PlainMirror);
    EXPECT_EQ(Name(s), "Data") << "the host part of the superblock name is not the array's";
    // On an array this says that it has a spare; on a disk, as further down, that it is one.
    EXPECT_NE(s.spare, 0);
    // One member is missing and no recovery runs. The waiting spare does not make the mirror any
    // better.
    EXPECT_EQ(s.state, DeviceState_Critical);
    EXPECT_EQ(s.parent, DEVICE_ID_NONE);

    const auto members = snapshot.Children(mirror);
    ASSERT_TRUE(members.has_value());
    // The failed disk and the spare are children too, so each stays tied to its mirror and is not
    // offered as free.
    ASSERT_EQ(members->size(), 3u);
    EXPECT_EQ((*members)[0].id, DiskIdAt(0, 0, 0));
    EXPECT_EQ((*members)[1].id, DiskIdAt(0, 1, 0));
    EXPECT_EQ((*members)[2].id, DiskIdAt(0, 2, 0));
    EXPECT_EQ((*members)[2].isSpare, 1);
    ASSERT_TRUE(snapshot.Status(DiskIdAt(0, 1, 0), &s));
    // The failed member is disabled but keeps the mirror as its parent.
    EXPECT_EQ(s.state, DeviceState_Disabled);
    EXPECT_EQ(s.parent, mirror);
    ASSERT_TRUE(snapshot.Status(DiskIdAt(0, 2, 0), &s));
    EXPECT_NE(s.spare, 0);

    const auto top = snapshot.Children(DEVICE_ID_TOP_LEVEL);
    ASSERT_EQ(top->size(), 2u) << "the mirror and the one free disk";
    // The array comes before the free disk.
    EXPECT_EQ((*top)[0].id, mirror);
    EXPECT_EQ((*top)[1].id, DiskIdAt(0, 3, 0));
}

// A striped array on sda and sdb and a linear one on sdc and sdd, so each level must get its own
// kind, and each array its own number and place.
TEST(MdDiscovery, KindsOfArraysAndTheirRecords) {
    FakeMachine machine = FourDisks();
    machine.AddArray({.block = "md1", .minor = 1, .level = "raid0", .chunkBytes = 32768, .sectors = 409600,
                      .name = "vm:Fast", .members = {{"sda", "in_sync", "0"}, {"sdb", "in_sync", "1"}}});
    machine.AddArray({.block = "md2", .minor = 2, .level = "linear", .sectors = 409600, .name = "vm:2",
                      .members = {{"sdc", "in_sync", "0"}, {"sdd", "in_sync", "1"}}});
    const Snapshot snapshot = Read(machine);
    DeviceStatus s;
    ASSERT_TRUE(snapshot.Status(ArrayIdOf(1), &s));
    EXPECT_EQ(s.type, DeviceKind_Raid0);
    // The block size is in sectors: a chunk of 32768 bytes is 64 sectors of 512.
    EXPECT_EQ(s.blockSize, 64u);
    EXPECT_EQ(s.capacity, 409600u);
    EXPECT_EQ(Name(s), "Fast");
    EXPECT_EQ(s.arrayNumber, 1);
    ASSERT_TRUE(snapshot.Status(ArrayIdOf(2), &s));
    EXPECT_EQ(s.type, DeviceKind_Jbod);
    EXPECT_EQ(Name(s), "") << "mdadm's name for an unnamed array is its number: shown as the default name";
    EXPECT_EQ(s.controller, 0u);
    // The first member, sdc, is on port 3, which is channel 2.
    EXPECT_EQ(s.channel, 2u) << "an array's place is its first member's";
}

// md127 mirrors two stripes, so its members are arrays and not disks. The three md devices have to
// be shown as one array of two levels.
TEST(MdDiscovery, AMirrorOfTwoStripesIsARaid01) {
    FakeMachine machine = FourDisks();
    machine.AddArray({.block = "md125", .minor = 125, .level = "raid0", .chunkBytes = 65536, .sectors = 409600,
                      .members = {{"sda", "in_sync", "0"}, {"sdb", "in_sync", "1"}}});
    machine.AddArray({.block = "md126", .minor = 126, .level = "raid0", .chunkBytes = 65536, .sectors = 409600,
                      .members = {{"sdc", "in_sync", "0"}, {"sdd", "in_sync", "1"}}});
    machine.AddArray({.block = "md127", .minor = 127, .level = "raid1", .sectors = 409472, .name = "vm:Both",
                      .members = {{"md125", "in_sync", "0"}, {"md126", "in_sync", "1"}}});
    const Snapshot snapshot = Read(machine);
    DeviceStatus s;
    ASSERT_TRUE(snapshot.Status(ArrayIdOf(127), &s));
    EXPECT_EQ(s.type, DeviceKind_Raid1);
    EXPECT_EQ(s.layout, ArrayLayout_Raid01);
    ASSERT_TRUE(snapshot.Status(ArrayIdOf(125), &s));
    // The layout is that of the whole: a stripe below the mirror carries it as well, though by
    // itself it is a plain raid0.
    EXPECT_EQ(s.layout, ArrayLayout_Raid01);
    EXPECT_EQ(s.parent, ArrayIdOf(127));
    ASSERT_TRUE(snapshot.Status(DiskIdAt(0, 3, 0), &s));
    // A disk's parent is the stripe it is in, one level up, and not the mirror on top.
    EXPECT_EQ(s.parent, ArrayIdOf(126));
    const auto top = snapshot.Children(DEVICE_ID_TOP_LEVEL);
    // Neither the stripes nor the disks may be listed beside the mirror that holds them.
    ASSERT_EQ(top->size(), 1u);
    // Climbs through every level: sda is in md125, which is in md127.
    EXPECT_EQ(snapshot.TopOf(DiskIdAt(0, 0, 0)), ArrayIdOf(127));
}

// A running recovery counts as synchronizing when sync_max is "max". When sync_max is a sector
// number, or the action is frozen, md is held and the mirror needs a rebuild. An inactive array is
// disabled, even with both members in sync.
TEST(MdDiscovery, MirrorStatesFollowMdsSyncAndMembers) {
    struct Case {
        const char* what;
        std::string arrayState, syncAction, syncMax;
        int degraded;
        // The second member of the mirror; sda is the first and in sync in each case.
        FakeMemberSpec second;
        int32_t state;
    };
    const Case table[] = {
        {"whole", "clean", "idle", "max", 0, {"sdb", "in_sync", "1"}, DeviceState_Normal},
        {"lost a member", "clean", "idle", "max", 1, {"sdb", "faulty", "none"}, DeviceState_Critical},
        {"md recovering by itself", "active", "recover", "max", 1, {"sdb", "spare", "1", "1024"},
         DeviceState_Synchronizing},
        {"recovery held by a window", "active", "recover", "8192", 1, {"sdb", "spare", "1", "8192"},
         DeviceState_NeedsRebuild},
        {"recovery frozen", "active", "frozen", "max", 1, {"sdb", "spare", "1", "4096"}, DeviceState_NeedsRebuild},
        {"not running", "inactive", "idle", "max", 0, {"sdb", "in_sync", "1"}, DeviceState_Disabled},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        FakeMachine machine = FourDisks();
        machine.AddArray({.block = "md0", .state = c.arrayState, .degraded = c.degraded, .syncAction = c.syncAction,
                          .syncMax = c.syncMax, .members = {{"sda", "in_sync", "0"}, c.second}});
        DeviceStatus s;
        // The snapshot is a temporary that lasts until the end of this statement; the checks use
        // the record it filled in.
        ASSERT_TRUE(Read(machine).Status(ArrayIdOf(0), &s));
        EXPECT_EQ(s.state, c.state);
    }
}

// One member the adapter cannot show is enough to leave out the whole array: md1 has sdc on an ATA
// port, but its other half is on NVMe.
TEST(MdDiscovery, ArraysOnPartitionsOrOtherBusesAreNotTheAdapters) {
    FakeMachine machine = FourDisks();
    machine.AddOtherBusDisk("nvme0n1");
    machine.AddArray({.block = "md0", .members = {{"sda1", "in_sync", "0"}, {"sdb1", "in_sync", "1"}}});
    machine.AddArray({.block = "md1", .minor = 1, .members = {{"sdc", "in_sync", "0"}, {"nvme0n1", "in_sync", "1"}}});
    const Snapshot snapshot = Read(machine);
    EXPECT_TRUE(snapshot.arrays().empty());
    DeviceStatus s;
    EXPECT_FALSE(snapshot.Status(ArrayIdOf(0), &s));
    // md is there and runs arrays, even if none of them belongs to the adapter.
    EXPECT_TRUE(snapshot.mdPresent());
}

// No array is added and no mdstat written, so the file is missing. That must not stop the reading
// of the disks, which comes from sysfs.
TEST(MdDiscovery, NoMdstatMeansNoMdButTheDisksAreStillRead) {
    FakeMachine machine = FourDisks();
    const Snapshot snapshot = Read(machine);
    EXPECT_FALSE(snapshot.mdPresent());
    EXPECT_EQ(snapshot.disks().size(), 4u);
}

TEST(MdIdentify, ModesSerialAndModeNames) {
    // Two words where 256 are needed: short text must give no result at all, not one filled up
    // with zeros.
    const auto bad = ParseIdentify("0000 ffff");
    EXPECT_FALSE(bad.has_value()) << "fewer than 256 words";
    struct NameCase {
        const char* name;
        bool valid;
        int transferClass, mode;
    };
    // Single-word DMA is refused although its name is well formed, and so are a mode that is not a
    // digit and an empty name.
    const NameCase names[] = {{"XFER_UDMA_6", true, TransferClass_UltraDma, 6},
                              {"XFER_MW_DMA_1", true, TransferClass_MultiwordDma, 1},
                              {"XFER_PIO_0", true, TransferClass_Pio, 0},
                              {"XFER_SW_DMA_2", false, 0, 0},
                              {"XFER_UDMA_x", false, 0, 0},
                              {"", false, 0, 0}};
    for (const NameCase& c : names) {
        SCOPED_TRACE(c.name);
        const auto setting = ParseTransferModeName(c.name);
        ASSERT_EQ(setting.has_value(), c.valid);
        // An invalid name gives an empty optional, which must not be dereferenced below.
        if (!c.valid) continue;
        EXPECT_EQ(setting->transferClass, c.transferClass);
        EXPECT_EQ(setting->mode, c.mode);
    }
    EXPECT_EQ(ForceModeName(TransferClassCode_UltraDma, 5), "udma5");
    EXPECT_EQ(ForceModeName(TransferClassCode_MultiwordDma, 2), "mwdma2");
    EXPECT_EQ(ForceModeName(TransferClassCode_Pio, 4), "pio4");
    // Mode 6 can be read from the kernel, as the table above shows, but has no name to be forced
    // with. An empty string is the answer for it, as for a negative mode and for class 3.
    EXPECT_EQ(ForceModeName(TransferClassCode_UltraDma, 6), "");
    EXPECT_EQ(ForceModeName(TransferClassCode_Pio, -1), "");
    EXPECT_EQ(ForceModeName(3, 1), "");
}

}  // namespace
}  // namespace arvenza::md::testing

namespace arvenza::md::testing {
namespace {

// md's live position comes from /proc/mdstat: sync_completed moves only at
// md's checkpoints and where it waits, so a block call that waited for it
// held md at every window.
TEST(MdDiscovery, TheLivePositionOfASyncIsReadFromMdstatForItsArrayOnly) {
    // The arrays are deliberately out of order and md1 has a recovery of its own, so a reader that
    // took the first progress line in the file would give md0 the position of md1.
    FakeMachine machine;
    machine.Write("proc/mdstat",
                  "Personalities : [raid1]\n"
                  "md1 : active raid1 sdd[2] sdc[0]\n"
                  "      1046528 blocks super 1.2 [2/1] [U_]\n"
                  "      [>....................]  recovery =  3.0% (31744/1046528) finish=0.5min speed=31744K/sec\n"
                  "\n"
                  "md0 : active raid1 sdb[2] sda[0]\n"
                  "      1046528 blocks super 1.2 [2/1] [U_]\n"
                  "      [==>..................]  recovery = 12.6% (132096/1046528) finish=0.1min speed=400000K/sec\n"
                  "\n"
                  "md2 : active raid1 sdf[1] sde[0]\n"
                  "      1046528 blocks super 1.2 [2/2] [UU]\n"
                  "        resync=PENDING\n"
                  "\n"
                  "unused devices: <none>\n");
    // mdstat counts in KiB and the result is in sectors: 132096 times 2 is 264192.
    EXPECT_EQ(ReadMdstatProgress(machine.Paths(), "md0"), std::optional<uint64_t>(264192));
    // 31744 times 2, from the recovery line of md1 itself.
    EXPECT_EQ(ReadMdstatProgress(machine.Paths(), "md1"), std::optional<uint64_t>(63488));
    // A pending resync has no position yet. The answer is none, neither 0 nor a number borrowed
    // from another array.
    EXPECT_EQ(ReadMdstatProgress(machine.Paths(), "md2"), std::nullopt);
    // An array that mdstat does not list gives none as well.
    EXPECT_EQ(ReadMdstatProgress(machine.Paths(), "md3"), std::nullopt);
}

}  // namespace
}  // namespace arvenza::md::testing
