// arvenzactl create on the simulated demo adapter: the array in the tree
// afterwards, the event-log line, the refusals with their texts and codes.
#include <gtest/gtest.h>

#include <chrono>
#include <random>
#include <thread>

#include "driver/record_text.h"
#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

struct CliBench {
    SimAdapterFixture sim{"demo", "8M"};
    TempFolder folder;
    std::string settings = folder.File("settings.reg");
    std::string logFile = folder.File("raid.log");

    CliBench() {
        if (sim.ok()) Run({"settings", "set", "LogFile", logFile});
    }
    ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--adapter", sim.folder(), "--settings", settings});
        return RunArvenzactl(folder, args, {"ARVENZA_NO_RESTART=1"});
    }
    std::string List() { return Run({"list"}).out; }
    std::string Log() { return ReadWhole(logFile); }
};

struct CreateCase {
    std::vector<std::vector<std::string>> before;  // creations run first
    std::vector<std::string> args;
    std::string treeLine;  // a line of `list` afterwards
    std::string logText;   // in the event log
};

void PrintTo(const CreateCase& c, std::ostream* os) {
    for (const auto& a : c.args) *os << a << " ";
}

class CliCreateKinds : public ::testing::TestWithParam<CreateCase> {};

TEST_P(CliCreateKinds, BuildsTheArrayAndLogsIt) {
    CliBench b;
    ASSERT_TRUE(b.sim.ok()) << b.sim.error();
    for (const auto& before : GetParam().before) ASSERT_EQ(b.Run(before).exitCode, 0);
    const ProgramRun run = b.Run(GetParam().args);
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(b.List().find(GetParam().treeLine), std::string::npos) << b.List();
    EXPECT_NE(b.Log().find(GetParam().logText), std::string::npos) << b.Log();
    EXPECT_NE(run.err.find("(answered No)"), std::string::npos) << "the reboot offer is declined: " << run.err;
    EXPECT_EQ(run.out.find("(answered"), std::string::npos) << "questions stay off stdout: " << run.out;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, CliCreateKinds,
    ::testing::Values(
        CreateCase{{},
                   {"create", "raid1", "1:1:1", "1:1:2", "--duplicate", "--yes"},
                   "RAID_1_0 (RAID 1)  [Normal]",
                   "Creating RAID 1 (Mirroring) Array 'RAID_1_0' succeeded. (Orignal disk:Controller 1, Channel 1, "
                   "Device 1.,Mirror disk:Controller 1, Channel 1, Device 2.)"},
        CreateCase{{},
                   {"create", "raid0", "1:2:2", "1:1:2", "1:1:1", "--block", "32K", "--yes"},
                   "RAID_0_0 (RAID 0)  [Normal]",
                   "Creating RAID 0 (Striping) Array 'RAID_0_0' succeeded. Disk 1: Controller 1, Channel 2, Device 2. "
                   "Disk 2: Controller 1, Channel 1, Device 2. Disk 3: Controller 1, Channel 1, Device 1."},
        CreateCase{{},
                   {"create", "jbod", "1:1:2", "1:1:1", "--yes", "--name", "Vol"},
                   "Vol (JBOD)  [Normal]",
                   "Creating JBOD (Volume) Array 'Vol' succeeded. Disk 1: Controller 1, Channel 1, Device 2. Disk 2: "
                   "Controller 1, Channel 1, Device 1."},
        CreateCase{{},
                   {"create", "raid01", "--yes"},
                   "RAID01_0 (RAID 0/1)  [Normal]",
                   "Creating RAID 0/1 (Mirrored Striping) Array 'RAID01_0' succeeded"},
        CreateCase{{{"create", "raid1", "1:1:1", "1:1:2", "--yes"}, {"create", "raid1", "1:2:1", "1:2:2", "--yes"}},
                   {"create", "raid10", "RAID_1_1", "RAID_1_0", "--yes", "--name", "Fast10"},
                   "Fast10 (RAID 1/0)  [Normal]",
                   "Creating RAID 1 (Mirroring) Array 'RAID_1_1' succeeded"}));

TEST(CliCreate, Raid1CreateOnlyLogLine) {
    CliBench b;
    ASSERT_TRUE(b.sim.ok()) << b.sim.error();
    ASSERT_EQ(b.Run({"create", "raid1", "1:1:1", "1:1:2", "--spare", "1:2:2", "--yes", "--name", "Safe"}).exitCode, 0);
    EXPECT_NE(b.Log().find("Creating RAID 1 (Mirroring) Array 'Safe' succeeded. (Orignal disk:Controller 1, Channel "
                           "1, Device 1.,Mirror disk:Controller 1, Channel 1, Device 2.,Spare disk:Controller 1, "
                           "Channel 2, Device 2.)"),
              std::string::npos)
        << b.Log();
}

TEST(CliCreate, RefusalsNameTheirReasonAndChangeNothing) {
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string reason;  // on stderr
    };
    const std::vector<Case> cases{
        {{"create", "raid1", "1:1:2", "1:1:1", "--yes"}, 1,
         "The capacity of the Source Disk must be equal to or smaller than the Target Disk or Spare Disk."},
        {{"create", "raid1", "1:1:1", "1:1:2"}, 1, "without a terminal confirm with --yes"},
        {{"create", "raid1", "1:1:1", "1:1:1", "--yes"}, 1, "1:1:1 is given twice"},
        {{"create", "raid1", "1:1:1", "2:1:1", "--yes"}, 1, "2:1:1 is a CD-ROM drive, not a hard disk"},
        {{"create", "raid1", "1:1:1", "3:1:1", "--yes"}, 1, "there is no disk at 3:1:1"},
        {{"create", "raid0", "1:1:1", "--yes"}, 1,
         "You must select at least two disks to create a RAID 0 (Striping) Array."},
        {{"create", "jbod", "1:1:1", "--yes"}, 1, "You must select at least two disks to create a JBOD (Volume) Array."},
        {{"create", "raid0", "1:1:1", "1:1:2", "--name", "TooLongNm", "--yes"}, 2, "at most 8 characters"},
        {{"create", "raid0", "1:1:1", "1:1:2", "--block", "8K", "--yes"}, 2, "8K"},
        {{"create", "raid10", "A", "B", "--yes"}, 1, "not enough disks"},
    };
    for (const Case& c : cases) {
        CliBench b;
        ASSERT_TRUE(b.sim.ok()) << b.sim.error();
        const std::string treeBefore = b.List();
        const ProgramRun run = b.Run(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << c.reason << "\n" << run.out << run.err;
        EXPECT_NE(run.err.find(c.reason), std::string::npos) << run.err;
        EXPECT_EQ(b.List(), treeBefore) << c.reason;
    }
}

TEST(CliCreate, ATakenNameIsRefusedAndAnotherCaseAccepted) {
    CliBench b;
    ASSERT_TRUE(b.sim.ok()) << b.sim.error();
    ASSERT_EQ(b.Run({"create", "raid1", "1:1:1", "1:1:2", "--yes", "--name", "Data"}).exitCode, 0);
    const ProgramRun taken = b.Run({"create", "raid0", "1:2:1", "1:2:2", "--yes", "--name", "Data"});
    EXPECT_EQ(taken.exitCode, 1);
    EXPECT_NE(taken.err.find("Array Name already exists.\nPlease specify a different name."), std::string::npos);
    EXPECT_EQ(b.Run({"create", "raid0", "1:2:1", "1:2:2", "--yes", "--name", "data"}).exitCode, 0);
    EXPECT_NE(b.List().find("data (RAID 0)"), std::string::npos) << b.List();
}

TEST(CliCreate, NamesCountCharactersAndMustFitTheDriversField) {
    CliBench b;
    ASSERT_TRUE(b.sim.ok()) << b.sim.error();
    const std::string eightWide = "\xc3\x84rchiv\xc3\xa9\xc3\x9f";  // 8 characters in 11 bytes
    const ProgramRun wide = b.Run({"create", "raid0", "1:1:1", "1:1:2", "--yes", "--name", eightWide});
    EXPECT_EQ(wide.exitCode, 0) << wide.err;
    EXPECT_NE(b.List().find(eightWide + " (RAID 0)"), std::string::npos) << b.List();
    std::string faces;
    for (int i = 0; i < 8; ++i) faces += "\xF0\x9F\x98\x80";  // 8 characters in 32 bytes: no room for the NUL
    for (const std::string& name : {faces, std::string("ab\xe9")}) {
        const ProgramRun refused = b.Run({"create", "raid0", "1:2:1", "1:2:2", "--yes", "--name", name});
        EXPECT_EQ(refused.exitCode, 2) << refused.err;
        EXPECT_NE(refused.err.find("Please specify a"), std::string::npos) << refused.err;
    }
}

// Two front ends at once, a seeded and bounded number of rounds: two
// creations, or two renames, of one name. However they interleave, the name
// is taken once and the other is refused with the name step's text.
TEST(CliCreate, TwoProgramsAtOnceNeverGiveTwoArraysOneName) {
    CliBench b;
    ASSERT_TRUE(b.sim.ok()) << b.sim.error();
    constexpr int kRounds = 6;
    constexpr unsigned kSeed = 20261218;
    std::mt19937 random(kSeed);
    TempFolder first, second;  // each program's output files
    auto runBoth = [&](std::vector<std::string> one, std::vector<std::string> two) {
        const auto head = std::vector<std::string>{"--adapter", b.sim.folder(), "--settings", b.settings};
        one.insert(one.begin(), head.begin(), head.end());
        two.insert(two.begin(), head.begin(), head.end());
        const auto delay = std::chrono::microseconds(random() % 3000);
        ProgramRun r1;
        std::thread t([&] { r1 = RunArvenzactl(first, one, {"ARVENZA_NO_RESTART=1"}); });
        std::this_thread::sleep_for(delay);
        const ProgramRun r2 = RunArvenzactl(second, two, {"ARVENZA_NO_RESTART=1"});
        t.join();
        return std::pair{r1, r2};
    };
    for (int round = 0; round < kRounds; ++round) {
        SCOPED_TRACE(round);
        const bool renames = random() % 2 == 1;
        std::pair<ProgramRun, ProgramRun> runs;
        if (renames) {
            ASSERT_EQ(b.Run({"create", "raid0", "1:1:1", "1:1:2", "--yes", "--name", "One"}).exitCode, 0);
            ASSERT_EQ(b.Run({"create", "raid0", "1:2:1", "1:2:2", "--yes", "--name", "Two"}).exitCode, 0);
            runs = runBoth({"rename", "One", "Same"}, {"rename", "Two", "Same"});
        } else {
            runs = runBoth({"create", "raid0", "1:1:1", "1:1:2", "--yes", "--name", "Same"},
                           {"create", "jbod", "1:2:1", "1:2:2", "--yes", "--name", "Same"});
        }
        const auto& [r1, r2] = runs;
        EXPECT_EQ((r1.exitCode == 0) + (r2.exitCode == 0), 1) << r1.err << r2.err;
        const ProgramRun& loser = r1.exitCode == 0 ? r2 : r1;
        EXPECT_NE(loser.err.find("Array Name already exists.\nPlease specify a different name."), std::string::npos)
            << loser.err;
        int named = 0;
        for (const auto& e : b.sim.Members(DEVICE_ID_TOP_LEVEL))
            named += FieldText(b.sim.Status(e.id).arrayName) == "Same";
        EXPECT_EQ(named, 1);
        // Back to four free disks for the next round.
        for (const auto& e : b.sim.Members(DEVICE_ID_TOP_LEVEL)) {
            const DeviceStatus s = b.sim.Status(e.id);
            if (s.type == DeviceKind_Raid0) b.sim.driver()->DiskArray_RemoveStripping(e.id);
            if (s.type == DeviceKind_Jbod) b.sim.driver()->DiskArray_RemoveSpan(e.id);
        }
    }
}

TEST(CliCreate, ABootableSourceIsDuplicatedSoItKeepsItsData) {
    CliBench b;
    ASSERT_TRUE(b.sim.ok()) << b.sim.error();
    ASSERT_EQ(b.sim.RunTool({"set-flag", "1:1:1", "bootable", "on"}), 0);
    const std::vector<uint8_t> data(SECTOR_SIZE, 0xC3);
    ASSERT_TRUE(b.sim.WriteImage("1:1:1", 100, data));
    const ProgramRun run = b.Run({"create", "raid1", "1:1:1", "1:1:2", "--yes"});
    ASSERT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_NE(run.out.find("The source disk is bootable"), std::string::npos) << run.out;
    // Said in the reboot offer, which is a question: on stderr.
    EXPECT_NE(run.err.find("duplication finished"), std::string::npos) << run.err;
    EXPECT_EQ(b.sim.ReadImage("1:1:1", 100, 1), data) << "the source keeps its data";
    EXPECT_EQ(b.sim.ReadImage("1:1:2", 100, 1), data) << "and the target has it";
    EXPECT_NE(b.List().find("RAID_1_0 (RAID 1)  [Normal]"), std::string::npos) << b.List();
    // As a target or a stripe member it is refused.
    ASSERT_EQ(b.sim.RunTool({"set-flag", "1:2:1", "bootable", "on"}), 0);
    const ProgramRun target = b.Run({"create", "raid1", "1:2:2", "1:2:1", "--yes"});
    EXPECT_EQ(target.exitCode, 1);
    EXPECT_NE(target.err.find("Bootable disk is not allowed to be a mirror disk or spare disk!"), std::string::npos);
}

}  // namespace
}  // namespace arvenza::testing
