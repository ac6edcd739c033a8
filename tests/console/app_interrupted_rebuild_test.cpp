// A rebuild onto the spare killed mid-copy (kill -9 of `arvenzactl
// rebuild`), then the real console started over the simulated adapter: as
// the monitor that owns the alerting it logs the mirror without redundancy
// as an error entry and goes on with the copy from the position it
// recorded, before any box could hold it up. A mark put into the spare's
// image below that position behind the adapter's back is still there
// afterwards (the copied part was not copied again); every other sector of
// the new member holds the source's data.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <random>

#include "app/console_app.h"
#include "app/console_startup.h"
#include "app/main_view_factory.h"
#include "app/tray_icon.h"
#include "app_test_support.h"
#include "console_on_sim.h"
#include "sim_fixture.h"
#include "temp_folder.h"
#include "util/format.h"
#include "views/main_view.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::ScriptedInteraction;
using arvenza::testing::ReadWhole;
using arvenza::testing::RunArvenzactl;
using arvenza::testing::SimAdapterFixture;
using arvenza::testing::TempFolder;
using Bytes = std::vector<uint8_t>;

constexpr const char* kMirrorName = "RAID_1_0";
constexpr const char* kSource = "1:1:1";
constexpr const char* kTarget = "1:2:1";
constexpr const char* kSpare = "1:1:2";
constexpr uint32_t kBlockSectors = 256;
constexpr uint32_t kMarkSector = DATA_FIRST_SECTOR + 50;
constexpr int kStepTimeoutMs = 30000;

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(generator());
    return bytes;
}

TEST(InterruptedRebuild, TheConsoleGoesOnFromTheRecordedPositionAtItsStart) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_TRUE(sim.SetRebuildBlockSectors(kBlockSectors));
    const DeviceId mirror = sim.FindArray(kMirrorName);
    const uint32_t capacity = sim.Status(mirror).capacity;
    ASSERT_TRUE(sim.WriteImage(kSource, DATA_FIRST_SECTOR,
                               RandomBytes(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 5)));
    ASSERT_EQ(sim.RunTool({"fail", kTarget}), 0);  // the spare becomes the target
    ASSERT_EQ(sim.RunTool({"slow", kSpare, "2"}), 0);

    TempFolder folder;
    const std::string settings = folder.File("settings.ini");
    const std::string logFile = folder.File("raid.log");
    ASSERT_EQ(RunArvenzactl(folder, {"--settings", settings, "settings", "set", "LogFile", logFile}).exitCode, 0);

    // The position as both halves hold it (stored on one after the other).
    const auto recordedOnBoth = [&] {
        uint32_t lowest = UINT32_MAX;
        for (const char* disk : {kSource, kSpare}) {
            const Bytes config = sim.ReadImage(disk, CONFIG_SECTOR, 1);
            if (config.size() != SECTOR_SIZE) return 0u;
            uint32_t position = 0;
            std::memcpy(&position, config.data() + CONFIG_REBUILD_POSITION_OFFSET, sizeof position);
            lowest = std::min(lowest, position);
        }
        return lowest;
    };
    const std::string program = std::string(ARVENZA_BIN_DIR) + "/arvenzactl";
    const pid_t copier = fork();
    if (copier == 0) {
        const std::string out = folder.File("rebuild.out");
        if (!std::freopen(out.c_str(), "w", stdout)) _exit(126);
        execl(program.c_str(), program.c_str(), "--adapter", sim.folder().c_str(), "--settings", settings.c_str(),
              "rebuild", kMirrorName, static_cast<char*>(nullptr));
        _exit(127);
    }
    ASSERT_GT(copier, 0);
    const bool progressed = ProcessEventsUntil([&] { return recordedOnBoth() > capacity / 4; }, kStepTimeoutMs);
    kill(copier, SIGKILL);
    waitpid(copier, nullptr, 0);
    ASSERT_TRUE(progressed) << ReadWhole(folder.File("rebuild.out"));
    ASSERT_EQ(+sim.Status(mirror).state, DeviceState_NeedsRebuild);
    const uint32_t recorded = recordedOnBoth();
    ASSERT_LT(recorded, capacity);

    const Bytes mark(SECTOR_SIZE, 0x5a);
    ASSERT_TRUE(sim.WriteImage(kSpare, kMarkSector, mark));
    ASSERT_EQ(sim.RunTool({"slow", kSpare, "0"}), 0);
    const auto dataOf = [&](const char* disk) {
        Bytes bytes = sim.ReadImage(disk, 0, 1);
        const Bytes rest = sim.ReadImage(disk, DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR);
        bytes.insert(bytes.end(), rest.begin(), rest.end());
        return bytes;
    };
    Bytes expected = dataOf(kSource);
    std::copy(mark.begin(), mark.end(), expected.begin() + (1 + kMarkSector - DATA_FIRST_SECTOR) * SECTOR_SIZE);

    TrayIcon::SetTrayAvailableForTesting(false);
    ScriptedInteraction user;
    auto startup = apptest::ConsoleOnSim(sim, user, settings);
    ASSERT_EQ(startup->Start(), ConsoleStartup::Result::Run);
    MainView* view = MainViewOf(*startup->frame());
    ASSERT_NE(view, nullptr);
    const MirrorTask* task = view->tasks().FindMirrorTask(mirror);
    ASSERT_NE(task, nullptr) << "nothing went on at start";
    EXPECT_EQ(task->kind(), MirrorKind::Rebuild);

    const std::string entry = Format("Array 'RAID_1_0' has no redundancy at start (NeedsRebuild): its interrupted "
                                     "rebuild goes on from %u%%.",
                                     static_cast<unsigned>(uint64_t{recorded} * 100 / capacity));
    EXPECT_NE(ReadWhole(logFile).find("E\t"), std::string::npos);
    EXPECT_NE(ReadWhole(logFile).find(entry), std::string::npos) << ReadWhole(logFile);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] {
            view->Poll();
            return view->tasks().Empty();
        },
        kStepTimeoutMs));
    EXPECT_NE(ReadWhole(logFile).find("Array 'RAID_1_0' rebuilding succeeded."), std::string::npos)
        << ReadWhole(logFile);
    EXPECT_EQ(+sim.Status(mirror).state, DeviceState_Normal);
    EXPECT_TRUE(dataOf(kSpare) == expected) << "copied again, or differs from the source after the position";
    startup.reset();
    TrayIcon::SetTrayAvailableForTesting(std::nullopt);
}

}  // namespace
}  // namespace arvenza::console
