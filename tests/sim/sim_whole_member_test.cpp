// Only a member holding a mirror's whole data is ever its source: orders of
// faults that leave none such make the mirror Disabled, a copy cannot start
// from a member that lacks data, and only a copy that cleared the valid flag
// makes its target whole.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <functional>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

// DeviceStatus fields at odd offsets (parent, state) are read by value.

constexpr const char* kMirrorName = "RAID_1_0";

// A step on the "mirror" preset: a verb of arvenza-sim, or one of the
// driver's configuration calls, on the disk at a location.
struct Step {
    const char* verb;  // fail, unplug, plug, remove-spare, add-disk
    const char* disk;
};

std::string RunSteps(const SimAdapterFixture& sim, const std::vector<Step>& steps) {
    const DeviceId mirror = sim.FindArray(kMirrorName);
    std::string done;
    for (const Step& s : steps) {
        done += std::string(" ") + s.verb + " " + s.disk;
        const std::string verb = s.verb;
        bool ok;
        const DeviceId disk = sim.FindByLocation(s.disk);
        if (verb == "remove-spare") ok = sim.driver()->DiskArray_RemoveSpareDisk(disk) != 0;
        else if (verb == "add-disk") ok = sim.driver()->DiskArray_AddMirrorDisk(mirror, disk) != 0;
        else ok = sim.RunTool({verb, s.disk}) == 0;
        if (!ok) return done + ": refused";
    }
    return {};
}

// Orders in which the member last holding the whole data goes while the
// other one still lacks some: the mirror must not run on what is left.
TEST(SimWholeMember, WithoutAMemberHoldingTheWholeDataTheMirrorIsDisabled) {
    const struct {
        const char* what;
        std::vector<Step> steps;
        std::vector<Step> back;  // the member with the whole data returns
    } orders[] = {
        {"a disk added without a rebuild, then the old member fails",
         {{"remove-spare", "1:1:2"}, {"fail", "1:2:1"}, {"add-disk", "1:2:2"}, {"fail", "1:1:1"}},
         {{"unplug", "1:1:1"}, {"plug", "1:1:1"}}},
        {"a member unplugged and plugged back, then the other one fails",
         {{"remove-spare", "1:1:2"}, {"unplug", "1:2:1"}, {"plug", "1:2:1"}, {"fail", "1:1:1"}},
         {{"unplug", "1:1:1"}, {"plug", "1:1:1"}}},
        {"a member unplugged and plugged back while the spare is copied onto, then the other one goes",
         {{"unplug", "1:2:1"}, {"plug", "1:2:1"}, {"unplug", "1:1:1"}},
         {{"plug", "1:1:1"}}},
    };
    for (const auto& order : orders) {
        SCOPED_TRACE(order.what);
        SimAdapterFixture sim("mirror", "1M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        ASSERT_EQ("", RunSteps(sim, order.steps));
        const DeviceId mirror = sim.FindArray(kMirrorName);
        EXPECT_EQ(DeviceState_Disabled, +sim.Status(mirror).state);
        EXPECT_EQ(DRIVER_HANDLE_NONE, sim.driver()->DiskArray_BeginRebuildingMirror(mirror));
        // Once the member with the whole data is back, it is the source.
        ASSERT_EQ("", RunSteps(sim, order.back));
        EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state);
        const auto members = sim.Members(mirror);
        ASSERT_FALSE(members.empty());
        EXPECT_EQ(sim.FindByLocation("1:1:1"), members.front().id);
    }
}

// Edits the adapter's state file as a hand edit does (replaced by a rename,
// so the driver reads it again).
bool EditState(const SimAdapterFixture& sim, const std::function<void(nlohmann::json&)>& edit) {
    const std::string path = sim.folder() + "/adapter.json";
    nlohmann::json state;
    {
        std::ifstream in(path);
        state = nlohmann::json::parse(in, nullptr, false);
    }
    if (state.is_discarded()) return false;
    edit(state);
    const std::string temporary = path + ".edit";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << state.dump(1);
        if (!out) return false;
    }
    std::error_code ec;
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

// A state file whose mirror has no whole member (both marked incomplete):
// whatever state it claims, no copy starts from either half.
TEST(SimWholeMember, NoCopyBeginsFromAMemberThatLacksData) {
    for (const char* claimed : {"normal", "needs-rebuild"}) {
        SCOPED_TRACE(claimed);
        SimAdapterFixture sim("mirror", "1M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        ASSERT_TRUE(EditState(sim, [claimed](nlohmann::json& state) {
            for (auto& array : state["arrays"])
                if (array.value("name", "") == kMirrorName) {
                    array["incomplete"] = array["members"];
                    array["state"] = claimed;
                }
        }));
        const DeviceId mirror = sim.FindArray(kMirrorName);
        ASSERT_NE(DEVICE_ID_NONE, mirror);
        EXPECT_EQ(DRIVER_HANDLE_NONE, sim.driver()->DiskArray_BeginRebuildingMirror(mirror));
        EXPECT_NE(DeviceState_Synchronizing, +sim.Status(mirror).state);
    }
}

// A copy of every block, then the valid flag as a row says, then the
// validation. Only a flag last set to 0 (the copy reached its end) makes
// the target whole.
TEST(SimWholeMember, OnlyAValidFlagLastSetToZeroMakesTheTargetWhole) {
    const struct {
        std::vector<int32_t> flags;
        bool whole;
    } rows[] = {{{}, false}, {{1}, false}, {{7}, false}, {{0, 1}, false}, {{0}, true}, {{1, 0}, true}};
    for (const auto& row : rows) {
        std::ostringstream name;
        for (int32_t f : row.flags) name << f << " ";
        SCOPED_TRACE("flags: " + name.str());
        SimAdapterFixture sim("mirror", "1M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        ASSERT_EQ(0, sim.RunTool({"fail", "1:2:1"}));  // the spare 1:1:2 becomes the target
        const DeviceId mirror = sim.FindArray(kMirrorName);
        const uint32_t capacity = sim.Status(mirror).capacity;
        const Driver& driver = sim.driver();
        const DriverHandle copy = driver->DiskArray_BeginRebuildingMirror(mirror);
        ASSERT_NE(DRIVER_HANDLE_NONE, copy);
        const uint32_t block = driver->DiskArray_QueryRebuildingBlockSize();
        ASSERT_NE(0u, block);
        ASSERT_TRUE(driver->DiskArray_RebuildMirrorBlock(copy, 0, 1, MirrorOperation_Rebuild));
        for (uint32_t at = DATA_FIRST_SECTOR; at < capacity; at += block)
            ASSERT_TRUE(driver->DiskArray_RebuildMirrorBlock(copy, at, std::min(block, capacity - at),
                                                             MirrorOperation_Rebuild));
        driver->DiskArray_SetRebuiltSector(copy, capacity);
        for (int32_t f : row.flags) driver->DiskArray_SetValidFlag(copy, f);
        EXPECT_EQ(row.whole, driver->DiskArray_ValidateMirror(copy) != 0);
        EXPECT_EQ(row.whole ? DeviceState_Normal : DeviceState_NeedsRebuild, +sim.Status(mirror).state);
    }
}

}  // namespace
}  // namespace arvenza::testing
