// arvenzactl delete, rename, sync, rescan, check and list --json on the
// simulated mirror adapter: what changes, the answers without a terminal
// (No unless --yes, the reboot only with --reboot), the event log.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <string>
#include <vector>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

// A simulated adapter with settings and a log of its own. Each test makes a new one, so no test
// sees what another changed.
struct ArrayCli {
    explicit ArrayCli(const char* preset = "mirror") : sim(preset, "4M") {
        // The log path is kept in the settings file, which every later Run names again. The tests
        // check that the adapter was made before they rely on the log.
        if (sim.ok()) Run({"settings", "set", "LogFile", logFile});
    }
    SimAdapterFixture sim;
    TempFolder folder;
    // Both paths are built from folder, so it has to stay declared above them.
    std::string settings = folder.File("settings.reg");
    std::string logFile = folder.File("raid.log");

    ProgramRun Run(std::vector<std::string> args) {
        // These options stand before the subcommand, so a test passes only the part it is about.
        args.insert(args.begin(), {"--adapter", sim.folder(), "--settings", settings});
        return RunArvenzactl(folder, args, {"ARVENZA_NO_RESTART=1"});
    }
    // Reads the file anew on each call, so the result includes what the latest command logged.
    std::string Log() { return ReadWhole(logFile); }
    // An empty text is found in every string, so a case that expects "" checks nothing here.
    bool Has(const std::string& text, const std::string& in) { return in.find(text) != std::string::npos; }
};

TEST(ArrayCliTest, DeleteAsksAndWithoutATerminalOrYesDeletesNothing) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    const ProgramRun refused = c.Run({"delete", "RAID_1_0"});
    // Without a terminal the question counts as declined: the warning is still shown on stderr,
    // the command ends with 1 and the array stays.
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
    // The two flags answer separate questions: --yes confirms the deletion and --reboot accepts
    // the restart offer.
    const ProgramRun run = c.Run({"delete", "RAID_1_0", "--yes", "--reboot"});
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_TRUE(c.Has("(answered Yes)", run.err));
    // Nothing on the simulated adapter waits for a restart: none is asked for.
    EXPECT_TRUE(c.Has("The simulated adapter applies changes at once: the computer is not restarted.", run.out))
        << run.out;
    EXPECT_FALSE(c.Has("not restarting", run.err)) << run.err;
}

TEST(ArrayCliTest, RenameRefusesALongNameAndAnotherArraysNameAndKeepsTheSameOne) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    struct Case {
        const char* name;
        int exitCode;
        const char* says;
    };
    // "TooLongNm" has nine characters, one over the limit, while "RAID_1_0" and "Archive1" have
    // exactly eight. Renaming to the current name succeeds with a remark. The real rename has to
    // come last, because the cases before it find the array by its old name.
    for (const Case& k : {Case{"TooLongNm", 2, "at most 8 characters"}, Case{"RAID_1_0", 0, "already named"},
                          Case{"Archive1", 0, ""}}) {
        SCOPED_TRACE(k.name);
        const ProgramRun run = c.Run({"rename", "RAID_1_0", k.name});
        EXPECT_EQ(run.exitCode, k.exitCode) << run.out << run.err;
        EXPECT_TRUE(c.Has(k.says, run.out + run.err));
    }
    EXPECT_NE(c.sim.FindArray("Archive1"), DEVICE_ID_NONE);
    // Only the rename that happened is logged, with both names, as Regular.
    EXPECT_TRUE(c.Has("I\t", c.Log())) << c.Log();
    // The tab before and the line end after the message show that it is the whole last field of
    // its log line.
    EXPECT_TRUE(c.Has("\tArray 'RAID_1_0' renamed to 'Archive1'.\r\n", c.Log())) << c.Log();
    EXPECT_FALSE(c.Has("TooLongNm", c.Log())) << c.Log();
}

TEST(ArrayCliTest, SyncAfterAFinishedCopyAsksFirstAndCopiesOnlyWithYes) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    const DeviceId mirror = c.sim.FindArray("RAID_1_0");
    const uint32_t capacity = c.sim.Status(mirror).capacity;
    // A rebuilt position equal to the capacity marks the copy as finished, which is what makes
    // sync ask before it copies again.
    c.sim.driver()->DiskArray_SetRebuiltSectorEx(mirror, capacity);

    const ProgramRun declined = c.Run({"sync", "RAID_1_0"});
    EXPECT_EQ(declined.exitCode, 1);
    EXPECT_TRUE(c.Has("The mirror has been rebuilt successfully last time !", declined.err)) << declined.err;
    // The declined run must not even log a start; the log is shared with the confirmed run below,
    // so the order of these checks matters.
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
    // Zero means that the check found nothing to report; in the steps below any finding left in
    // place gives 1.
    EXPECT_EQ(clean.exitCode, 0) << clean.out;

    // A Critical mirror still exists and is reported as broken, while a Disabled one further down
    // is reported as unavailable.
    ASSERT_EQ(c.sim.RunTool({"set-state", "RAID_1_0", "critical"}), 0);
    const ProgramRun broken = c.Run({"check"});
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_TRUE(c.Has("broken: RAID_1_0 (RAID 1)", broken.out)) << broken.out;
    EXPECT_TRUE(c.Has("Array 'RAID_1_0' is broken. ", c.Log()));

    ASSERT_EQ(c.sim.RunTool({"set-state", "RAID_1_0", "disabled"}), 0);
    const ProgramRun listed = c.Run({"check"});
    EXPECT_EQ(listed.exitCode, 1);
    EXPECT_TRUE(c.Has("unavailable: RAID_1_0 (RAID 1)", listed.out)) << listed.out;
    // A plain check only reports, so the array is still there.
    EXPECT_NE(c.sim.FindArray("RAID_1_0"), DEVICE_ID_NONE);

    // Deleting follows delete's rules: asked on a terminal, else only with --yes.
    const ProgramRun unasked = c.Run({"check", "--delete-unavailable"});
    EXPECT_EQ(unasked.exitCode, 1) << unasked.out << unasked.err;
    EXPECT_TRUE(c.Has("All data on the array will be deleted!", unasked.err)) << unasked.err;
    EXPECT_TRUE(c.Has("confirm with --yes", unasked.err)) << unasked.err;
    EXPECT_NE(c.sim.FindArray("RAID_1_0"), DEVICE_ID_NONE) << "an array whose disks were only unplugged is kept";

    const ProgramRun deleted = c.Run({"check", "--delete-unavailable", "--yes"});
    // With the unavailable array gone, the same command ends with 0.
    EXPECT_EQ(deleted.exitCode, 0) << deleted.out << deleted.err;
    EXPECT_TRUE(c.Has("Disabled array 'RAID_1_0' is deleted", deleted.out));
    EXPECT_EQ(c.sim.FindArray("RAID_1_0"), DEVICE_ID_NONE);
}

TEST(ArrayCliTest, CheckReportsWhatAnUnfinishedCreationLeftAndRemovesItAsDeleteDoes) {
    ArrayCli c("demo");
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    // What a RAID 0/1 creation ended halfway leaves: its stripes at the top
    // level, one unnamed and one already named; a RAID 0 of the user's stays.
    auto stripe = [&](const char* a, const char* b, const char* name) {
        const DeviceId pair[] = {c.sim.FindByLocation(a), c.sim.FindByLocation(b)};
        return c.sim.driver()->DiskArray_CreateStripping(pair, 2, BLOCK_SIZE_CODE_64K, name);
    };
    // The check counts an unnamed stripe and one called "Array 1" as leftovers, but not the stripe
    // "Fast" that the create command makes later.
    ASSERT_NE(stripe("1:1:1", "1:1:2", ""), DEVICE_ID_NONE);
    ASSERT_NE(stripe("1:2:1", "1:2:2", "Array 1"), DEVICE_ID_NONE);
    const ProgramRun listed = c.Run({"check"});
    EXPECT_EQ(listed.exitCode, 1) << listed.out;
    // The text stops at the "#" because the array's number is not part of what is tested.
    EXPECT_TRUE(c.Has("left by an unfinished creation: Array #", listed.out)) << listed.out;
    EXPECT_TRUE(c.Has("left by an unfinished creation: Array 1 (RAID 0)", listed.out)) << listed.out;

    EXPECT_EQ(c.Run({"check", "--delete-unavailable"}).exitCode, 1) << "not without --yes";
    EXPECT_NE(c.sim.FindArray("Array 1"), DEVICE_ID_NONE);
    // One confirmed run removes both leftover stripes, and their disks can be used again below.
    const ProgramRun removed = c.Run({"check", "--delete-unavailable", "--yes"});
    EXPECT_EQ(removed.exitCode, 0) << removed.out << removed.err;
    EXPECT_TRUE(c.Has("Array 'Array 1' left by an unfinished creation is deleted", removed.out)) << removed.out;
    EXPECT_TRUE(c.Has("Array 'Array 1' left by an unfinished creation is deleted", c.Log()));
    // Four of the five entries are the disks that the stripes held; the fifth is something this
    // test does not touch.
    EXPECT_EQ(c.sim.Members(DEVICE_ID_TOP_LEVEL).size(), 5u) << "the four disks are free again";

    // A mirror whose creation never validated it is what the console offers
    // to duplicate at start: the check names it too.
    ASSERT_EQ(c.Run({"create", "raid0", "1:1:1", "1:1:2", "--yes", "--name", "Fast"}).exitCode, 0);
    const DeviceId halves[] = {c.sim.FindByLocation("1:2:1"), c.sim.FindByLocation("1:2:2")};
    // Made through the driver alone, the mirror was never validated, so its halves are not known
    // to be equal.
    ASSERT_NE(c.sim.driver()->DiskArray_CreateMirror(halves, 2, "Half"), DEVICE_ID_NONE);
    const ProgramRun half = c.Run({"check"});
    EXPECT_EQ(half.exitCode, 1);
    // The report carries the command that puts it right, with the array's name filled in.
    EXPECT_TRUE(c.Has("needs duplication: Half (RAID 1): run `arvenzactl sync Half`", half.out)) << half.out;
    EXPECT_FALSE(c.Has("Fast", half.out)) << "the user's own RAID 0 is no leftover";
}

TEST(ArrayCliTest, MessagesSayWhatIsWrong) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    // This state is what the two add-disk cases need: the mirror wants a rebuild, not another
    // disk.
    ASSERT_EQ(c.sim.RunTool({"set-state", "RAID_1_0", "needs-rebuild"}), 0);
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        std::string says;  // on stderr
    };
    // Exit code 2 is for a name that is unusable in itself, 1 for a request that the adapter's
    // contents rule out. The bytes FF and FE never occur in UTF-8. The last two cases run the same
    // command and check two parts of its message.
    const std::vector<Case> cases{
        {{"create", "raid1", "9:9:9", "1:1:2", "--yes"}, 1, "there is no disk at 9:9:9"},
        {{"rename", "RAID_1_0", ""}, 2, "The array name is empty."},
        {{"rename", "RAID_1_0", "\xff\xfe"}, 2, "The array name is not text (its bytes are not UTF-8)."},
        {{"add-disk", "RAID_1_0", "1:1:2", "--yes"}, 1, "\"RAID_1_0\" needs a rebuild"},
        {{"add-disk", "RAID_1_0", "1:1:2", "--yes"}, 1, "rebuild it (`arvenzactl rebuild RAID_1_0`)"},
    };
    // No case may change the adapter, since the next one runs on the same one.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.says);
        const ProgramRun run = c.Run(k.args);
        EXPECT_EQ(run.exitCode, k.exitCode) << run.out << run.err;
        EXPECT_TRUE(c.Has(k.says, run.err)) << run.err;
    }
    EXPECT_NE(c.sim.FindArray("RAID_1_0"), DEVICE_ID_NONE) << "nothing renamed";
}

TEST(ArrayCliTest, AnAmbiguousNameIsRefusedAndTheArrayTakenByLocationOrId) {
    ArrayCli c("demo");
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    ASSERT_EQ(c.Run({"create", "raid0", "1:1:1", "1:1:2", "--yes", "--name", "One"}).exitCode, 0);
    ASSERT_EQ(c.Run({"create", "raid0", "1:2:1", "1:2:2", "--yes", "--name", "Two"}).exitCode, 0);
    // Two arrays of one name, as an older adapter may hold them.
    const std::string file = c.sim.folder() + "/adapter.json";
    // The state file is rewritten between two commands. Each command is a program run of its own
    // and reads the file again, so the next one sees both arrays under one name.
    nlohmann::json state = nlohmann::json::parse(ReadWhole(file));
    for (auto& array : state["arrays"]) array["name"] = "Same";
    WriteWhole(file, state.dump(1) + "\n");

    // The confirmation does not settle which array is meant: the command refuses and lists the
    // members by which the two can be told apart.
    const ProgramRun ambiguous = c.Run({"delete", "Same", "--yes"});
    EXPECT_EQ(ambiguous.exitCode, 1);
    EXPECT_TRUE(c.Has("\"Same\" names more than one array", ambiguous.err)) << ambiguous.err;
    EXPECT_TRUE(c.Has("RAID 0 of 1:2:1, 1:2:2", ambiguous.err)) << ambiguous.err;

    // A member's location names the array that holds it, here the second one. The rename also
    // leaves a single array called "Same".
    const ProgramRun byLocation = c.Run({"rename", "1:2:2", "Two"});
    EXPECT_EQ(byLocation.exitCode, 0) << byLocation.err;
    const DeviceId two = c.sim.FindArray("Two");
    ASSERT_NE(two, DEVICE_ID_NONE);
    // Finding 1:2:1 as the first member shows that the array at that location was renamed and not
    // the other one.
    EXPECT_EQ(c.sim.Members(two)[0].id, c.sim.FindByLocation("1:2:1"));

    const nlohmann::json tree = nlohmann::json::parse(c.Run({"list", "--json"}).out);
    // Disks have no "array_name", so value() supplies an empty default for them. The numeric id is
    // turned into text because it is passed back as an argument.
    std::string idOfSame;
    for (const auto& node : tree.at("devices"))
        if (node.value("array_name", "") == "Same") idOfSame = std::to_string(node["id"].get<int>());
    ASSERT_FALSE(idOfSame.empty());
    const ProgramRun byId = c.Run({"delete", idOfSame, "--yes"});
    EXPECT_EQ(byId.exitCode, 0) << byId.err;
    // Only the array with that id is gone; the renamed one has to remain.
    EXPECT_EQ(c.sim.FindArray("Same"), DEVICE_ID_NONE);
    EXPECT_NE(c.sim.FindArray("Two"), DEVICE_ID_NONE);
}

TEST(ArrayCliTest, RescanLogsAndListJsonCarriesTheArraysOwnName) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    EXPECT_EQ(c.Run({"rescan"}).exitCode, 0);
    EXPECT_TRUE(c.Has("Rescan Succeeded!", c.Log()));

    const ProgramRun list = c.Run({"list", "--json"});
    ASSERT_EQ(list.exitCode, 0);
    const nlohmann::json tree = nlohmann::json::parse(list.out).at("devices");
    // Guards against a listing without any mirror, for which the loop would pass without checking
    // one.
    bool found = false;
    for (const auto& node : tree) {
        // Whatever is not a RAID 1 at the top level must not have the key at all, not even with an
        // empty value.
        if (node.value("type", "") != "RAID 1") {
            EXPECT_FALSE(node.contains("array_name")) << node.dump();
            continue;
        }
        found = true;
        // "name" is the display text with the type added; "array_name" is the bare name, which a
        // script can pass back to a command.
        EXPECT_EQ(node["name"], "RAID_1_0 (RAID 1)");
        EXPECT_EQ(node["array_name"], "RAID_1_0");
        for (const auto& member : node["members"]) EXPECT_FALSE(member.contains("array_name"));
    }
    EXPECT_TRUE(found) << list.out;
}

// Inner arrays are arrays a script must tell apart too: each carries its
// own name and handle, as top-level arrays do; disks carry neither.
TEST(ArrayCliTest, ListJsonNamesInnerArraysOfARaid10AndARaid01) {
    // Gathers the members of every top-level array of the given type. They are copied, so the
    // result does not depend on the document staying alive. A matching array without "members"
    // makes at() throw, which fails the test.
    const auto innerArrays = [](const nlohmann::json& devices, const std::string& type) {
        std::vector<nlohmann::json> inner;
        for (const auto& node : devices)
            if (node.value("type", "") == type)
                for (const auto& member : node.at("members")) inner.push_back(member);
        return inner;
    };
    {
        ArrayCli c("demo");
        ASSERT_TRUE(c.sim.ok()) << c.sim.error();
        ASSERT_EQ(c.Run({"create", "raid1", "1:1:1", "1:1:2", "--name", "Left", "--yes"}).exitCode, 0);
        ASSERT_EQ(c.Run({"create", "raid1", "1:2:1", "1:2:2", "--name", "Right", "--yes"}).exitCode, 0);
        // The outer array is made from the names of the two mirrors, where the calls above took
        // disk locations.
        const ProgramRun made = c.Run({"create", "raid10", "Left", "Right", "--name", "Both", "--yes"});
        ASSERT_EQ(made.exitCode, 0) << made.err;
        EXPECT_TRUE(c.Has("'Both' (RAID 1/0 array) has been created.", made.out + made.err)) << made.out << made.err;
        const nlohmann::json devices = nlohmann::json::parse(c.Run({"list", "--json"}).out).at("devices");
        std::vector<std::string> names;
        for (const auto& mirror : innerArrays(devices, "RAID 1/0")) {
            names.push_back(mirror.value("array_name", ""));
            EXPECT_TRUE(mirror.contains("id")) << mirror.dump();
            // One level further down are the disks, which must not carry an array name.
            for (const auto& disk : mirror.at("members")) EXPECT_FALSE(disk.contains("array_name")) << disk.dump();
        }
        // The order in which the mirrors are listed is not part of the test, so the names are
        // sorted before they are compared.
        std::sort(names.begin(), names.end());
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        EXPECT_EQ(names, (std::vector<std::string>{"Left", "Right"})) << devices.dump();
    }
    {
        ArrayCli c("raid01");
        ASSERT_TRUE(c.sim.ok()) << c.sim.error();
        const nlohmann::json devices = nlohmann::json::parse(c.Run({"list", "--json"}).out).at("devices");
        const auto halves = innerArrays(devices, "RAID 0/1");
        ASSERT_EQ(halves.size(), 2u) << devices.dump();
        for (const auto& half : halves) {
            // The preset chooses these names, so the test only asks that each half has one.
            EXPECT_FALSE(half.value("array_name", "").empty()) << half.dump();
            EXPECT_TRUE(half.contains("id")) << half.dump();
        }
    }
}

// A mirror that needs a rebuild reads as the console's trees call it and as
// the driver does, in `list` and `status` alike.
TEST(ArrayCliTest, ANeedsRebuildMirrorReadsCriticalAndNeedsRebuildInListAndStatus) {
    ArrayCli c;
    ASSERT_TRUE(c.sim.ok()) << c.sim.error();
    ASSERT_EQ(c.sim.RunTool({"set-state", "RAID_1_0", "needs-rebuild"}), 0);
    const ProgramRun list = c.Run({"list"});
    EXPECT_TRUE(c.Has("RAID_1_0 (RAID 1)  [Critical (NeedsRebuild)]", list.out)) << list.out;
    const ProgramRun status = c.Run({"status"});
    EXPECT_TRUE(c.Has("Critical (NeedsRebuild)", status.out)) << status.out;
    // The document is kept in a variable because the mirror below is a reference into it.
    const nlohmann::json document = nlohmann::json::parse(c.Run({"list", "--json"}).out);
    // Takes the first top-level entry, so the mirror has to be listed ahead of any free disk.
    const auto& mirror = document.at("devices").at(0);
    // The JSON keeps apart what the text output joins: "state" is the exact state and "state_text"
    // the wider word that the trees show.
    EXPECT_EQ(mirror.value("state", ""), "NeedsRebuild");
    EXPECT_EQ(mirror.value("state_text", ""), "Critical");
}

}  // namespace
}  // namespace arvenza::testing
