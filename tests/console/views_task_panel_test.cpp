// The main view as the owner of the mirror tasks: start requests, the poll
// and the task panel, the abort question through the view, verifications
// reported by their posted progress, and what the panel shows for which
// selection. The real view on the fake driver, with scripted answers; the
// workers are held inside a block of the driver where a test needs a task
// to stay running.
#include <gtest/gtest.h>

#include <QSplitter>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "common/window_messages.h"
#include "app_test_support.h"
#include "fake_driver.h"
#include "util/format.h"
#include "views/main_view.h"
#include "views/device_tabs.h"
#include "views/task_panel.h"

namespace arvenza::console {
namespace {

using apptest::ProcessEventsUntil;
using apptest::ScriptedInteraction;
using arvenza::testing::ArrayStatus;
using arvenza::testing::DiskStatus;
using arvenza::testing::FakeDriver;

// Runs a real MainView and DeviceTabs on a FakeDriver and checks which tasks start, what the task
// panel shows and which prompts the user gets. A test calls HoldWorkers, then Start, which sends
// the view a message; the task's worker thread comes back through fake.rebuildBlock into the
// BlockGate and stops there. WaitHeld tells the test that the worker has arrived, Poll brings the
// panel up to date, and Release followed by PollToEmpty lets the tasks end. Prompts gather in
// user.prompts in the order they were asked. The gate must outlive the workers, so the view is
// deleted before it.
constexpr uint32_t kCapacity = 10 + 10 * 64;  // ten blocks of 64 after the first 10 sectors
// Both waits of the gate give up after this time: a held worker goes on as if released, and
// WaitHeld returns false, so a broken test fails instead of hanging. What a test checks while a
// worker is held has to fit into it.
constexpr auto kHoldBound = std::chrono::seconds(10);

// Holds the worker of the n-th task to reach the driver (numbered in the
// order of their first call) inside its call number holdAt[n] (0 is the
// boot sector, 1 the first data block) until released. Workers beyond the
// table, and every worker after the release, are never held.
class BlockGate {
public:
    // Entry n is the call number at which worker n stops: {6, 2} holds the first worker in its
    // sixth data block and the second worker in its second.
    explicit BlockGate(std::vector<int> holdAt) : holdAt_(std::move(holdAt)) {}

    // Runs on the worker's thread in place of the driver's block call. The thread id gives the
    // worker number, and that worker's own call counter is compared with its entry. The result is
    // 1, a block that succeeded, whether the call was held or not.
    int32_t Block() {
        std::unique_lock lock(mutex_);
        // The size is read before the insertion, so the first thread gets 0 and the second 1. A
        // thread already known keeps its number.
        const auto [it, added] = index_.try_emplace(std::this_thread::get_id(), static_cast<int>(index_.size()));
        const int worker = it->second;
        const int call = calls_[worker]++;
        if (worker < static_cast<int>(holdAt_.size()) && call == holdAt_[worker] && !released_) {
            held_.insert(worker);
            // Tells WaitHeld that this worker is in held_; the test thread can look only once the
            // wait below has given up the mutex.
            changed_.notify_all();
            // Waiting frees the mutex, so other workers can pass through their blocks meanwhile.
            // The predicate is needed because the same condition is also notified when another
            // worker arrives.
            changed_.wait_for(lock, kHoldBound, [&] { return released_; });
            held_.erase(worker);
        }
        return 1;
    }
    // The predicate is checked before sleeping, so a worker that was held before this call is
    // found at once. False means that it did not arrive within kHoldBound.
    bool WaitHeld(int worker) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kHoldBound, [&] { return held_.count(worker) != 0; });
    }
    // Lasts for the rest of the gate's life; to hold a worker again, a test needs a new gate from
    // HoldWorkers.
    void Release() {
        std::lock_guard lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    std::vector<int> holdAt_;
    // Guards the maps, held_ and released_, which the workers and the test thread share. holdAt_
    // is not changed after construction.
    std::mutex mutex_;
    std::condition_variable changed_;
    std::map<std::thread::id, int> index_;
    std::map<int, int> calls_;
    // Workers inside their held block at this moment; one that has gone on is taken out again.
    std::set<int> held_;
    bool released_ = false;
};

// Members are destroyed in reverse order, so the frame, which as Qt parent deletes the tabs, goes
// before the duplications, user and fake that the tabs were built with. The view does not wait for
// that: TearDown deletes it while the gate still exists.
class TaskView : public ::testing::Test {
protected:
    // The mirrors and the controller must be in the fake before RefreshTrees reads them. A mirror
    // that a test adds later has no tree item until the next refill, but can still be named in a
    // start request by its id.
    void SetUp() override {
        one = AddMirror("One", 0);
        two = AddMirror("Two", 1);
        ControllerInfo info{};
        info.channelCount = 2;
        fake.AddController(info);
        tabs = new DeviceTabs(fake.driver(), user, &frame, duplications);
        view = new MainView(fake.driver(), &frame);
        frame.addWidget(tabs);
        frame.addWidget(view);
        frame.resize(700, 420);
        view->SetUserInteraction(user);
        // Stands in for the reboot: answers true and leaves a count that a test can compare.
        view->SetRestart([this] {
            ++restarts;
            return true;
        });
        tabs->RefreshTrees(DeviceTabs::kRefreshBothTrees);
        view->FollowSelection(*tabs);
        frame.show();
    }
    void TearDown() override {
        // Comes before the delete, since a worker still held would otherwise sit in its block
        // until kHoldBound has passed.
        if (gate_) gate_->Release();
        delete view;  // stops what still runs
    }

    // The state goes to the array alone; both disks stay Normal. Callers give each mirror its own
    // channel, because the disks take positions 0 and 1 on it.
    DeviceId AddMirror(const char* name, uint32_t channel, int32_t state = DeviceState_Normal) {
        const DeviceId m = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, name, kCapacity, state));
        fake.Add(DiskStatus("A", kCapacity, DeviceState_Normal, 0, channel, 0), m);
        fake.Add(DiskStatus("B", kCapacity, DeviceState_Normal, 0, channel, 1), m);
        return m;
    }
    // The driver hook keeps a plain pointer to the gate, and a second call destroys the first
    // gate. Call it before the tasks start, and again only when no task is left that could still
    // be inside the old one.
    void HoldWorkers(std::vector<int> holdAt) {
        gate_ = std::make_unique<BlockGate>(std::move(holdAt));
        fake.rebuildBlock = [gate = gate_.get()](uint32_t, uint32_t, int32_t) { return gate->Block(); };
    }
    BlockGate& gate() { return *gate_; }
    // The request is sent, not posted, so the view has dealt with it on return and the result
    // tells whether a task was started.
    bool Start(MirrorKind kind, DeviceId mirror) {
        return SendWindowMessage(view, kStartMirrorTask, static_cast<uintptr_t>(kind), DeviceIdParam(mirror));
    }
    void Select(DeviceId id) {
        DeviceTreeItem* item = tabs->arrayTree().FindItem(id);
        ASSERT_NE(item, nullptr);
        tabs->arrayTree().setCurrentItem(item);
    }
    // Polls as the timer does until no mirror task is left, then lets the
    // view tell the outcomes it queued.
    bool PollToEmpty() {
        const bool empty = ProcessEventsUntil([&] {
            view->Poll();
            return view->tasks().mirrorTasks().empty();
        });
        QApplication::processEvents();
        return empty;
    }
    std::vector<std::string> Texts() const {
        std::vector<std::string> texts;
        for (const Prompt& p : user.prompts) texts.push_back(p.text);
        return texts;
    }
    TaskPanel& panel() { return view->taskPanel(); }

    FakeDriver fake;
    DeviceId one = DEVICE_ID_NONE, two = DEVICE_ID_NONE;
    ScriptedInteraction user;
    DuplicationList duplications;
    QSplitter frame;
    DeviceTabs* tabs = nullptr;
    MainView* view = nullptr;
    std::unique_ptr<BlockGate> gate_;
    int restarts = 0;
};

TEST_F(TaskView, ControlsSitAtTheirPlacesWithTheirIdsHiddenUntilATaskRuns) {
    struct Control {
        QWidget* widget;
        int id;
        QRect rect;
    };
    // The rectangles are in the canvas's coordinates, as the canvas is the parent of these
    // controls.
    const Control controls[] = {
        {&panel().abortButton(), 1, QRect(255, 225, 50, 20)},
        {&panel().timeLabel(), 2, QRect(50, 200, 200, 20)},
        {&panel().progressBar(), 3, QRect(50, 225, 200, 20)},
        {&panel().progressLabel(), 4, QRect(50, 250, 200, 30)},
    };
    for (const Control& c : controls) {
        EXPECT_EQ(c.widget->parentWidget(), &view->canvas());
        EXPECT_EQ(c.widget->property(TaskPanel::kControlIdProperty).toInt(), c.id);
        EXPECT_EQ(c.widget->geometry(), c.rect);
        EXPECT_FALSE(c.widget->isVisible());
    }
    EXPECT_EQ(panel().abortButton().text(), "Abort");
    EXPECT_EQ(panel().timeLabel().TextColour(), QColor(0, 150, 150));
    EXPECT_FALSE(panel().timeLabel().IsLink());
    EXPECT_EQ(panel().progressBar().maximum(), 100);
}

TEST_F(TaskView, TwoTasksRunAtOnceAndOnlyTheSelectedMirrorsProgressShows) {
    // Worker 0 stops in the block that starts at sector 330 and worker 1 in the one that starts at
    // 74, of 650 in all, so the two percentages lie well apart.
    HoldWorkers({6, 2});
    Select(one);
    ASSERT_TRUE(Start(MirrorKind::Rebuild, one));
    ASSERT_TRUE(gate().WaitHeld(0));
    ASSERT_TRUE(Start(MirrorKind::Rebuild, two));
    ASSERT_TRUE(gate().WaitHeld(1));
    const uint32_t percentOne = view->tasks().FindMirrorTask(one)->percentComplete();
    const uint32_t percentTwo = view->tasks().FindMirrorTask(two)->percentComplete();
    // With equal percentages the panel could show the wrong mirror's task unnoticed.
    ASSERT_NE(percentOne, percentTwo);

    Select(one);
    view->Poll();
    EXPECT_TRUE(panel().controlsVisible());
    EXPECT_EQ(panel().progressBar().value(), static_cast<int>(percentOne));
    EXPECT_EQ(panel().timeLabel().text(), "Estimating time ...");

    // The other mirror: shown at the next poll.
    Select(two);
    EXPECT_TRUE(panel().controlsVisible());
    view->Poll();
    EXPECT_EQ(panel().progressBar().value(), static_cast<int>(percentTwo));

    // The Controller tab hides the panel; back on the Array tab it shows.
    tabs->setCurrentIndex(DeviceTabs::kControllerTab);
    tabs->controllerTree().setCurrentItem(tabs->controllerTree().topLevelItem(0));
    QApplication::processEvents();
    EXPECT_FALSE(panel().controlsVisible());
    tabs->setCurrentIndex(DeviceTabs::kArrayTab);
    QApplication::processEvents();

    gate().Release();
    ASSERT_TRUE(PollToEmpty());
    EXPECT_EQ(Texts(), (std::vector<std::string>{"Mirror disk rebuilding succeeded!",
                                                 "Mirror disk rebuilding succeeded!"}));
    // The panel is checked after one more poll, which finds no task left to show.
    view->Poll();
    EXPECT_FALSE(panel().controlsVisible());
}

TEST_F(TaskView, EstimatingKeepsThePercentageLabelsText) {
    HoldWorkers({3});
    Select(one);
    ASSERT_TRUE(Start(MirrorKind::Duplicate, one));
    ASSERT_TRUE(gate().WaitHeld(0));
    // This first poll makes the task the shown one. It has to come before the label is set,
    // because a newly shown task starts with an empty percentage.
    view->Poll();
    // As this task said earlier.
    panel().progressLabel().SetText(QStringLiteral("37% Complete"));
    view->Poll();
    EXPECT_EQ(panel().timeLabel().text(), "Estimating time ...");
    EXPECT_EQ(panel().progressLabel().text(), "37% Complete");
}

// The percentage kept while estimating is the shown task's own: a new task
// on the same mirror, or another mirror's task, starts without it.
TEST_F(TaskView, ANewTaskOrAnotherMirrorsTaskStartsWithoutTheLastPercentage) {
    HoldWorkers({3});
    Select(one);
    ASSERT_TRUE(Start(MirrorKind::Duplicate, one));
    ASSERT_TRUE(gate().WaitHeld(0));
    view->Poll();
    panel().progressLabel().SetText(QStringLiteral("25% Complete"));
    gate().Release();
    ASSERT_TRUE(PollToEmpty());

    // The new gate counts workers from 0 again, so the next task on One is worker 0 and the one on
    // Two is worker 1. Replacing the old gate is allowed here since PollToEmpty has seen every
    // task end.
    HoldWorkers({1, 1});
    ASSERT_TRUE(Start(MirrorKind::Duplicate, one));
    ASSERT_TRUE(gate().WaitHeld(0));
    view->Poll();
    EXPECT_EQ(panel().timeLabel().text(), "Estimating time ...");
    EXPECT_EQ(panel().progressLabel().text(), "");
    EXPECT_TRUE(panel().controlsVisible());

    panel().progressLabel().SetText(QStringLiteral("25% Complete"));
    // One's task is still held, so both tasks are in the list and the selection decides whose text
    // the panel shows.
    ASSERT_TRUE(Start(MirrorKind::Duplicate, two));
    ASSERT_TRUE(gate().WaitHeld(1));
    Select(two);
    view->Poll();
    EXPECT_EQ(panel().progressLabel().text(), "");
}

// One's own copy starting and ending refills the tree: the rows the user
// opened and the selected mirror stay.
TEST_F(TaskView, ACopyStartingAndEndingKeepsTheTreeAsTheUserLeftIt) {
    HoldWorkers({2});
    for (DeviceId id : {one, two}) tabs->arrayTree().FindItem(id)->setExpanded(true);
    Select(two);
    ASSERT_TRUE(Start(MirrorKind::Duplicate, two));
    ASSERT_TRUE(gate().WaitHeld(0));
    // Looks the items up anew at each call, because a refill replaces them and pointers taken
    // before it would dangle.
    auto kept = [this] {
        auto& tree = tabs->arrayTree();
        return tree.FindItem(one)->isExpanded() && tree.FindItem(two)->isExpanded() &&
               tree.currentItem() == tree.FindItem(two);
    };
    EXPECT_TRUE(kept()) << "after the start";
    gate().Release();
    ASSERT_TRUE(PollToEmpty());
    EXPECT_TRUE(kept()) << "after the end";
}

TEST_F(TaskView, ACreationByDuplicationEndingBesideAnotherTaskAsksNoRebootQuestion) {
    HoldWorkers({2});
    ASSERT_TRUE(Start(MirrorKind::Rebuild, one));
    // Waiting here also settles the numbering: One's worker is 0 and held, so Two's becomes 1,
    // which has no entry in the table and runs through.
    ASSERT_TRUE(gate().WaitHeld(0));
    ASSERT_TRUE(Start(MirrorKind::CreateDuplicate, two));
    // Waits for Two alone, as the task list cannot become empty while One is held.
    ASSERT_TRUE(ProcessEventsUntil([&] {
        view->Poll();
        return view->tasks().FindMirrorTask(two) == nullptr;
    }));
    QApplication::processEvents();
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0].text,
              "Array Two duplication finished.\nThe array will not be available until you reboot the system.");
    EXPECT_EQ(user.prompts[0].buttons, PromptButtons::Ok);
    // With One's task still running the prompt has just an Ok button, and no restart is requested.
    EXPECT_EQ(restarts, 0);
}

TEST_F(TaskView, NoToTheAbortQuestionOfTheButtonResumesWhereTheTaskPaused) {
    // Stops in the fourth data block, so blocks lie on both sides of the pause and a repeated or
    // skipped one would show in the call list.
    HoldWorkers({4});
    Select(one);
    ASSERT_TRUE(Start(MirrorKind::Duplicate, one));
    ASSERT_TRUE(gate().WaitHeld(0));
    view->Poll();
    ASSERT_TRUE(panel().abortButton().isVisible());

    // Answer and hook are set before the click, since the click leads to the question.
    user.answers = {PromptAnswer::No};
    user.onAsk = [this](const Prompt&) { gate().Release(); };  // the block ends while the question is open
    QTest::mouseClick(&panel().abortButton(), Qt::LeftButton);
    ASSERT_TRUE(ProcessEventsUntil([&] { return !user.prompts.empty(); }));
    EXPECT_EQ(user.prompts[0].text, "Are you sure to abort duplicating?");
    EXPECT_EQ(user.prompts[0].defaultAnswer, PromptAnswer::No);
    ASSERT_TRUE(PollToEmpty());
    EXPECT_EQ(Texts().back(), "Mirror disk duplication succeeded!");

    // Every block once, in order: nothing repeated or skipped after the pause.
    std::vector<std::string> blocks;
    for (const std::string& call : fake.calls)
        if (call.rfind("DiskArray_RebuildMirrorBlock", 0) == 0) blocks.push_back(call);
    // One call for the boot sector and ten for the data blocks.
    ASSERT_EQ(blocks.size(), 11u);
    // The first entry is the boot sector's call, so block i starts at 10 + 64 * (i - 1): i = 1
    // gives 10 and i = 10 gives 586, whose 64 sectors end at the capacity of 650.
    for (size_t i = 1; i < blocks.size(); ++i)
        EXPECT_EQ(blocks[i], Format("DiskArray_RebuildMirrorBlock(7,%u,64,8)", 10 + 64 * uint32_t(i - 1)));
}

TEST_F(TaskView, StartRequestsThatMustBeIgnoredStartNothing) {
    const DeviceId critical = AddMirror("Broken", 2, DeviceState_Critical);
    const DeviceId disabled = AddMirror("Gone", 3, DeviceState_Disabled);
    const DeviceId syncing = AddMirror("Sync", 4, DeviceState_Synchronizing);
    HoldWorkers({2});
    // The Synchronizing state alone does not stop a start: this first request is accepted. The
    // same mirror is refused in the table below because its task is now running.
    ASSERT_TRUE(Start(MirrorKind::Rebuild, syncing));
    ASSERT_TRUE(gate().WaitHeld(0));

    struct Case {
        DeviceId mirror;
        const char* why;
    };
    for (const Case& c : {Case{critical, "Critical"}, Case{disabled, "Disabled"},
                          Case{syncing, "Synchronizing with a task"}, Case{DEVICE_ID_NONE, "no such mirror"}}) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(Start(MirrorKind::Rebuild, c.mirror));
    }
    EXPECT_EQ(view->tasks().mirrorTasks().size(), 1u);
    // These requests are turned down silently, unlike a verification of a Critical mirror, which
    // tells the user why.
    EXPECT_TRUE(user.prompts.empty());
}

TEST_F(TaskView, AVerificationReportsThroughItsPostedProgressAndAFailureOffersASynchronization) {
    view->SetVerifyOptionsRunner([] { return std::optional<bool>(true); });
    // The result 0 is a failed block. 74 is the first sector of the second data block (10 + 64),
    // and it is the number that the prompt names.
    fake.verifyBlock = [](uint32_t first, uint32_t, int32_t, int32_t* repaired) {
        // The pointer may be null, so the count is written just when there is a place for it.
        if (repaired) *repaired = 0;
        return first == 74 ? 0 : 1;
    };
    user.answers = {PromptAnswer::Yes};
    ASSERT_TRUE(SendWindowMessage(view, kStartVerify, 1, DeviceIdParam(one)));
    // The failure arrives as a posted message; Yes posts a Duplicate start.
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->tasks().FindMirrorTask(one) != nullptr; }));
    EXPECT_TRUE(view->tasks().verifyTasks().empty());
    EXPECT_EQ(user.prompts[0].text, "Verifying failed at block 74. Do you want to synchronize it?");
    ASSERT_TRUE(PollToEmpty());
    EXPECT_EQ(Texts().back(), "Mirror disk duplication succeeded!");
}

// "Verify only" runs the same core rule as `arvenzactl verify`: every block
// compared without fix, the differing ones counted and offered for a
// synchronization (No starts nothing).
TEST_F(TaskView, VerifyOnlyCountsTheDifferingBlocksAndAsksBeforeSynchronizing) {
    view->SetVerifyOptionsRunner([] { return std::optional<bool>(false); });
    // Atomic because the hook may count on a verification's thread while the test reads on its
    // own.
    std::atomic<int> fixedCalls{0};
    fake.verifyBlock = [&fixedCalls](uint32_t first, uint32_t, int32_t fix, int32_t* repaired) {
        if (fix) ++fixedCalls;
        // 74 and 138 are the starts of the second and third data blocks (10 + 64 and 10 + 2 * 64),
        // which gives the two mismatches in the prompt. The call itself still succeeds.
        if (repaired) *repaired = first == 74 || first == 138 ? 1 : 0;
        return 1;
    };
    user.answers = {PromptAnswer::No};
    ASSERT_TRUE(SendWindowMessage(view, kStartVerify, 1, DeviceIdParam(one)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return view->tasks().verifyTasks().empty(); }));
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0].text, "Verifying found 2 blocks mismatched. Do you want to synchronize it?");
    EXPECT_EQ(fixedCalls.load(), 0);
    EXPECT_EQ(view->tasks().FindMirrorTask(one), nullptr);
}

TEST_F(TaskView, CancelledVerifyingOptionsStartNothingAndAnUnverifiableMirrorIsRefused) {
    // An empty optional stands for a cancelled options dialog, while true and false carry the
    // choice whether to fix.
    view->SetVerifyOptionsRunner([] { return std::optional<bool>(); });
    EXPECT_FALSE(SendWindowMessage(view, kStartVerify, 0, DeviceIdParam(one)));
    EXPECT_TRUE(view->tasks().verifyTasks().empty());
    EXPECT_TRUE(user.prompts.empty());

    const DeviceId critical = AddMirror("Broken", 2, DeviceState_Critical);
    // The runner still cancels, so this prompt can come only from the check of the mirror's state.
    EXPECT_FALSE(SendWindowMessage(view, kStartVerify, 0, DeviceIdParam(critical)));
    ASSERT_EQ(user.prompts.size(), 1u);
    EXPECT_EQ(user.prompts[0].text,
              "Can't verify this array\nIt is Critical; only a Normal mirror or one waiting for a rebuild is verified.");
}

TEST_F(TaskView, TheAddDiskOfferIsReceivedAndHandedToItsHook) {
    EXPECT_TRUE(SendWindowMessage(view, kOfferAddDisk, 0, DeviceIdParam(one)));  // no hook yet: nothing
    std::vector<DeviceId> offered;
    view->SetAddDiskOffer([&](DeviceId m) { offered.push_back(m); });
    // Posted this time, so the hook runs when the event loop delivers the message, not inside this
    // call.
    PostWindowMessage(view, kOfferAddDisk, 0, DeviceIdParam(two));
    ASSERT_TRUE(ProcessEventsUntil([&] { return !offered.empty(); }));
    EXPECT_EQ(offered, std::vector<DeviceId>{two});
}

}  // namespace
}  // namespace arvenza::console
