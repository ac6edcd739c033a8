// The arvenza-sim tool: usage errors, refusals, show, flags and presets.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

// DeviceStatus fields at odd offsets (parent, state) are read by value,
// "+s.state", before a check binds a reference to them.

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// Each row breaks the command line itself: a missing, extra or unparsable argument, or an unknown
// word. That is exit 2 with the usage line, unlike the well-formed commands of the next test,
// which the adapter turns down with exit 1.
TEST(SimTool, WrongArgumentsGetAUsageLineAndExit2) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::vector<std::vector<std::string>> wrong{
        {},
        {"no-such-command"},
        {"fail"},
        {"fail", "1:1:1", "extra"},
        {"bad-sector", "1:1:1", "many"},
        {"slow", "1:1:1", "-3"},
        {"set-flag", "1:1:1", "shiny", "on"},
        {"set-flag", "1:1:1", "bootable", "maybe"},
        {"set-state", "1:1:1", "broken"},
        {"set-transfer", "1:1:1", "turbo", "2"},
        {"init", sim.folder() + "-x", "--preset", "huge"},
        {"init", sim.folder() + "-x", "--preset", "demo", "--disk-size", "big"},
        {"init", sim.folder() + "-x", "--preset", "demo", "--disk-size", "1000000"},
        {"init", sim.folder() + "-x", "--preset", "demo", "--disk-size", "4T"},
    };
    // The checks are EXPECT, so one bad row does not hide the rows after it; the printed arguments
    // tell which row failed.
    for (const auto& args : wrong) {
        std::string output;
        EXPECT_EQ(2, sim.RunTool(args, &output)) << ::testing::PrintToString(args) << output;
        EXPECT_TRUE(Contains(output, "usage: arvenza-sim")) << output;
    }
    // The four init rows name this folder, so one look after the loop covers them all: a bad
    // preset or disk size must be refused before anything is created on disk.
    EXPECT_FALSE(std::filesystem::exists(sim.folder() + "-x"));
}

// The arguments here are well formed, but the adapter as it stands rules the operation out. Each
// reason is matched as a part of the output, so the words around it may change freely.
TEST(SimTool, RefusedOperationsSayWhyAndExit1) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    struct Case {
        std::vector<std::string> args;
        const char* why;
    };
    // 1:7:1 reads as a location but has no disk, while disk-one is no location at all, and the two
    // get different messages. The last row aims init at the fixture's own folder, which was filled
    // when the fixture was built.
    const Case cases[] = {
        {{"fail", "1:7:1"}, "no device at 1:7:1"},
        {{"fail", "disk-one"}, "no disk location"},
        {{"set-flag", "1:1:1", "locked", "on"}, "only arrays can be locked"},
        {{"set-transfer", "1:1:1", "mwdma", "3"}, "beyond what"},
        {{"bad-sector", "1:1:1", "99999999"}, "past the end"},
        {{"set-state", "NOPE", "normal"}, "neither a location"},
        {{"init", sim.folder(), "--preset", "demo"}, "holds an adapter already"},
    };
    for (const auto& c : cases) {
        std::string output;
        EXPECT_EQ(1, sim.RunTool(c.args, &output)) << ::testing::PrintToString(c.args);
        EXPECT_TRUE(Contains(output, c.why)) << output;
    }
}

TEST(SimTool, ShowListsEveryDiskWithItsImage) {
    SimAdapterFixture sim("raid01", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::string output;
    ASSERT_EQ(0, sim.RunTool({"show", "--json"}, &output));
    // With exceptions turned off, bad JSON comes back as a discarded value, so the next line can
    // fail with the tool's output instead of a throw.
    const auto json = nlohmann::json::parse(output, nullptr, false);
    ASSERT_FALSE(json.is_discarded()) << output;
    ASSERT_EQ(5u, json["devices"].size());
    for (const auto& d : json["devices"]) {
        // This must stop the test when the key is missing: on a const JSON value, operator[] with
        // an absent key is undefined behaviour, not an empty result.
        ASSERT_TRUE(d.contains("image_path"));
        EXPECT_TRUE(std::filesystem::is_regular_file(d["image_path"].get<std::string>()));
        EXPECT_EQ(sim.ImagePath(d["location"]), d["image_path"].get<std::string>());
    }
    // The type and the name must match on one and the same array. Its position is left open, since
    // the list may hold other arrays too.
    bool raid01 = false;
    for (const auto& a : json["arrays"]) raid01 |= a["type"] == "RAID 0/1" && a["name"] == "RAID01_0";
    EXPECT_TRUE(raid01);
    ASSERT_EQ(0, sim.RunTool({"show"}, &output));
    EXPECT_TRUE(Contains(output, "RAID01_0")) << output;
    // In this preset 1:3:1 stands outside the array, so the text listing has to show free disks as
    // well as arrays.
    EXPECT_TRUE(Contains(output, sim.ImagePath("1:3:1"))) << output;
}

// Every change is made through the tool and read back through the driver. The steps build on each
// other: the lock is taken off and the state set back to normal before the copy at the end, which
// needs a mirror that accepts a rebuild.
TEST(SimTool, FlagsStateAndSpeedReachTheDriver) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Looked up once and used to the end, so the test also relies on the mirror keeping its id
    // through every change the tool makes.
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    ASSERT_EQ(0, sim.RunTool({"set-flag", "RAID_1_0", "locked", "on"}));
    EXPECT_EQ(DeviceFlag_NotAvailable, sim.Status(mirror).flags & DeviceFlag_NotAvailable);
    EXPECT_EQ(DRIVER_HANDLE_NONE, sim.driver()->DiskArray_BeginRebuildingMirror(mirror));  // locked
    int32_t repaired = 0;
    // The same call is repeated after the unlock, with the same sectors 10 to 73, so the lock is
    // the only thing that can explain the different answers.
    EXPECT_FALSE(sim.driver()->DiskArray_VerifyMirrorBlock(mirror, 10, 64, 0, &repaired));
    ASSERT_EQ(0, sim.RunTool({"set-flag", "RAID_1_0", "locked", "off"}));
    EXPECT_TRUE(sim.driver()->DiskArray_VerifyMirrorBlock(mirror, 10, 64, 0, &repaired));
    ASSERT_EQ(0, sim.RunTool({"set-flag", "1:2:2", "bootable", "on"}));
    // Compared whole, not masked as the lock flag was: the disk must carry no flag besides this
    // one.
    EXPECT_EQ(DeviceFlag_Bootable, sim.Status(sim.FindByLocation("1:2:2")).flags);
    ASSERT_EQ(0, sim.RunTool({"set-state", "RAID_1_0", "disabled"}));
    EXPECT_EQ(DeviceState_Disabled, +sim.Status(mirror).state);
    ASSERT_EQ(0, sim.RunTool({"set-state", "RAID_1_0", "normal"}));
    // Mode 3 is accepted for pio, while the refusal test has mwdma 3 turned down on the same disk
    // of the same preset.
    ASSERT_EQ(0, sim.RunTool({"set-transfer", "1:1:1", "pio", "3"}));
    EXPECT_EQ(TransferClass_Pio, sim.Status(sim.FindByLocation("1:1:1")).transferClass);
    EXPECT_EQ(3, sim.Status(sim.FindByLocation("1:1:1")).transferMode);
    // A slow disk still copies correctly.
    ASSERT_EQ(0, sim.RunTool({"slow", "1:2:1", "200"}));
    // The handle ties the next two calls together: the block is copied under it, then the
    // validation is asked for with it.
    const DriverHandle h = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, h);
    EXPECT_TRUE(sim.driver()->DiskArray_RebuildMirrorBlock(h, 10, 2048, MirrorOperation_Duplicate));
    EXPECT_TRUE(sim.driver()->DiskArray_ValidateMirror(h));
    // Reads the image files directly, past the driver, over exactly the 2048 sectors copied from
    // sector 10 on. The rest of the disks is not compared.
    EXPECT_EQ(sim.ReadImage("1:1:1", 10, 2048), sim.ReadImage("1:2:1", 10, 2048));
}

TEST(SimTool, EveryPresetInitsAndListsThroughTheDriver) {
    // topLevel counts only entries without a parent. For raid01 that is 2, the array and the disk
    // 1:3:1, although the tool's own listing shows five disks.
    struct Expect {
        const char* preset;
        size_t controllers;
        size_t topLevel;
    };
    for (const Expect& e : {Expect{"demo", 2, 5}, Expect{"mirror", 1, 3}, Expect{"degraded", 1, 2},
                            Expect{"raid01", 1, 2}, Expect{"large", 8, 128 + 224}}) {
        SimAdapterFixture sim(e.preset, "2M");
        ASSERT_TRUE(sim.ok()) << e.preset << ": " << sim.error();
        EXPECT_EQ(static_cast<int32_t>(e.controllers), sim.driver()->RAIDController_GetNum()) << e.preset;
        EXPECT_EQ(e.topLevel, sim.Members(DEVICE_ID_TOP_LEVEL).size()) << e.preset;
    }
}

}  // namespace
}  // namespace arvenza::testing

namespace arvenza::testing {
namespace {

// arvenzactl over a preset: the Array tree as JSON nodes.
std::string RunArvenzactl(const SimAdapterFixture& sim, const std::string& args, int* code) {
    // The shell splits args into words, so "list --json" arrives as two arguments. popen captures
    // standard output only; 2>&1 adds the error messages that callers look for in the result.
    const std::string command = std::string(ARVENZA_BIN_DIR) + "/arvenzactl --adapter " + sim.folder() + " " + args + " 2>&1";
    std::FILE* pipe = ::popen(command.c_str(), "r");
    std::string output;
    char buffer[4096];
    size_t n;
    while (pipe && (n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) output.append(buffer, n);
    // The pipe has been read to its end by now, so the child cannot be stuck on a full pipe while
    // pclose waits for it. A failed popen or a death by signal ends up as -1, which is no possible
    // exit code.
    const int status = pipe ? ::pclose(pipe) : -1;
    *code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return output;
}

TEST(SimFrontEnd, ArvenzactlListsTheRaid01PresetAsATree) {
    SimAdapterFixture sim("raid01", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    int code = -1;
    const std::string output = RunArvenzactl(sim, "list --json", &code);
    ASSERT_EQ(0, code) << output;
    const auto document = nlohmann::json::parse(output, nullptr, false);
    ASSERT_TRUE(document.is_object() && document.contains("devices")) << output;
    const auto& tree = document["devices"];
    // The same two top-level entries that the driver reports for this preset.
    ASSERT_EQ(2u, tree.size());
    EXPECT_EQ("RAID01_0 (RAID 0/1)", tree[0]["name"]);
    EXPECT_EQ("RAID 0/1", tree[0]["type"]);
    EXPECT_EQ("Normal", tree[0]["state"]);
    EXPECT_EQ("Normal", tree[0]["state_text"]);
    ASSERT_EQ(2u, tree[0]["members"].size());
    // A node's label is its name, a space and the type in brackets. The inner stripe sets have no
    // name, so only the space and the type remain.
    EXPECT_EQ(" (RAID 0)", tree[0]["members"][0]["name"]);
    EXPECT_EQ("1:1:2", tree[0]["members"][0]["members"][1]["location"]);
    EXPECT_EQ("1:2:1", tree[0]["members"][1]["members"][0]["location"]);
    EXPECT_EQ("1:3:1", tree[1]["location"]);
    // Each half of the mirror is a stripe set over several disks, so the array must offer more
    // sectors than the single free disk.
    EXPECT_GT(tree[0]["capacity_sectors"].get<uint32_t>(), tree[1]["capacity_sectors"].get<uint32_t>());
}

TEST(SimFrontEnd, ArvenzactlSaysSoWhenTheAdapterCannotBeRead) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Cut to 10 bytes, the file still exists but its JSON stops short, so arvenzactl meets a
    // damaged adapter, not a missing one.
    std::filesystem::resize_file(sim.folder() + "/adapter.json", 10);
    int code = -1;
    const std::string output = RunArvenzactl(sim, "list", &code);
    EXPECT_EQ(1, code);
    // Both texts are required: the cause, and the message that no controller was found.
    EXPECT_NE(std::string::npos, output.find("is corrupt")) << output;
    EXPECT_NE(std::string::npos, output.find("There is no Controller detected!")) << output;
}

}  // namespace
}  // namespace arvenza::testing
