// The configuration count a watcher asks every second: still while nothing
// changes (status reads, a refused change, a stored copy position), moved by
// any change whoever made it: another instance, the tool, a hand edit.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

// Two instances share one folder, and each step acts through one of them, the tool or the file
// itself while the count is read through `sim`. The steps run in order on the same state and build
// on each other: the array goes from RAID_1_0 to Other, Own and then Hand, so a step moved
// elsewhere would not find its array.
TEST(SimChangeCount, MovesWithEveryChangeAndOnlyThen) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_NE(nullptr, sim.driver()->DiskArray_GetConfigurationCount);
    auto other = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(other->ok()) << other->error();
    const auto count = [&] { return sim.driver()->DiskArray_GetConfigurationCount(); };

    struct Step {
        const char* what;
        bool changes;
        std::function<void()> act;
    };
    const Step steps[] = {
        {"status reads", false, [&] { sim.Status(sim.FindArray("RAID_1_0")); }},
        {"a refused change", false,
         [&] { EXPECT_FALSE(other->driver()->DiskArray_RemoveSpareDisk(other->FindByLocation("1:2:2"))); }},
        {"another instance renames", true,
         [&] { ASSERT_TRUE(other->driver()->DiskArray_SetArrayName(other->FindArray("RAID_1_0"), "Other")); }},
        {"a stored copy position", false,
         [&] { other->driver()->DiskArray_SetRebuiltSectorEx(other->FindArray("Other"), 4096); }},
        {"the tool sets a flag", true, [&] { ASSERT_EQ(0, sim.RunTool({"set-flag", "1:2:2", "bootable", "on"})); }},
        {"an own rename", true,
         [&] { ASSERT_TRUE(sim.driver()->DiskArray_SetArrayName(sim.FindArray("Other"), "Own")); }},
        {"a hand edit", true,
         [&] {
             const std::string path = sim.folder() + "/adapter.json";
             std::string text = ReadWhole(path);
             // The quotes are part of the search, so only a whole JSON string matches; with them
             // the text is 5 characters long, the length replaced below.
             const size_t at = text.find("\"Own\"");
             ASSERT_NE(std::string::npos, at);
             text.replace(at, 5, "\"Hand\"");
             // The temporary stream closes at the end of this statement, so the edit is written
             // out before the count is read.
             std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
         }},
        {"nothing", false, [] {}},
    };
    uint32_t before = count();
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        const uint32_t after = count();
        // Only a difference is required, in either direction; how far the count moves is left
        // open.
        EXPECT_EQ(step.changes, after != before);
        EXPECT_EQ(after, count()) << "asking again changes nothing";
        before = after;
    }
}

}  // namespace
}  // namespace arvenza::testing
