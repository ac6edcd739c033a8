// arvenzactl delete, rename, sync, rescan, check and list --json on the
// simulated mirror adapter: what changes, the answers without a terminal
// (No unless --yes, the reboot only with --reboot), the event log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

struct ArrayCli {
    SimAdapterFixture sim{"mirror", "4M"};
    TempFolder folder;
    std::string settings = folder.File("settings.reg");
    std::string logFile = folder.File("raid.log");

    ArrayCli() {
        if (sim.ok()) Run({"settings", "set", "LogFile", logFile});
    }
    ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--adapter", sim.folder(), "--settings", settings});
        return RunArvenzactl(folder, args, {"ARVENZA_NO_RESTART=1"});
    }
    std::string Log() { return ReadWhole(logFile); }
    bool Has(const std::string& text, const std::string& in) { return in.find(text) != std::string::npos; }
};

TEST(ArrayCliTest, DeleteAsksAndWithoutATerminalOrYesDeletesNothing) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    const ProgramRun refused = c.Run({"delete", "RAID_1_0"});
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(c.Has("All data on the array will be deleted!", refused.err)) << refused.err;
    EXPECT_NE(c.sim.FindArray("RAID_1_0"), DEVICE_ID_NONE);

    // --yes confirms; the reboot offer is still No without --reboot.
    const ProgramRun deleted = c.Run({"delete", "RAID_1_0", "--yes"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.out << deleted.err;
    EXPECT_EQ(c.sim.FindArray("RAID_1_0"), DEVICE_ID_NONE);
    EXPECT_TRUE(c.Has("Do you want to reboot now?\n(answered No)", deleted.err)) << deleted.err;
    EXPECT_FALSE(c.Has("(answered", deleted.out)) << "questions stay off stdout: " << deleted.out;
    EXPECT_TRUE(c.Has("Deleting RAID 1 (Mirroring) Array 'RAID_1_0' succeeded.", c.Log())) << c.Log();
    EXPECT_EQ(c.Run({"delete", "RAID_1_0", "--yes"}).exitCode, 1) << "no such array any more";
}

TEST(ArrayCliTest, DeleteWithRebootAnswersTheOfferYes) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    const ProgramRun run = c.Run({"delete", "RAID_1_0", "--yes", "--reboot"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(c.Has("(answered Yes)", run.err));
    EXPECT_TRUE(c.Has("not restarting: ARVENZA_NO_RESTART is set", run.err)) << run.err;
}

TEST(ArrayCliTest, RenameRefusesALongNameAndAnotherArraysNameAndKeepsTheSameOne) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    struct Case {
        const char* name;
        int exitCode;
        const char* says;
    };
    for (const Case& k : {Case{"TooLongNm", 2, "at most 8 characters"}, Case{"RAID_1_0", 0, "already named"},
                          Case{"Archive1", 0, ""}}) {
        SCOPED_TRACE(k.name);
        const ProgramRun run = c.Run({"rename", "RAID_1_0", k.name});
        EXPECT_EQ(run.exitCode, k.exitCode) << run.out << run.err;
        EXPECT_TRUE(c.Has(k.says, run.out + run.err));
    }
    EXPECT_NE(c.sim.FindArray("Archive1"), DEVICE_ID_NONE);
    EXPECT_FALSE(c.Has("Archive1", c.Log())) << "a rename writes no log entry";
}

TEST(ArrayCliTest, SyncAfterAFinishedCopyAsksFirstAndCopiesOnlyWithYes) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    const DeviceId mirror = c.sim.FindArray("RAID_1_0");
    const uint32_t capacity = c.sim.Status(mirror).capacity;
    c.sim.driver()->DiskArray_SetRebuiltSectorEx(mirror, capacity);

    const ProgramRun declined = c.Run({"sync", "RAID_1_0"});
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_TRUE(c.Has("The mirror has been rebuilt successfully last time !", declined.err)) << declined.err;
    EXPECT_FALSE(c.Has("duplicating started", c.Log()));

    const ProgramRun copied = c.Run({"sync", "RAID_1_0", "--yes"});
    EXPECT_EQ(copied.exitCode, 0) << copied.out << copied.err;
    EXPECT_TRUE(c.Has("Mirror disk duplication succeeded!", copied.out)) << copied.out;
    EXPECT_TRUE(c.Has("Array 'RAID_1_0' duplicating succeeded.", c.Log())) << c.Log();
}

TEST(ArrayCliTest, CheckReportsBrokenAndUnavailableArraysAndDeletesOnlyWhenAsked) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    const ProgramRun clean = c.Run({"check"});
    EXPECT_EQ(clean.exitCode, 0) << clean.out;

    ASSERT_EQ(c.sim.RunTool({"set-state", "RAID_1_0", "critical"}), 0);
    const ProgramRun broken = c.Run({"check"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(c.Has("broken: RAID_1_0 (RAID 1)", broken.out)) << broken.out;
    EXPECT_TRUE(c.Has("Array 'RAID_1_0' is broken. ", c.Log()));

    ASSERT_EQ(c.sim.RunTool({"set-state", "RAID_1_0", "disabled"}), 0);
    const ProgramRun listed = c.Run({"check"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_TRUE(c.Has("unavailable: RAID_1_0 (RAID 1)", listed.out)) << listed.out;
    EXPECT_NE(c.sim.FindArray("RAID_1_0"), DEVICE_ID_NONE);

    const ProgramRun deleted = c.Run({"check", "--delete-unavailable"});
    EXPECT_EQ(deleted.exitCode, 0) << deleted.out << deleted.err;
    EXPECT_TRUE(c.Has("Disabled array 'RAID_1_0' is deleted", deleted.out));
    EXPECT_EQ(c.sim.FindArray("RAID_1_0"), DEVICE_ID_NONE);
}

TEST(ArrayCliTest, RescanLogsAndListJsonCarriesTheArraysOwnName) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    EXPECT_EQ(c.Run({"rescan"}).exitCode, 0);
    EXPECT_TRUE(c.Has("Rescan Succeeded!", c.Log()));

    const ProgramRun list = c.Run({"list", "--json"});
    ASSERT_EQ(list.exitCode, 0);
    const nlohmann::json tree = nlohmann::json::parse(list.out).at("devices");
    bool found = false;
    for (const auto& node : tree) {
        if (node.value("type", "") != "RAID 1") {
            EXPECT_FALSE(node.contains("array_name")) << node.dump();
            continue;
        }
        found = true;
        EXPECT_EQ(node["name"], "RAID_1_0 (RAID 1)");
        EXPECT_EQ(node["array_name"], "RAID_1_0");
        for (const auto& member : node["members"]) EXPECT_FALSE(member.contains("array_name"));
    }
    EXPECT_TRUE(found) << list.out;
}

}  // namespace
}  // namespace arvenza::testing
