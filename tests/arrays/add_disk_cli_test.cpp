// arvenzactl add-disk on the simulated adapter: a free disk joins a
// Critical mirror and the mirror is rebuilt to Normal with equal halves;
// what the command refuses leaves the adapter as it was.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "driver/driver_api.h"
#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

// One simulated adapter with a settings file and an event log of its own. The constructor body
// runs after all members are initialised, so Run can already use the folder and both paths there.
struct AddDiskCli {
    explicit AddDiskCli(const char* preset) : sim(preset, "4M") {
        // The log path is stored in the settings file that each later Run passes again, so what
        // those commands log ends up in logFile.
        if (sim.ok()) Run({"settings", "set", "LogFile", logFile});
    }
    ProgramRun Run(std::vector<std::string> args) {
        // The adapter and settings options go in front of the subcommand that the test gives.
        args.insert(args.begin(), {"--adapter", sim.folder(), "--settings", settings});
        return RunArvenzactl(folder, args, {"ARVENZA_NO_RESTART=1"});
    }
    std::vector<uint8_t> Data(const char* location, uint32_t capacity) const {
        // The capacity counts from sector 0, so the sectors before DATA_FIRST_SECTOR are taken off
        // the length. What lies before the data area is left out of the comparison.
        return sim.ReadImage(location, DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR);
    }
    bool Has(const std::string& text, const std::string& in) const { return in.find(text) != std::string::npos; }

    SimAdapterFixture sim;
    TempFolder folder;
    // Initialised from folder, which therefore has to be declared before it.
    std::string settings = folder.File("settings.reg");
    std::string logFile = folder.File("raid.log");
};

// The "degraded" preset: RAID_1_0 is Critical with 1:1:1 healthy and
// 1:2:1 failed; 1:1:2 is free and as large as the mirror.
TEST(AddDiskCliTest, AddsTheFreeDiskAndRebuildsTheMirrorToNormalWithEqualHalves) {
    AddDiskCli c("degraded");
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    const DeviceId mirror = c.sim.FindArray("RAID_1_0");
    ASSERT_EQ(c.sim.Status(mirror).state, DeviceState_Critical);
    const uint32_t capacity = c.sim.Status(mirror).capacity;
    std::vector<uint8_t> pattern(64 * SECTOR_SIZE);
    // The bytes run 3, 10, 17 and so on, modulo 256. They make the healthy half differ from the
    // free disk, so equal halves later can only come from a copy.
    for (size_t i = 0; i < pattern.size(); ++i) pattern[i] = static_cast<uint8_t>(i * 7 + 3);
    ASSERT_TRUE(c.sim.WriteImage("1:1:1", DATA_FIRST_SECTOR, pattern));
    ASSERT_NE(c.Data("1:1:1", capacity), c.Data("1:1:2", capacity));

    const ProgramRun run = c.Run({"add-disk", "RAID_1_0", "1:1:2", "--yes"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(c.Has("Changing Mirror Disk Succeeded!", run.out)) << run.out;
    EXPECT_TRUE(c.Has("Mirror disk rebuilding succeeded!", run.out)) << run.out;
    EXPECT_TRUE(c.Has("% Complete", run.out)) << run.out;
    // The array is looked up by name again, so the check does not depend on the earlier handle
    // outliving the command.
    EXPECT_EQ(c.sim.Status(c.sim.FindArray("RAID_1_0")).state, DeviceState_Normal);
    EXPECT_EQ(c.Data("1:1:1", capacity), c.Data("1:1:2", capacity));
    EXPECT_TRUE(c.Has("Array 'RAID_1_0' rebuilding started.", ReadWhole(c.logFile))) << ReadWhole(c.logFile);
    EXPECT_EQ(c.Run({"status"}).exitCode, 0);
}

TEST(AddDiskCliTest, WithoutRebuildTheMirrorIsLeftNeedingOne) {
    AddDiskCli c("degraded");
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    // The array is given here by the location of its healthy member; the hint in the output still
    // calls it by name.
    const ProgramRun run = c.Run({"add-disk", "1:1:1", "1:1:2", "--yes", "--no-rebuild"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_TRUE(c.Has("`arvenzactl rebuild RAID_1_0`", run.out)) << run.out;
    EXPECT_EQ(c.sim.Status(c.sim.FindArray("RAID_1_0")).state, DeviceState_NeedsRebuild);
    EXPECT_FALSE(c.Has("rebuilding started", ReadWhole(c.logFile)));
}

// The "demo" preset has free disks of two sizes: Vault is made over the
// two larger ones, so the smaller ones are too small for it.
TEST(AddDiskCliTest, RefusesAndChangesNothing) {
    AddDiskCli c("demo");
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    // This leaves 1:1:1 and 1:2:1 as the free disks, both smaller than the new mirror.
    ASSERT_EQ(c.Run({"create", "raid1", "1:1:2", "1:2:2", "--name", "Vault", "--yes"}).exitCode, 0);
    // The disk is too small as well, but the message must give the mirror's state as the reason.
    const ProgramRun normal = c.Run({"add-disk", "Vault", "1:1:1", "--yes"});
    EXPECT_EQ(normal.exitCode, 1);
    EXPECT_TRUE(c.Has("not Critical", normal.err)) << normal.err;
    ASSERT_EQ(c.sim.RunTool({"fail", "1:2:2"}), 0);
    ASSERT_EQ(c.sim.Status(c.sim.FindArray("Vault")).state, DeviceState_Critical);

    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;  // on stderr
    };
    // Exit code 2 stands for an argument that cannot be read as a location, 1 for a request that
    // is well formed but refused. The first and last cases differ only in --yes.
    const std::vector<Case> cases{
        {{"Vault", "1:1:1", "--yes"}, 1,
         "The added in disk(s) size is smaller than the remained array, RAID array rebuild can't perform!"},
        {{"Vault", "1:1:2", "--yes"}, 1, "no free disk at 1:1:2"},  // Vault's own member
        {{"Vault", "1:9:9", "--yes"}, 1, "free disks: 1:1:1, 1:2:1"},
        {{"Vault", "one", "--yes"}, 2, "DISK is a location C:CH:D"},
        {{"Safe", "1:1:1", "--yes"}, 1, "no array \"Safe\""},
        {{"Vault", "1:1:1"}, 1, "confirm with --yes"},
    };
    // The cases run on one adapter, so each also depends on the one before it having changed
    // nothing.
    for (const Case& k : cases) {
        std::vector<std::string> args{"add-disk"};
        args.insert(args.end(), k.args.begin(), k.args.end());
        SCOPED_TRACE(args[1] + " " + args[2]);
        const ProgramRun run = c.Run(args);
        EXPECT_EQ(run.exitCode, k.exitCode) << run.out << run.err;
        EXPECT_TRUE(c.Has(k.says, run.err)) << run.err;
        const DeviceId vault = c.sim.FindArray("Vault");
        EXPECT_EQ(c.sim.Status(vault).state, DeviceState_Critical);
        // The failed disk 1:2:2 still counts as a member, hence two.
        EXPECT_EQ(c.sim.Members(vault).size(), 2u);
        EXPECT_EQ(c.sim.Status(c.sim.FindByLocation("1:1:1")).parent, DEVICE_ID_NONE);
    }
}

}  // namespace
}  // namespace arvenza::testing
