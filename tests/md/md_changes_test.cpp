// Changes on a fake machine: what mdadm is asked to do (its argument
// vectors, recorded by the stub), and what is refused before it runs.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "fake_machine.h"
#include "md_adapter.h"

namespace arvenza::md::testing {
namespace {

// The calls the stub recorded, each as its arguments joined by spaces,
// without the name lookups.
std::vector<std::string> Changes(const FakeMachine& machine) {
    // Reads the stub's log back: lines are gathered into one call until a blank line closes it. An
    // empty argument would look like such an end, so this suits calls whose arguments all have
    // text.
    std::vector<std::string> calls;
    std::istringstream in(ReadWhole(machine.stubLog()));
    std::string line, call;
    while (std::getline(in, line)) {
        if (!line.empty()) {
            call += (call.empty() ? "" : " ") + line;
            continue;
        }
        // rfind from position 0 asks whether the call starts with these words. Name lookups change
        // nothing, and counting them would tie the tests to how often the adapter reads the
        // machine.
        if (call.rfind("--detail --export", 0) != 0) calls.push_back(call);
        call.clear();
    }
    return calls;
}

// sda to sdd sit on ports ata1 to ata4, one on each, so DiskIdAt(0, 1, 0) is sdb.
struct Fixture {
    FakeMachine machine;
    Fixture() {
        for (int i = 0; i < 4; ++i)
            machine.AddDisk({.block = std::string("sd") + char('a' + i), .ata = i + 1,
                             .serial = "QM0000" + std::to_string(i + 1)});
        // No array yet, but the file must exist for md to count as present.
        machine.WriteMdstat();
    }
    std::string Dev(const std::string& block) const { return machine.root() + "/dev/" + block; }
};

// The name "Data; rm -rf /" must arrive as it was given, which it would not if a shell read the
// command. The three-disk mirror is two members and one spare, and the unnamed span must leave out
// --name altogether.
TEST(MdChanges, CreationsRunMdadmWithAnArgumentVector) {
    struct Case {
        const char* what;
        std::function<DeviceId(MdAdapter&, const DeviceId*)> create;
        int count;
        std::string expected;  // after "--create <dev> --run --metadata=1.2 --homehost=<none> "
    };
    const Case table[] = {
        {"raid1 with a spare", [](MdAdapter& a, const DeviceId* m) { return a.CreateMirror(m, 3, "Data; rm -rf /"); },
         3, "--level=raid1 --raid-devices=2 --name=Data; rm -rf / --spare-devices=1 @sda @sdb @sdc"},
        {"raid0 32K", [](MdAdapter& a, const DeviceId* m) { return a.CreateStripe(m, 2, BLOCK_SIZE_CODE_32K, "Fast"); },
         2, "--level=raid0 --raid-devices=2 --name=Fast --chunk=32 @sda @sdb"},
        {"jbod unnamed", [](MdAdapter& a, const DeviceId* m) { return a.CreateSpan(m, 3, ""); }, 3,
         "--level=linear --raid-devices=3 @sda @sdb @sdc"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        Fixture f;
        MdAdapter adapter(f.machine.Paths());
        ASSERT_GT(adapter.ControllerCount(), 0);
        // Three disks for each case; a creation that is told 2 uses sda and sdb.
        const DeviceId members[] = {DiskIdAt(0, 0, 0), DiskIdAt(0, 1, 0), DiskIdAt(0, 2, 0)};
        // The stub makes nothing: the creation is reported failed after mdadm ran.
        EXPECT_EQ(c.create(adapter, members), DEVICE_ID_NONE);
        // The array is expected at md0, as the machine has none yet. Each @ stands for the
        // machine's dev folder, whose path differs from run to run; it must not hold an @ itself,
        // or the loop below would not end.
        std::string expected = "--create " + f.Dev("md0") + " --run --metadata=1.2 --homehost=<none> " + c.expected;
        for (size_t at; (at = expected.find('@')) != std::string::npos;)
            expected.replace(at, 1, f.machine.root() + "/dev/");
        const auto calls = Changes(f.machine);
        // Exactly one call: nothing else may be asked of mdadm before or after the creation.
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0], expected);
    }
}

// In each case sdb is the disk that is taken and sda is free. The refusal must name the disk and
// the reason. In the mount case it is the partition sdb1 that is mounted, and the whole disk has
// to be refused for it.
TEST(MdChanges, DisksThatHoldSomethingAreRefusedWithWhatTheyHold) {
    struct Case {
        const char* what;
        std::function<void(Fixture&)> prepare;
        const char* named;
    };
    const Case table[] = {
        {"a file system",
         [](Fixture& f) {
             // -F makes mkfs.ext4 accept a plain file in place of a block device. A failed ASSERT
             // in here leaves just the lambda, and the test goes on to the checks below.
             ASSERT_EQ(std::system(("mkfs.ext4 -q -F -L precious " + f.Dev("sdb") + " >/dev/null 2>&1").c_str()), 0);
         },
         "holds a file system (ext4) labelled 'precious'"},
        {"a swap signature",
         [](Fixture& f) { ASSERT_EQ(std::system(("mkswap " + f.Dev("sdb") + " >/dev/null 2>&1").c_str()), 0); },
         "holds a swap signature"},
        {"a partition table",
         [](Fixture& f) {
             // One Linux partition at 2048 and the boot signature.
             unsigned char mbr[SECTOR_SIZE] = {};
             const unsigned char entry[16] = {0x00, 0, 0, 0, 0x83, 0, 0, 0, 0x00, 0x08, 0, 0, 0x00, 0x08, 0, 0};
             std::memcpy(mbr + 446, entry, sizeof entry);
             mbr[510] = 0x55;
             mbr[511] = 0xAA;
             // Opened for reading as well, because opening for writing alone would cut the file to
             // nothing and leave a disk of a single sector.
             std::fstream disk(f.Dev("sdb"), std::ios::in | std::ios::out | std::ios::binary);
             disk.write(reinterpret_cast<const char*>(mbr), sizeof mbr);
         },
         "holds a partition table (dos)"},
        {"a mounted partition", [](Fixture& f) { f.machine.Write("proc/self/mounts", "/dev/sdb1 /srv ext4 rw 0 0\n"); },
         "is mounted"},
        {"a holder", [](Fixture& f) { f.machine.Write("sys/block/sdb/holders/dm-0", ""); }, "is in use by dm-0"},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.what);
        Fixture f;
        // Comes before the adapter is made and scans, so that the scan sees the machine as
        // prepared.
        c.prepare(f);
        MdAdapter adapter(f.machine.Paths());
        adapter.Rescan();
        const DeviceId members[] = {DiskIdAt(0, 0, 0), DiskIdAt(0, 1, 0)};
        EXPECT_EQ(adapter.CreateMirror(members, 2, "Data"), DEVICE_ID_NONE);
        EXPECT_NE(adapter.lastRefusal().find(c.named), std::string::npos) << adapter.lastRefusal();
        EXPECT_NE(adapter.lastRefusal().find("sdb"), std::string::npos);
        EXPECT_TRUE(Changes(f.machine).empty()) << "mdadm was not asked";
    }
}

TEST(MdChanges, RaidTenIsRefusedWithItsReason) {
    Fixture f;
    MdAdapter adapter(f.machine.Paths());
    const DeviceId members[] = {DiskIdAt(0, 0, 0), DiskIdAt(0, 1, 0), DiskIdAt(0, 2, 0), DiskIdAt(0, 3, 0)};
    // Four free disks would be enough for this level, so the refusal is about the level and not
    // about the disks.
    EXPECT_EQ(adapter.CreateRaid10(members, 4, BLOCK_SIZE_CODE_64K, "Both"), DEVICE_ID_NONE);
    EXPECT_NE(adapter.lastRefusal().find("RAID 1/0"), std::string::npos);
    EXPECT_TRUE(Changes(f.machine).empty());
}

// mdadm writes a new name into the superblocks while it assembles, so a running array has to be
// stopped first. The order of the two calls is part of the check.
TEST(MdChanges, ArenameStopsAndAssemblesWithTheNewName) {
    Fixture f;
    f.machine.AddArray({.block = "md0", .name = "Old", .members = {{"sda", "in_sync", "0"}, {"sdb", "in_sync", "1"}}});
    MdAdapter adapter(f.machine.Paths());
    adapter.Rescan();
    EXPECT_TRUE(adapter.SetArrayName(ArrayIdOf(0), "Old")) << "the same name changes nothing";
    EXPECT_TRUE(Changes(f.machine).empty());
    EXPECT_TRUE(adapter.SetArrayName(ArrayIdOf(0), "New"));
    const auto calls = Changes(f.machine);
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[0], "--stop " + f.Dev("md0"));
    // The members are named one by one, in slot order, so that mdadm does not have to search for
    // them.
    EXPECT_EQ(calls[1], "--assemble " + f.Dev("md0") + " --run --homehost=<none> --update=name --name=New " +
                            f.Dev("sda") + " " + f.Dev("sdb"));
}

TEST(MdChanges, SectorsBelowTheDataAreKeptInTheStoreAndTheDiskIsNeverWritten) {
    Fixture f;
    MdAdapter adapter(f.machine.Paths());
    adapter.Rescan();
    // 0xAB occurs nowhere on the fresh disk, so finding it there later proves a write.
    std::vector<uint8_t> sector(SECTOR_SIZE, 0xAB), back(SECTOR_SIZE, 0);
    ASSERT_TRUE(adapter.ReadSectors(0, 1, 0, CONFIG_SECTOR, 1, back.data()));
    EXPECT_EQ(back, std::vector<uint8_t>(SECTOR_SIZE, 0)) << "a sector never written reads as zeros";
    ASSERT_TRUE(adapter.WriteSectors(0, 1, 0, CONFIG_SECTOR, 1, sector.data()));
    ASSERT_TRUE(adapter.ReadSectors(0, 1, 0, CONFIG_SECTOR, 1, back.data()));
    EXPECT_EQ(back, sector);
    // sda on channel 0, after the write went to sdb on channel 1.
    ASSERT_TRUE(adapter.ReadSectors(0, 0, 0, CONFIG_SECTOR, 1, back.data()));
    EXPECT_EQ(back[0], 0) << "each disk has its own";
    EXPECT_FALSE(adapter.WriteSectors(0, 1, 0, DATA_FIRST_SECTOR, 1, sector.data()));
    // Two sectors that start one below the data end on DATA_FIRST_SECTOR. The whole range has to
    // lie below it, not just its start.
    EXPECT_FALSE(adapter.ReadSectors(0, 1, 0, DATA_FIRST_SECTOR - 1, 2, back.data()));
    EXPECT_FALSE(adapter.ReadSectors(0, 5, 0, CONFIG_SECTOR, 1, back.data())) << "no disk there";
    // The device file held zeros to begin with, so one 0xAB anywhere in it would give a write
    // away.
    const std::string disk = ReadWhole(f.Dev("sdb"));
    EXPECT_EQ(disk.find('\xAB'), std::string::npos) << "the disk itself was written";
}

TEST(MdChanges, TransferModesBecomeALibataForceSettingForTheNextBoot) {
    Fixture f;
    MdAdapter adapter(f.machine.Paths());
    adapter.Rescan();
    // Channel 1 is set twice, and the later call must replace this one: the setting below holds
    // mwdma1 for port 2 and no udma2.
    ASSERT_TRUE(adapter.SetTransferMode(DiskIdAt(0, 1, 0), TransferClassCode_UltraDma, 2));
    ASSERT_TRUE(adapter.SetTransferMode(DiskIdAt(0, 0, 0), TransferClassCode_Pio, 4));
    ASSERT_TRUE(adapter.SetTransferMode(DiskIdAt(0, 1, 0), TransferClassCode_MultiwordDma, 1));
    // Mode 6 is above the highest mode the disk reports, 5. The refusal must leave the setting as
    // it was.
    EXPECT_FALSE(adapter.SetTransferMode(DiskIdAt(0, 1, 0), TransferClassCode_UltraDma, 6));
    const std::string setting = ReadWhole(f.machine.Paths().bootSetting);
    // Ports count from 1, so channel 0 is 1.00 and channel 1 is 2.00. The entries come in port
    // order although port 2 was set first, and the closing quote in the search shows that nothing
    // follows them.
    EXPECT_NE(setting.find("libata.force=1.00:pio4,2.00:mwdma1\""), std::string::npos) << setting;
    DeviceStatus s;
    ASSERT_TRUE(adapter.Status(DiskIdAt(0, 1, 0), &s));
    EXPECT_EQ(s.transferClass, TransferClass_UltraDma) << "the current mode stays what the kernel reports";
}

}  // namespace
}  // namespace arvenza::md::testing
