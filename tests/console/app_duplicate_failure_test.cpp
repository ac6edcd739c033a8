// A duplication whose target fails on the way, in the running console on
// the simulated adapter, as an administrator meets it: Duplicate on a RAID 1
// with a spare, the target disk fails during the copy, the copy ends as
// failed, and the failure monitor's automatic rebuild onto the spare starts
// as soon as the copy has ended, while the console's "duplicating failed"
// box is still open (redundancy never waits for a click), to a Normal mirror
// whose new member holds the source's data sector for sector. The event log
// tells it in that order. Without a spare nothing follows the failed copy,
// and the task panel drops its progress and Abort under the open box.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include <random>
#include <utility>

#include "app/alarm.h"
#include "app/console_app.h"
#include "app/console_startup.h"
#include "app/frame_failure_monitor.h"
#include "app/main_frame.h"
#include "app/main_view_factory.h"
#include "app/tray_icon.h"
#include "app_test_support.h"
#include "console_on_sim.h"
#include "common/command_ids.h"
#include "sim_fixture.h"
#include "temp_folder.h"
#include "views/device_tabs.h"
#include "views/device_tree.h"
#include "views/main_view.h"
#include "views/task_panel.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::ScriptedInteraction;
using arvenza::testing::ReadWhole;
using arvenza::testing::SimAdapterFixture;
using arvenza::testing::TempFolder;
using Bytes = std::vector<uint8_t>;
using Entry = std::pair<char, std::string>;  // kind letter, text

// The mirror preset: 1:1:1 the source, 1:2:1 the target, 1:1:2 the spare.
constexpr const char* kMirrorName = "RAID_1_0";
constexpr const char* kSource = "1:1:1";
constexpr const char* kTarget = "1:2:1";
constexpr const char* kSpare = "1:1:2";
constexpr const char* kDiskSize = "4M";
// Small blocks and a slow target: the copy takes a couple of seconds in
// many steps, so it is caught on its way; the spare stays fast.
constexpr uint32_t kBlockSectors = 256;
constexpr const char* kTargetMbps = "2";
constexpr uint32_t kBlocksBeforeTheFailure = 2;
// Long enough for a worker that was between its checkpoint and its next
// block when the copy was held to be inside that block.
constexpr int kSettleMs = 200;
// A modal message box runs the event loop; this lets the view's poll tick
// more than once under it.
constexpr int kMessageOpenMs = MainView::kPollIntervalMs * 3 / 2;
constexpr int kStepTimeoutMs = 20000;

// The alarm's sound is no part of this test.
class SilentBeeper final : public Beeper {
public:
    void Beep(int, int) override {}
};

Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (auto& byte : bytes) byte = static_cast<uint8_t>(generator());
    return bytes;
}

// The entries of the console's log file, in file order.
std::vector<Entry> LogEntries(const std::string& path) {
    std::vector<Entry> entries;
    const std::string text = ReadWhole(path);
    for (size_t at = 0; at < text.size();) {
        size_t end = text.find("\r\n", at);
        if (end == std::string::npos) end = text.size();
        const std::string line = text.substr(at, end - at);
        at = end + 2;
        const size_t dateEnd = line.find('\t', 2);
        if (line.size() < 2 || line[1] != '\t' || dateEnd == std::string::npos) continue;
        entries.emplace_back(line[0], line.substr(dateEnd + 1));
    }
    return entries;
}

class DuplicateTargetFails : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.ok()) << sim.error();
        ASSERT_TRUE(sim.SetRebuildBlockSectors(kBlockSectors));
        ASSERT_GT(sim.driver()->RAIDController_GetNum(), 0);  // reads the edited state
        ASSERT_EQ(sim.driver()->DiskArray_QueryRebuildingBlockSize(), kBlockSectors);
        mirror = sim.FindArray(kMirrorName);
        ASSERT_NE(mirror, DEVICE_ID_NONE);
        capacity = sim.Status(mirror).capacity;
        ASSERT_GT(capacity, DATA_FIRST_SECTOR + 8 * kBlockSectors);
        // Data everywhere, so no block of the copy is a hole copied at once.
        ASSERT_TRUE(sim.WriteImage(kSource, 0, RandomBytes(SECTOR_SIZE, 1)));
        ASSERT_TRUE(sim.WriteImage(kSource, DATA_FIRST_SECTOR,
                                   RandomBytes(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 2)));
        sourceData = Data(kSource);
        ASSERT_NE(Data(kSpare), sourceData);
        ASSERT_EQ(sim.RunTool({"slow", kTarget, kTargetMbps}), 0);

        TrayIcon::SetTrayAvailableForTesting(false);
        startup = apptest::ConsoleOnSim(sim, user);
        ASSERT_EQ(startup->Start(), ConsoleStartup::Result::Run);
        startup->application()->SetLogFilePath(logFile);
        frame = startup->frame();
        frame->failureMonitor()->alarm().SetBeeper(std::make_unique<SilentBeeper>());
        view = MainViewOf(*frame);
        ASSERT_NE(view, nullptr);
    }
    void TearDown() override {
        if (HasFailure())
            for (const auto& p : user.prompts) std::fprintf(stderr, "prompt: %s | %s\n", p.caption.c_str(), p.text.c_str());
        startup.reset();
        TrayIcon::SetTrayAvailableForTesting(std::nullopt);
    }

    // The data area as the adapter's copies see it: sector 0 and 10 on.
    Bytes Data(const char* location) const {
        Bytes data = sim.ReadImage(location, 0, 1);
        const Bytes rest = sim.ReadImage(location, DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR);
        data.insert(data.end(), rest.begin(), rest.end());
        return data;
    }
    // The kind of the mirror's task in the view's list, by its verb.
    std::string TaskOnTheMirror() const {
        const MirrorTask* task = view->tasks().FindMirrorTask(mirror);
        return task ? MirrorKindVerb(task->kind()) : "none";
    }
    std::vector<Entry> LogSince(size_t first) const {
        std::vector<Entry> all = LogEntries(logFile);
        return first < all.size() ? std::vector<Entry>(all.begin() + static_cast<long>(first), all.end())
                                  : std::vector<Entry>{};
    }
    bool Logged(const std::string& text) const {
        for (const Entry& e : LogEntries(logFile))
            if (e.second == text) return true;
        return false;
    }

    SimAdapterFixture sim{"mirror", kDiskSize};
    TempFolder folder;
    std::string logFile = folder.File("raid.log");
    ScriptedInteraction user;
    std::unique_ptr<ConsoleStartup> startup;
    MainFrame* frame = nullptr;
    MainView* view = nullptr;
    DeviceId mirror = DEVICE_ID_NONE;
    uint32_t capacity = 0;
    Bytes sourceData;
};

TEST_F(DuplicateTargetFails, TheFailedCopyEndsFirstThenTheSpareIsRebuiltToANormalMirror) {
    DeviceTreeItem* item = frame->treePane()->arrayTree().FindItem(mirror);
    ASSERT_NE(item, nullptr);
    frame->treePane()->arrayTree().setCurrentItem(item);
    const size_t logBefore = LogEntries(logFile).size();
    QElapsedTimer clock;
    clock.start();

    frame->RunCommand(kCmdDuplicate);
    ASSERT_EQ(TaskOnTheMirror(), "duplicating");
    MirrorTask* copy = view->tasks().FindMirrorTask(mirror);
    ASSERT_TRUE(ProcessEventsUntil(
        [&] { return copy->position() >= DATA_FIRST_SECTOR + kBlocksBeforeTheFailure * kBlockSectors; },
        kStepTimeoutMs));

    // Two observers of one failure: the copy's worker meets it at its next
    // block, the failure monitor when the GUI thread takes the event, in
    // either order. The copy is held between two blocks (as the abort
    // question holds it) while the failure arrives, so the order is fixed:
    // the failure is handled first, then the copy meets it.
    ASSERT_TRUE(copy->Pause());
    ProcessEventsUntil([] { return false; }, kSettleMs);
    ASSERT_EQ(copy->state(), TaskState::Paused) << "the copy ended before the failure";
    const uint32_t heldAt = copy->position();
    ASSERT_LT(heldAt, capacity);

    ASSERT_EQ(sim.RunTool({"fail", kTarget}), 0);
    const std::string failure = "Disk at Controller1-Channel2-Device1 failed";
    ASSERT_TRUE(ProcessEventsUntil([&] { return Logged(failure); }, kStepTimeoutMs));
    // The automatic rebuild was asked for and waits behind the copy.
    ASSERT_TRUE(ProcessEventsUntil([&] { return !view->tasks().deferredRebuilds().empty(); }, kStepTimeoutMs));
    EXPECT_EQ(view->tasks().deferredRebuilds(), std::vector<DeviceId>{mirror});
    EXPECT_EQ(TaskOnTheMirror(), "duplicating") << "no rebuild while the copy is there";
    EXPECT_EQ(int32_t(sim.Status(mirror).state), DeviceState_NeedsRebuild);
    EXPECT_NE(Data(kSpare), sourceData) << "nothing copied onto the spare yet";
    EXPECT_EQ(copy->position(), heldAt);

    // The failed copy's message is open: the rebuild has begun already and
    // runs to its end under it; the panel then shows no task.
    const std::string failedText = "Array 'RAID_1_0' duplicating failed.";
    const std::string rebuilt = "Mirror disk rebuilding succeeded!";
    bool messageSeen = false;
    user.onAsk = [&](const Prompt& p) {
        if (p.text != failedText) return;
        messageSeen = true;
        EXPECT_EQ(p.caption, "Error");
        EXPECT_EQ(p.icon, PromptIcon::Error);
        EXPECT_EQ(TaskOnTheMirror(), "rebuilding") << "the rebuild waits for the failure's message";
        EXPECT_TRUE(Logged("Array 'RAID_1_0' rebuilding started."));
        EXPECT_TRUE(ProcessEventsUntil([&] { return Logged("Array 'RAID_1_0' rebuilding succeeded."); },
                                       kStepTimeoutMs))
            << "the rebuild did not end under the open message";
        EXPECT_TRUE(ProcessEventsUntil([&] { return !view->taskPanel().controlsVisible(); }, kMessageOpenMs))
            << "the panel keeps an ended task under the open message";
    };
    ASSERT_TRUE(copy->Resume());
    copy = nullptr;  // the view's poll removes it
    ASSERT_TRUE(ProcessEventsUntil([&] { return messageSeen; }, kStepTimeoutMs));
    user.onAsk = nullptr;

    ASSERT_TRUE(ProcessEventsUntil([&] { return !user.prompts.empty() && user.prompts.back().text == rebuilt; },
                                   kStepTimeoutMs));
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->tasks().Empty(); }, kStepTimeoutMs));
    std::printf("failed duplication and rebuild in %lld ms\n", static_cast<long long>(clock.elapsed()));

    // What the administrator was told, in order: the failure, the failed
    // copy, the rebuilt mirror.
    std::vector<std::string> told;
    for (const Prompt& p : user.prompts) told.push_back(p.caption + ": " + p.text.substr(0, p.text.find('\n')));
    EXPECT_EQ(told, (std::vector<std::string>{"Critical error: A critical error has been detected.",
                                              "Error: " + failedText, "Confirmation: " + rebuilt}));
    EXPECT_NE(user.prompts.front().text.find("Description: " + failure), std::string::npos);
    EXPECT_FALSE(frame->failureMonitor()->alarm().beeping()) << "the pop-up closed stops the alarm";
    EXPECT_TRUE(view->tasks().deferredRebuilds().empty());

    EXPECT_EQ(LogSince(logBefore), (std::vector<Entry>{{'I', "Array 'RAID_1_0' duplicating started."},
                                                       {'E', failure},
                                                       {'W', failedText},
                                                       {'I', "Array 'RAID_1_0' rebuilding started."},
                                                       {'I', "Array 'RAID_1_0' rebuilding succeeded."}}));

    // A Normal mirror of the source and the former spare, which holds the
    // source's data; the source itself is as it was.
    EXPECT_EQ(int32_t(sim.Status(mirror).state), DeviceState_Normal);
    std::vector<DeviceId> members;
    for (const DeviceEntry& e : sim.Members(mirror)) members.push_back(e.id);
    EXPECT_EQ(members, (std::vector<DeviceId>{sim.FindByLocation(kSource), sim.FindByLocation(kSpare)}));
    EXPECT_EQ(+sim.Status(sim.FindByLocation(kSpare)).spare, 0);
    EXPECT_EQ(+sim.Status(sim.FindByLocation(kTarget)).parent, DEVICE_ID_NONE) << "the failed disk left the mirror";
    const auto shownMembers = [&] {
        const DeviceTreeItem* shown = frame->treePane()->arrayTree().FindItem(mirror);
        return shown ? shown->childCount() : -1;
    };
    EXPECT_TRUE(ProcessEventsUntil([&] { return shownMembers() == 2; }, kStepTimeoutMs)) << shownMembers();
    EXPECT_TRUE(Data(kSource) == sourceData);
    EXPECT_TRUE(Data(kSpare) == sourceData) << "the new member differs from the source";
    EXPECT_EQ(sim.driver()->DiskArray_GetRebuiltSectorEx(mirror), capacity);
}

TEST_F(DuplicateTargetFails, WithoutASpareTheOpenMessageShowsNoTaskAndNothingFollows) {
    ASSERT_TRUE(sim.driver()->DiskArray_RemoveSpareDisk(sim.FindByLocation(kSpare)));
    frame->treePane()->RefreshTrees(DeviceTabs::kRefreshBothTrees);
    mirror = sim.FindArray(kMirrorName);
    DeviceTreeItem* item = frame->treePane()->arrayTree().FindItem(mirror);
    ASSERT_NE(item, nullptr);
    frame->treePane()->arrayTree().setCurrentItem(item);

    frame->RunCommand(kCmdDuplicate);
    MirrorTask* copy = view->tasks().FindMirrorTask(mirror);
    ASSERT_NE(copy, nullptr);
    ASSERT_TRUE(ProcessEventsUntil([&] { return copy->position() >= DATA_FIRST_SECTOR + kBlockSectors; },
                                   kStepTimeoutMs));
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->taskPanel().controlsVisible(); }, kStepTimeoutMs))
        << "the running copy is not shown";

    const std::string failedText = "Array 'RAID_1_0' duplicating failed.";
    bool messageSeen = false;
    user.onAsk = [&](const Prompt& p) {
        if (p.text != failedText) return;
        messageSeen = true;
        EXPECT_EQ(TaskOnTheMirror(), "none");
        EXPECT_TRUE(ProcessEventsUntil([&] { return !view->taskPanel().controlsVisible(); }, kMessageOpenMs))
            << "the failed copy's progress and Abort stay under its message";
        EXPECT_FALSE(view->taskPanel().abortButton().isVisible());
    };
    ASSERT_EQ(sim.RunTool({"fail", kTarget}), 0);
    copy = nullptr;
    ASSERT_TRUE(ProcessEventsUntil([&] { return messageSeen; }, kStepTimeoutMs));
    user.onAsk = nullptr;
    EXPECT_EQ(int32_t(sim.Status(mirror).state), DeviceState_Critical);
    EXPECT_TRUE(view->tasks().Empty());
    EXPECT_TRUE(view->tasks().deferredRebuilds().empty());
    EXPECT_TRUE(Data(kSource) == sourceData);
}

}  // namespace
}  // namespace arvenza::console
