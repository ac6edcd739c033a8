// Health of states nobody asked for: what an interrupted RAID 0/1 creation
// left, and a hand-made state file whose mirror has no whole member. They
// read not healthy in `status`, its JSON and the metrics, by the same rule
// the start-up check uses.
#include <gtest/gtest.h>

#include <string>

#include <nlohmann/json.hpp>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

constexpr int kExitUnhealthy = 3;

struct Health {
    ProgramRun text, json, metrics;
};

Health Read(const TempFolder& folder, const std::string& adapter) {
    return {RunArvenzactl(folder, {"--adapter", adapter, "status"}),
            RunArvenzactl(folder, {"--adapter", adapter, "status", "--json"}),
            RunArvenzactl(folder, {"--adapter", adapter, "metrics"})};
}

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(HalfMadeState, TheStripesAnInterruptedRaid01CreationLeftAreNotHealthy) {
    TempFolder folder;
    SimAdapterFixture sim("demo", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto stripe = [&](const char* a, const char* b, const char* name) {
        const DeviceId pair[] = {sim.FindByLocation(a), sim.FindByLocation(b)};
        return sim.driver()->DiskArray_CreateStripping(pair, 2, BLOCK_SIZE_CODE_64K, name);
    };
    // One left unnamed, one already named, as a creation ended halfway does.
    ASSERT_NE(stripe("1:1:1", "1:1:2", ""), DEVICE_ID_NONE);
    ASSERT_NE(stripe("1:2:1", "1:2:2", "Array 1"), DEVICE_ID_NONE);
    const Health h = Read(folder, sim.folder());
    EXPECT_EQ(h.text.exitCode, kExitUnhealthy) << h.text.out;
    EXPECT_EQ(h.json.exitCode, kExitUnhealthy);
    for (const char* name : {"Array #", "Array 1"}) {
        SCOPED_TRACE(name);
        const size_t line = h.text.out.find(name);
        ASSERT_NE(line, std::string::npos) << h.text.out;
        EXPECT_TRUE(Has(h.text.out.substr(line, h.text.out.find('\n', line) - line),
                        "(not healthy: left by an unfinished RAID 0/1 creation)"))
            << h.text.out;
    }
    EXPECT_TRUE(Has(h.json.out, "\"reason\": \"left by an unfinished RAID 0/1 creation\"")) << h.json.out;
    EXPECT_TRUE(Has(h.metrics.out, "arvenza_array_healthy{array=\"Array 1\",id=\"2\"} 0\n")) << h.metrics.out;

    // The check offers exactly these for deletion.
    const ProgramRun check = RunArvenzactl(folder, {"--adapter", sim.folder(), "check"});
    EXPECT_TRUE(Has(check.out, "left by an unfinished creation: Array 1 (RAID 0)")) << check.out;

    // Once deleted, what the user makes of the same disks is healthy.
    ASSERT_EQ(RunArvenzactl(folder, {"--adapter", sim.folder(), "check", "--delete-unavailable", "--yes"}).exitCode, 0);
    ASSERT_EQ(RunArvenzactl(folder, {"--adapter", sim.folder(), "create", "raid0", "1:1:1", "1:1:2", "--yes", "--name",
                                     "Fast"})
                  .exitCode,
              0);
    const ProgramRun mine = RunArvenzactl(folder, {"--adapter", sim.folder(), "status"});
    EXPECT_EQ(mine.exitCode, 0) << mine.out;
}

// Hand-made: every member of the mirror marked as lacking data, the state
// still saying normal. No half can serve the data or be a copy's source.
TEST(HalfMadeState, AMirrorWithoutAWholeMemberIsDisabledNotHealthy) {
    TempFolder folder;
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string statePath = sim.folder() + "/adapter.json";
    nlohmann::json state = nlohmann::json::parse(ReadWhole(statePath));
    for (auto& array : state["arrays"])
        if (array["kind"] == "raid1") array["incomplete"] = array["members"];
    WriteWhole(statePath, state.dump(1));

    const Health h = Read(folder, sim.folder());
    EXPECT_EQ(h.text.exitCode, kExitUnhealthy) << h.text.out << h.text.err;
    EXPECT_TRUE(Has(h.text.out, "Disabled")) << h.text.out;
    EXPECT_TRUE(Has(h.json.out, "\"healthy\": false")) << h.json.out;
    EXPECT_TRUE(Has(h.metrics.out, "arvenza_array_healthy{array=\"RAID_1_0\",id=\"1\"} 0\n")) << h.metrics.out;
    // A rebuild has no source to copy from.
    EXPECT_NE(RunArvenzactl(folder, {"--adapter", sim.folder(), "rebuild", "RAID_1_0"}).exitCode, 0);
}

// A hand-edited counter behind the numbers in use gives no number twice.
TEST(HalfMadeState, ANewArrayNeverTakesANumberInUse) {
    TempFolder folder;
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string statePath = sim.folder() + "/adapter.json";
    nlohmann::json state = nlohmann::json::parse(ReadWhole(statePath));
    state["next_array_number"] = 1;
    WriteWhole(statePath, state.dump(1));
    const ProgramRun create = RunArvenzactl(
        folder, {"--adapter", sim.folder(), "create", "raid0", "1:2:2", "1:3:1", "--yes", "--name", "Fast"});
    ASSERT_EQ(create.exitCode, 0) << create.out << create.err;
    const ProgramRun metrics = RunArvenzactl(folder, {"--adapter", sim.folder(), "metrics"});
    EXPECT_TRUE(Has(metrics.out, "arvenza_array_healthy{array=\"RAID_1_0\",id=\"1\"} 1\n")) << metrics.out;
    EXPECT_TRUE(Has(metrics.out, "arvenza_array_healthy{array=\"Fast\",id=\"2\"} 1\n")) << metrics.out;
}

}  // namespace
}  // namespace arvenza::testing
