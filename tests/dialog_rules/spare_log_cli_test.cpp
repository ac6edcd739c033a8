// arvenzactl spare, transfer-mode, log save and log clear on a simulated
// adapter: the same checks, messages and log entries as the console's
// dialogs.
#include <unistd.h>

#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

class SpareLogCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!testing::ArvenzactlBuilt()) GTEST_SKIP() << "arvenzactl is not built";
        ASSERT_TRUE(sim.ok()) << sim.error();
        WriteWhole(settings, "REGEDIT4\n\"LogFile\"=\"" + log + "\"\n");
    }
    testing::ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", settings, "--adapter", sim.folder()});
        return testing::RunArvenzactl(folder, args);
    }
    testing::SimAdapterFixture sim{"mirror", "8M"};
    TempFolder folder;
    const std::string settings = folder.File("settings.reg");
    const std::string log = folder.File("RAID.LOG");
};

// The mirror preset: RAID_1_0 of 1:1:1 and 1:2:1 with the spare 1:1:2;
// free disks 1:2:2 (same size) and 1:3:1 (larger).
TEST_F(SpareLogCliTest, SpareRemoveThenAddWriteTheWizardsEntries) {
    auto run = Run({"spare", "add", "RAID_1_0", "1:2:2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("has a spare disk already"), std::string::npos) << run.err;

    run = Run({"spare", "remove", "RAID_1_0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Remove spare disk successful.\n");
    run = Run({"spare", "remove", "1:1:1"});  // by a member's location
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "This RAID 1 (Mirroring) Array doesn't have the spare disk!\n");

    EXPECT_EQ(Run({"spare", "add", "RAID_1_0", "1:1:1"}).exitCode, 1);  // a member is no free disk
    EXPECT_EQ(Run({"spare", "add", "Nothing", "1:2:2"}).exitCode, 1);
    run = Run({"spare", "add", "RAID_1_0", "1:2:2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_NE(run.out.find("A spare disk has been successfully created.\nRestart the computer"), std::string::npos)
        << run.out;
    EXPECT_EQ(sim.Members(sim.FindArray("RAID_1_0")).back().isSpare, 1);

    const std::string text = ReadWhole(log);
    EXPECT_NE(text.find("I\t"), std::string::npos);
    EXPECT_NE(text.find("\tDelete spare disk (Controller 1, Channel 1, Device 2.) succeeded(Array 'RAID_1_0').\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tAdd spare disk (Controller 1, Channel 2, Device 2.) succeeded(Array 'RAID_1_0').\r\n"),
              std::string::npos)
        << text;
}

TEST_F(SpareLogCliTest, TransferModeRefusesAboveTheMaximumAndSaysARestartIsNeeded) {
    const DeviceStatus before = sim.Status(sim.FindByLocation("1:2:2"));
    const int above = before.maxUltraDmaMode + 1;
    auto run = Run({"transfer-mode", "1:2:2", "udma", std::to_string(above)});
    EXPECT_NE(run.exitCode, 0);
    EXPECT_EQ(Run({"transfer-mode", "1:2:2", "dma", "1"}).exitCode, 2);
    EXPECT_EQ(Run({"transfer-mode", "9:9:9", "pio", "1"}).exitCode, 1);

    run = Run({"transfer-mode", "1:2:2", "pio", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Setting transfer mode succeeded!\nRestart the computer for the change to take effect.\n");
    const DeviceStatus after = sim.Status(sim.FindByLocation("1:2:2"));
    EXPECT_EQ(after.transferClass, TransferClass_Pio);
    EXPECT_EQ(after.transferMode, 3);
    run = Run({"transfer-mode", "1:2:2", "pio", "3"});  // unchanged: no call
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("already"), std::string::npos) << run.out;
    EXPECT_EQ(ReadWhole(log), "");  // transfer modes write no entry
}

TEST_F(SpareLogCliTest, LogSaveWritesTheViewersCopyAndClearDeletesTheLog) {
    WriteWhole(log,
               "I\t-\tLog file has been cleared. Old contents saved to x.old\r\n"
               "I\t03/07/2026 09:00:00\tregular\r\n"
               "W\t03/07/2026 10:00:00\twarning\r\n"
               "X\t03/08/2026 11:00:00\todd letter\r\n");
    const std::string copy = folder.File("copy.txt");
    auto run = Run({"log", "save", copy});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadWhole(copy),
              "Regular \t03/07/2026 09:00:00\tregular\r\n"
              "Warning \t03/07/2026 10:00:00\twarning\r\n"
              "Critical\t03/08/2026 11:00:00\todd letter\r\n");
    run = Run({"log", "save", copy, "--kind", "E", "--since", "2026-03-08"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadWhole(copy), "Critical\t03/08/2026 11:00:00\todd letter\r\n");
    EXPECT_EQ(Run({"log", "save", folder.File("no/such/dir.txt")}).exitCode, 1);

    if (!::isatty(STDIN_FILENO)) {
        run = Run({"log", "clear"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("--yes"), std::string::npos);
        EXPECT_FALSE(ReadWhole(log).empty());
    }
    EXPECT_EQ(Run({"log", "clear", "--yes"}).exitCode, 0);
    EXPECT_NE(access(log.c_str(), F_OK), 0);
    EXPECT_EQ(Run({"log", "clear", "--yes"}).exitCode, 1);  // nothing to delete
    EXPECT_EQ(Run({"log"}).exitCode, 0);  // the plain listing still works beside the subcommands
}

}  // namespace
}  // namespace arvenza
