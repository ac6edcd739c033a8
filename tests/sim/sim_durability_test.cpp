// A mirror saved as Normal rests on data that is on stable storage: the
// validation syncs both halves' images before the state file that calls the
// mirror Normal replaces the old one.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "sim_fixture.h"
#include "sync_call_recorder.h"

namespace arvenza::testing {
namespace {

// DeviceStatus fields at odd offsets (parent, state) are read by value.

std::string Canonical(const std::string& path) { return std::filesystem::weakly_canonical(path).string(); }

TEST(SimDurability, TheImagesAreSyncedBeforeTheStateCallsTheMirrorNormal) {
    SimAdapterFixture sim("mirror", "1M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_EQ(0, sim.RunTool({"fail", "1:2:1"}));  // the spare 1:1:2 becomes the target
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    const uint32_t capacity = sim.Status(mirror).capacity;
    const Driver& driver = sim.driver();
    const DriverHandle copy = driver->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, copy);
    const uint32_t block = driver->DiskArray_QueryRebuildingBlockSize();
    ASSERT_NE(0u, block);
    ASSERT_TRUE(driver->DiskArray_RebuildMirrorBlock(copy, 0, 1, MirrorOperation_Rebuild));
    for (uint32_t at = DATA_FIRST_SECTOR; at < capacity; at += block)
        ASSERT_TRUE(
            driver->DiskArray_RebuildMirrorBlock(copy, at, std::min(block, capacity - at), MirrorOperation_Rebuild));
    driver->DiskArray_SetRebuiltSector(copy, capacity);
    driver->DiskArray_SetValidFlag(copy, 0);
    const std::string source = Canonical(sim.ImagePath("1:1:1"));
    const std::string target = Canonical(sim.ImagePath("1:1:2"));
    const std::string stateFile = Canonical(sim.folder() + "/adapter.json");

    std::vector<SyncCall> calls;
    {
        SyncCallRecorder recorder;
        ASSERT_TRUE(driver->DiskArray_ValidateMirror(copy));
        calls = recorder.calls();
    }
    ASSERT_EQ(DeviceState_Normal, +sim.Status(mirror).state);

    const auto saved = std::find_if(calls.begin(), calls.end(), [&](const SyncCall& c) {
        return c.name == "rename" && Canonical(c.to) == stateFile;
    });
    ASSERT_NE(saved, calls.end()) << "the state file was not replaced";
    for (const std::string& image : {source, target}) {
        const auto synced = std::find_if(calls.begin(), saved, [&](const SyncCall& c) {
            return (c.name == "fdatasync" || c.name == "fsync") && Canonical(c.path) == image;
        });
        EXPECT_TRUE(synced != saved) << image << " was not synced before the state was saved";
    }
}

}  // namespace
}  // namespace arvenza::testing
