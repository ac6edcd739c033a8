// arvenzactl spare, transfer-mode, log save and log clear on a simulated
// adapter: the same checks, messages and log entries as the console's
// dialogs.
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "restart/restart_offer.h"
#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

// Gives each test its own simulated adapter, settings file and log, so a spare removed or a log
// cleared in one test cannot affect another.
class SpareLogCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip or a failed ASSERT in SetUp keeps the test body from running, so the tests can
        // rely on the program and the adapter being there.
        if (!testing::ArvenzactlBuilt()) GTEST_SKIP() << "arvenzactl is not built";
        ASSERT_TRUE(sim.ok()) << sim.error();
        // The settings file points the program at a log inside the temporary folder, which is how
        // the tests can read back the entries it writes.
        WriteWhole(settings, "REGEDIT4\n\"LogFile\"=\"" + log + "\"\n");
    }
    testing::ProgramRun Run(std::vector<std::string> args) {
        // The common options go in front of the subcommand. The list is taken by value, so the
        // insertion does not touch the caller's arguments.
        args.insert(args.begin(), {"--settings", settings, "--adapter", sim.folder()});
        return testing::RunArvenzactl(folder, args);
    }
    testing::SimAdapterFixture sim{"mirror", "8M"};
    // Must stay above the two paths: members are initialized in the order of their declaration,
    // and both paths are made from the folder.
    TempFolder folder;
    const std::string settings = folder.File("settings.reg");
    const std::string log = folder.File("RAID.LOG");
};

// The mirror preset: RAID_1_0 of 1:1:1 and 1:2:1 with the spare 1:1:2;
// free disks 1:2:2 (same size) and 1:3:1 (larger).
TEST_F(SpareLogCliTest, SpareRemoveThenAddWriteTheWizardsEntries) {
    // The preset starts with a spare, so adding is refused until the removal below has gone
    // through.
    auto run = Run({"spare", "add", "RAID_1_0", "1:2:2"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("has a spare disk already"), std::string::npos) << run.err;

    run = Run({"spare", "remove", "RAID_1_0"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, "Remove spare disk successful.\n");
    run = Run({"spare", "remove", "1:1:1"});  // by a member's location
    // A refusal exits with 1 and puts its message on the error stream, whereas success writes to
    // standard output.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err, "This RAID 1 (Mirroring) Array doesn't have the spare disk!\n");

    // Both refusals must leave the mirror without a spare, or the valid add that follows would
    // fail.
    EXPECT_EQ(Run({"spare", "add", "RAID_1_0", "1:1:1"}).exitCode, 1);  // a member is no free disk
    EXPECT_EQ(Run({"spare", "add", "Nothing", "1:2:2"}).exitCode, 1);
    run = Run({"spare", "add", "RAID_1_0", "1:2:2"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    // Where the dialog asks about a reboot, the command prints a fixed line after the same success
    // text.
    EXPECT_EQ(run.out, std::string("A spare disk has been successfully created.\n") + kChangesAppliedAtOnceText + "\n")
        << run.out;
    // The new spare is expected as the last of the array's members.
    EXPECT_EQ(sim.Members(sim.FindArray("RAID_1_0")).back().isSpare, 1);

    const std::string text = ReadWhole(log);
    EXPECT_NE(text.find("I\t"), std::string::npos);
    // The leading tab and the closing line break pin the whole text field of the entry. The
    // location 1:1:2 is one-based already, so its numbers are the same in the log.
    EXPECT_NE(text.find("\tDelete spare disk (Controller 1, Channel 1, Device 2.) succeeded(Array 'RAID_1_0').\r\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("\tAdd spare disk (Controller 1, Channel 2, Device 2.) succeeded(Array 'RAID_1_0').\r\n"),
              std::string::npos)
        << text;
}

TEST_F(SpareLogCliTest, TransferModeRefusesAboveTheMaximumAndSaysARestartIsNeeded) {
    const DeviceStatus before = sim.Status(sim.FindByLocation("1:2:2"));
    // Derived from the disk's own maximum, so the request is one step too high whatever the preset
    // reports.
    const int above = before.maxUltraDmaMode + 1;
    auto run = Run({"transfer-mode", "1:2:2", "udma", std::to_string(above)});
    EXPECT_NE(run.exitCode, 0);
    // An unknown family word is a usage error and exits with 2, while a location without a disk
    // exits with 1.
    EXPECT_EQ(Run({"transfer-mode", "1:2:2", "dma", "1"}).exitCode, 2);
    EXPECT_EQ(Run({"transfer-mode", "9:9:9", "pio", "1"}).exitCode, 1);

    run = Run({"transfer-mode", "1:2:2", "pio", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out, std::string("Setting transfer mode succeeded!\n") + kChangesAppliedAtOnceText + "\n");
    // Read again from the adapter, since the status taken before the change is a copy and would
    // still show the old mode.
    const DeviceStatus after = sim.Status(sim.FindByLocation("1:2:2"));
    EXPECT_EQ(after.transferClass, TransferClass_Pio);
    EXPECT_EQ(after.transferMode, 3);
    run = Run({"transfer-mode", "1:2:2", "pio", "3"});  // unchanged: no call
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_NE(run.out.find("already"), std::string::npos) << run.out;
    EXPECT_EQ(ReadWhole(log), "");  // transfer modes write no entry
}

// The disk alone lists its modes, by the dialog's marks, as text and as
// JSON; `controllers --json` carries the same list.
// The demo preset's 1:1:2 is an older disk that takes Ultra DMA up to mode 4.
TEST(TransferModeCliTest, ListsTheDisksModesMarkingTheUnsupportedOnes) {
    if (!testing::ArvenzactlBuilt()) GTEST_SKIP() << "arvenzactl is not built";
    // Built here and not taken from the fixture class, because this test needs the demo preset and
    // not the mirror.
    testing::SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    TempFolder folder;
    const auto Run = [&](std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", folder.File("settings.reg"), "--adapter", sim.folder()});
        return testing::RunArvenzactl(folder, args);
    };
    // Sets a known mode first, so that the row marked as current can be checked word for word.
    ASSERT_EQ(Run({"transfer-mode", "1:1:2", "pio", "3"}).exitCode, 0);
    const DeviceStatus disk = sim.Status(sim.FindByLocation("1:1:2"));
    // The list ends at Ultra DMA 5, so a maximum below 5 is needed for an unsupported row to
    // exist. With a maximum of 4, the row looked for below is udma 5.
    ASSERT_LT(disk.maxUltraDmaMode, 5) << "the older disk has an Ultra DMA mode it does not take";
    const auto text = Run({"transfer-mode", "1:1:2"});
    EXPECT_EQ(text.exitCode, 0) << text.err;
    EXPECT_NE(text.out.find("now PIO Mode 3"), std::string::npos) << text.out;
    EXPECT_NE(text.out.find("  pio 3    PIO Mode 3     (11.1MBytes/second)  (current)\n"), std::string::npos)
        << text.out;
    const std::string udmaAbove = "  udma " + std::to_string(disk.maxUltraDmaMode + 1) + " ";
    const size_t above = text.out.find(udmaAbove);
    ASSERT_NE(above, std::string::npos) << "the sim disk's maximum leaves a mode above it: " << text.out;
    // Cuts out the one row up to its line end, so that the same words on another row cannot
    // satisfy the check.
    EXPECT_NE(text.out.substr(above, text.out.find('\n', above) - above).find("(not supported by the disk)"),
              std::string::npos)
        << text.out;

    const auto listed = Run({"transfer-mode", "1:1:2", "--json"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    const auto document = nlohmann::json::parse(listed.out);
    EXPECT_EQ(document["schema_version"], 1);
    EXPECT_EQ(document["transfer_mode"], "PIO Mode 3");
    int current = 0, unsupported = 0;
    for (const auto& row : document["transfer_modes"]) {
        current += row["current"].get<bool>();
        unsupported += !row["supported"].get<bool>();
        if (row["current"]) EXPECT_EQ(row["family"], "pio");
        if (!row["supported"]) EXPECT_GT(row["mode"].get<int>(), row["family"] == "udma" ? disk.maxUltraDmaMode : disk.maxMwDmaMode);
    }
    EXPECT_EQ(current, 1);
    // Ultra DMA has modes 0 to 5 and multiword DMA 0 to 2, so each family adds its top mode minus
    // the disk's maximum. Maxima of 4 and 2 give 1 + 0 = 1 unsupported row.
    EXPECT_EQ(unsupported, 5 - disk.maxUltraDmaMode + 2 - disk.maxMwDmaMode);

    const auto controllers = nlohmann::json::parse(Run({"controllers", "--json"}).out);
    // Without this flag the loops would pass silently if the disk were not in the output at all.
    bool found = false;
    for (const auto& controller : controllers["controllers"])
        for (const auto& channel : controller["channels"])
            for (const auto& device : channel["devices"])
                if (device["location"] == "1:1:2") {
                    found = true;
                    // Compares the whole JSON arrays, so the rows must agree in order and in every
                    // field.
                    EXPECT_EQ(device["transfer_modes"], document["transfer_modes"]);
                }
    EXPECT_TRUE(found);

    // A family without its mode, or a list with a mode, is a usage error.
    EXPECT_EQ(Run({"transfer-mode", "1:1:2", "udma"}).exitCode, 2);
    EXPECT_EQ(Run({"transfer-mode", "1:1:2", "udma", "2", "--json"}).exitCode, 2);
    EXPECT_EQ(Run({"transfer-mode", "9:9:9"}).exitCode, 1);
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
    // The filter goes by the kind shown, so E also finds the row with the letter X. The start date
    // itself is included, and the second save replaces the first copy.
    run = Run({"log", "save", copy, "--kind", "E", "--since", "2026-03-08"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(ReadWhole(copy), "Critical\t03/08/2026 11:00:00\todd letter\r\n");
    EXPECT_EQ(Run({"log", "save", folder.File("no/such/dir.txt")}).exitCode, 1);

    // Runs just when standard input is no terminal. The clear then has to be confirmed with --yes;
    // without it the command exits with 2 and the log keeps its contents.
    if (!::isatty(STDIN_FILENO)) {
        run = Run({"log", "clear"});
        EXPECT_EQ(run.exitCode, 2);
        EXPECT_NE(run.err.find("--yes"), std::string::npos);
        EXPECT_FALSE(ReadWhole(log).empty());
    }
    EXPECT_EQ(Run({"log", "clear", "--yes"}).exitCode, 0);
    // Clearing removes the file itself and does not merely empty it, which is why a second clear
    // has nothing to delete.
    EXPECT_NE(access(log.c_str(), F_OK), 0);
    EXPECT_EQ(Run({"log", "clear", "--yes"}).exitCode, 1);  // nothing to delete
    EXPECT_EQ(Run({"log"}).exitCode, 0);  // the plain listing still works beside the subcommands
}

}  // namespace
}  // namespace arvenza
