// Every refusal of arvenzactl names its reason, on the simulated demo
// adapter with one mirror: what was typed wrong, which disk is no free disk
// and why, the mirror another program copies, the sector a copy cannot
// read. Nothing is asked or changed before the refusal. (The creation's
// own refusals on free disks are create_cli_test's table.)
#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

class RefusalMessages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ok()) << sim.error();
        ASSERT_EQ(Run({"settings", "set", "LogFile", logFile}).exitCode, 0);
        const ProgramRun created = Run({"create", "raid1", "1:1:1", "1:2:1", "--name", "RAID_1_0", "--yes"});
        ASSERT_EQ(created.exitCode, 0) << created.err;
        mirror = sim.FindArray("RAID_1_0");
        ASSERT_NE(mirror, DEVICE_ID_NONE);
    }

    ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--adapter", sim.folder(), "--settings", settings});
        return RunArvenzactl(folder, args, {"ARVENZA_NO_RESTART=1"});
    }

    SimAdapterFixture sim{"demo", "8M"};
    TempFolder folder;
    std::string settings = folder.File("settings.reg");
    std::string logFile = folder.File("raid.log");
    DeviceId mirror = DEVICE_ID_NONE;
};

TEST_F(RefusalMessages, SayWhy) {
    struct Case {
        std::vector<std::string> args;
        bool copiedElsewhere;  // this process holds a copy of RAID_1_0 meanwhile
        int exitCode;
        const char* says;
    };
    const char* const kCopied = "Array 'RAID_1_0' is being rebuilt by another program";
    const Case cases[] = {
        {{"delete", "RAID_1_0", "--yes"}, true, 1, kCopied},
        {{"verify", "RAID_1_0"}, true, 1, kCopied},
        {{"create", "raid1", "1:1:1", "1:2:2", "--yes"}, false, 1, "1:1:1 belongs to RAID_1_0"},
        {{"lsit"}, false, 2, "unknown command lsit (did you mean list?)"},
        {{"spare", "ad", "RAID_1_0", "1:2:2"}, false, 2, "unknown command spare ad (did you mean spare add?)"},
        {{"create", "raid5", "1:1:2", "1:2:2"}, false, 2, "unknown kind raid5: raid0, raid1, raid01, raid10, jbod"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front() + " " + (c.args.size() > 1 ? c.args[1] : ""));
        DriverHandle copy = DRIVER_HANDLE_NONE;
        if (c.copiedElsewhere) {
            copy = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
            ASSERT_NE(copy, DRIVER_HANDLE_NONE);
        }
        const ProgramRun run = Run(c.args);
        if (copy != DRIVER_HANDLE_NONE) sim.driver()->DiskArray_AbortMirrorRebuilding(copy);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.out << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        EXPECT_EQ(run.err.find("Are you sure"), std::string::npos) << "refused before any question: " << run.err;
        EXPECT_NE(sim.FindArray("RAID_1_0"), DEVICE_ID_NONE);
    }
    EXPECT_EQ(ReadWhole(logFile).find("Deleting"), std::string::npos) << ReadWhole(logFile);
}

// A copy that meets a sector its source cannot read stops there and says
// where, on the command line, in the log, every time it meets it.
TEST_F(RefusalMessages, ACopyStoppedByAnUnreadableSourceSectorNamesDiskAndSector) {
    ASSERT_EQ(sim.RunTool({"bad-sector", "1:1:1", "5000"}), 0);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const ProgramRun run = Run({"rebuild", "RAID_1_0"});
        EXPECT_EQ(run.exitCode, 1) << run.err;
        EXPECT_NE(run.err.find("read error on 1:1:1 at sector 5000"), std::string::npos) << run.err;
    }
    const std::string log = ReadWhole(logFile);
    const std::string entry = "\tArray 'RAID_1_0' rebuilding stopped: read error on 1:1:1 at sector 5000.\r\n";
    const size_t first = log.find(entry);
    ASSERT_NE(first, std::string::npos) << log;
    EXPECT_NE(log.find(entry, first + 1), std::string::npos) << "said again at the second attempt: " << log;
    EXPECT_EQ(log.rfind("W\t", first), log.rfind('\n', first) + 1) << "a Warning: " << log;
}

}  // namespace
}  // namespace arvenza::testing
