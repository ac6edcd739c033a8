// The task list on the fake driver: the start rules, the poll's outcome
// texts, the abort questions and what each answer does, and the
// verification's start, notification handling and abort.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>

#include "fake_mirror.h"
#include "tasks/task_list.h"
#include "tasks/task_progress_text.h"
#include "util/format.h"

namespace arvenza::testing {
namespace {

using Texts = std::vector<std::string>;
using LogEntries = std::vector<std::pair<LogEntryKind, std::string>>;

// The capacity comes to 266 sectors. The tests name blocks by their first sector, 74 (10 + 64) and
// 138 (10 + 2 * 64), so a task held at 74 still has 192 sectors ahead of it and cannot finish by
// accident.
constexpr uint32_t kCapacity = 10 + 4 * 64;

// Stands in for the owner of the tasks and does nothing but record. A test compares these fields
// with exact expected values, so a hook that is called twice or too early shows up as a failure.
struct RecordingHooks : TaskOwnerHooks {
    void RefreshTrees() override { ++refreshes; }
    bool RestartComputer() override {
        ++restarts;
        return true;
    }
    // Only the id is kept and no task is started, so after an accepted synchronization offer the
    // task lists hold nothing the test did not start itself.
    void StartSynchronization(DeviceId mirror) override { synchronized.push_back(mirror); }
    // Stores the state rather than the task, because the task is removed from the list afterwards
    // and the tests read this vector only then. Mirror tasks and verifications share the vector.
    void MirrorTaskEnded(const MirrorTask& task, DeviceId) override { ended.push_back(task.state()); }
    void VerifyTaskEnded(const VerifyTask& task, DeviceId) override { ended.push_back(task.state()); }
    int refreshes = 0;
    int restarts = 0;
    std::vector<DeviceId> synchronized;
    std::vector<TaskState> ended;
};

// One mirror, one scripted user and the list under test. The list takes the mirror's driver, log
// and clock, the user and the hooks in its constructor, so it has to stay declared after them: it
// is then built last of these and destroyed before them.
struct ListFixture {
    // A test passes its own capacity when it needs a copy of a single block: with 10 sectors the
    // only block starts at sector 0 and completing it completes the mirror.
    explicit ListFixture(uint32_t capacity = kCapacity) : m(capacity) {}
    FakeMirror m;
    ScriptedUser user;
    RecordingHooks hooks;
    TaskList list{m.fake.driver(), m.log, user, hooks, m.clock};

    // Polls until the mirror task list is empty.
    bool PollToEmpty() {
        // The polls run on the test's own thread, so prompts, log entries and hook calls made by a
        // poll are complete when this returns. With an empty list it succeeds at once, which lets
        // tests call it even where no task was started.
        return PollUntil([&] { return list.mirrorTasks().empty(); }, [&] { list.PollMirrorTasks(); });
    }
    bool PollVerifyToEmpty() {
        return PollUntil([&] { return list.verifyTasks().empty(); }, [&] { list.PollVerifyTasks(); });
    }

    // The mirror block from sector 74 (the second) waits in the driver
    // until `release` opens; `inBlock` opens once it is there.
    Latch inBlock, release;
    // Call this before the task is started. The handler runs on the task's thread, and from the
    // moment `inBlock` opens that thread stays inside the driver call; a stop or a destruction of
    // the list that waits for the thread cannot complete until someone opens `release`.
    void HoldSecondMirrorBlock() {
        m.fake.rebuildBlock = [this](uint32_t first, uint32_t, int32_t) {
            if (first == 74) {
                inBlock.Open();
                release.Wait();
            }
            // A result of 1 lets the copy go on to the next block; tests that want the copy to
            // fail return 0 instead.
            return 1;
        };
    }
};

// ---- start rules

TEST(TaskListStart, StartsOnlyOnAMirrorInAStateThatAllowsIt) {
    // `statusFails` makes the mirror's status unreadable. `validateOnAbort` is the flag expected
    // on the started task, and means something only in the rows that start one.
    struct Case {
        uint16_t type;
        int32_t state;
        bool statusFails;
        TaskStartResult result;
        bool validateOnAbort;
    };
    // Only a mirror that was Normal at the start is to be revalidated after an abort; one that
    // already needed a rebuild or was synchronizing starts too, but with the flag off. The last
    // two rows each spoil a single condition of the first row: the type, then the readable status.
    const Case cases[] = {
        {DeviceKind_Raid1, DeviceState_Normal, false, TaskStartResult::Started, true},
        {DeviceKind_Raid1, DeviceState_NeedsRebuild, false, TaskStartResult::Started, false},
        {DeviceKind_Raid1, DeviceState_Synchronizing, false, TaskStartResult::Started, false},
        {DeviceKind_Raid1, DeviceState_Critical, false, TaskStartResult::Ignored, false},
        {DeviceKind_Raid1, DeviceState_Disabled, false, TaskStartResult::Ignored, false},
        {DeviceKind_Raid0, DeviceState_Normal, false, TaskStartResult::Ignored, false},
        {DeviceKind_Raid1, DeviceState_Normal, true, TaskStartResult::Ignored, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "type " << c.type << " state " << c.state);
        ListFixture f;
        Latch release;
        // Holds every block, not just the second, so a started task is certainly still at work
        // while its fields are checked and the second request is made.
        f.m.fake.rebuildBlock = [&](uint32_t, uint32_t, int32_t) { return release.Wait() ? 1 : 0; };
        f.m.fake.Status(f.m.mirror).type = c.type;
        f.m.fake.Status(f.m.mirror).state = c.state;
        if (c.statusFails) f.m.fake.FailStatusOf(f.m.mirror);
        EXPECT_EQ(f.list.StartMirrorTask(MirrorKind::Rebuild, f.m.mirror), c.result);
        MirrorTask* task = f.list.FindMirrorTask(f.m.mirror);
        // The list must hold a task exactly when the result says Started; an ignored request
        // leaves neither a task nor a log entry behind.
        EXPECT_EQ(task != nullptr, c.result == TaskStartResult::Started);
        if (task) {
            EXPECT_EQ(task->validateOnAbort(), c.validateOnAbort);
            EXPECT_EQ(task->kind(), MirrorKind::Rebuild);
            EXPECT_EQ(f.m.log.entries(), (LogEntries{{LogEntryKind::Information, "Array 'Data' rebuilding started."}}));
            // A second request for the same mirror is ignored while the first runs.
            EXPECT_EQ(f.list.StartMirrorTask(MirrorKind::Duplicate, f.m.mirror), TaskStartResult::Ignored);
        } else {
            EXPECT_TRUE(f.m.log.entries().empty());
        }
        // Needed before the poll, or a started task would never leave its first block and the list
        // would never empty.
        release.Open();
        EXPECT_TRUE(f.PollToEmpty());
    }
}

// The wording differs from a failure during the copy: here a refused Rebuild is called
// "duplicating" in the log as well as in the prompt, while a rebuild that fails later is logged as
// "rebuilding".
TEST(TaskListStart, ATaskTheDriverRefusesIsReportedWithTheStartFailureVerb) {
    struct Case {
        MirrorKind kind;
        const char* text;
    };
    for (const Case& c : {Case{MirrorKind::Initialize, "Array 'Data' initializing failed."},
                          Case{MirrorKind::Rebuild, "Array 'Data' duplicating failed."},
                          Case{MirrorKind::Duplicate, "Array 'Data' duplicating failed."}}) {
        ListFixture f;
        // Without a handle from the driver there is nothing to run, so the result is NotCreated
        // and the list stays empty.
        f.m.fake.beginRebuildResult = DRIVER_HANDLE_NONE;
        EXPECT_EQ(f.list.StartMirrorTask(c.kind, f.m.mirror), TaskStartResult::NotCreated);
        EXPECT_TRUE(f.list.mirrorTasks().empty());
        // The comparison covers the whole log, so it also proves that no "started" entry is
        // written for a task the driver turned down.
        EXPECT_EQ(f.m.log.entries(), (LogEntries{{LogEntryKind::Warning, c.text}})) << "a failure is never Regular";
        ASSERT_EQ(f.user.prompts.size(), 1u);
        EXPECT_EQ(f.user.prompts[0].caption, "Error");
        EXPECT_EQ(f.user.prompts[0].text, c.text);
        EXPECT_EQ(f.user.prompts[0].icon, PromptIcon::Error);
    }
    // Refused on a mirror another program is copying: the prompt says why;
    // the log keeps its text.
    ListFixture f;
    f.m.fake.beginRebuildResult = DRIVER_HANDLE_NONE;
    // Synchronizing is a state the start rules allow, so the request does reach the driver and it
    // is the driver's refusal that is reported. The second line of the prompt is chosen from this
    // state.
    f.m.fake.Status(f.m.mirror).state = DeviceState_Synchronizing;
    EXPECT_EQ(f.list.StartMirrorTask(MirrorKind::Duplicate, f.m.mirror), TaskStartResult::NotCreated);
    EXPECT_EQ(f.m.log.entries(), (LogEntries{{LogEntryKind::Warning, "Array 'Data' duplicating failed."}}));
    ASSERT_EQ(f.user.prompts.size(), 1u);
    EXPECT_EQ(f.user.prompts[0].text,
              "Array 'Data' duplicating failed.\nAnother running program is copying this array.");
}

// ---- poll outcomes

TEST(TaskListPoll, AFinishedTaskIsRemovedAndItsSuccessShown) {
    // The success texts follow no common pattern (a Duplicate is reported as "duplication", not
    // "duplicating"), so each is spelled out in full.
    struct Case {
        MirrorKind kind;
        const char* text;
    };
    for (const Case& c : {Case{MirrorKind::Initialize, "Mirror disk initializing succeeded!"},
                          Case{MirrorKind::Rebuild, "Mirror disk rebuilding succeeded!"},
                          Case{MirrorKind::Duplicate, "Mirror disk duplication succeeded!"}}) {
        ListFixture f;
        ASSERT_EQ(f.list.StartMirrorTask(c.kind, f.m.mirror), TaskStartResult::Started);
        ASSERT_TRUE(f.PollToEmpty());
        EXPECT_EQ(f.user.texts(), (Texts{c.text}));
        EXPECT_EQ(f.user.prompts[0].caption, "Confirmation");
        // The owner hears of the end exactly once, although the list may be polled many times
        // before the task finishes.
        EXPECT_EQ(f.hooks.ended, (std::vector<TaskState>{TaskState::Finished}));
    }
}

TEST(TaskListPoll, AFailedRebuildIsReportedAsDuplicating) {
    ListFixture f;
    // The first block succeeds and the one from sector 74 fails, so the failure comes from a copy
    // under way and not from its start.
    f.m.fake.rebuildBlock = [](uint32_t first, uint32_t, int32_t) { return first == 74 ? 0 : 1; };
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::Rebuild, f.m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(f.PollToEmpty());
    EXPECT_EQ(f.user.texts(), (Texts{"Array 'Data' duplicating failed."}));
    // The log keeps the task's own verb even though the prompt says "duplicating". The empty
    // removal list below shows that a failed rebuild leaves the existing mirror in place.
    EXPECT_EQ(f.m.log.texts(), (Texts{"Array 'Data' rebuilding started.", "Array 'Data' rebuilding failed."}));
    EXPECT_TRUE(f.m.fake.removedMirrors.empty());
}

TEST(TaskListPoll, TheCommandLinesWordingNamesAFailedRebuildByItsOwnVerb) {
    ListFixture f;
    // Same failure as in the test above, with only the wording changed: the prompt now uses the
    // task's verb, "rebuilding", where the default says "duplicating".
    f.list.SetFailureWording(FailureWording::TaskVerb);
    f.m.fake.rebuildBlock = [](uint32_t first, uint32_t, int32_t) { return first == 74 ? 0 : 1; };
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::Rebuild, f.m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(f.PollToEmpty());
    EXPECT_EQ(f.user.texts(), (Texts{"Array 'Data' rebuilding failed."}));
}

// The adapter cannot be read when the task has stopped: the driver cannot
// have recorded the abort, so it is not reported as done (and the mirror
// is not revalidated on a state nobody can read).
TEST(TaskListPoll, AnAbortTheAdapterCannotRecordIsNotReportedAsDone) {
    ListFixture f;
    f.HoldSecondMirrorBlock();
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::Duplicate, f.m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(f.inBlock.Wait());
    f.user.answers = {PromptAnswer::Yes};
    // The order matters: the status must be unreadable before the block is let go, because the
    // list tries to record the position once the task has stopped. The hook runs again for the
    // second prompt, where both steps change nothing.
    f.user.onAsk = [&](const Prompt&) {
        f.m.fake.FailStatusOf(f.m.mirror);  // the state file replaced while the question is open
        f.release.Open();
    };
    // Still true, because the copy really was stopped; only the recording failed. The user and the
    // log get the same sentence, the log as an Error in place of the usual "aborted" Warning.
    EXPECT_TRUE(f.list.AbortMirrorTask(f.m.mirror));
    const std::string notSaved =
        "Array 'Data' duplicating was stopped, but the adapter cannot be read: the abort could not be recorded.";
    EXPECT_EQ(f.m.log.entries(), (LogEntries{{LogEntryKind::Information, "Array 'Data' duplicating started."},
                                             {LogEntryKind::Error, notSaved}}));
    EXPECT_EQ(f.user.texts(), (Texts{"Are you sure to abort duplicating?", notSaved}));
    ASSERT_TRUE(f.PollToEmpty());
}

// Another program renames the array while its copy runs: the entries and
// the message name it as it is called when they are written.
TEST(TaskListPoll, AnArrayRenamedDuringItsCopyIsNamedByItsNewName) {
    ListFixture f;
    // The block fails only after `release` opens, which fixes the order: the start entry is
    // written under the old name, then the rename happens, then the failure is reported.
    f.m.fake.rebuildBlock = [&](uint32_t first, uint32_t, int32_t) {
        if (first != 74) return 1;
        f.inBlock.Open();
        f.release.Wait();
        return 0;
    };
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::Rebuild, f.m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(f.inBlock.Wait());
    // Done while the task's thread is held in the driver, so the new name is in place before the
    // copy can fail. The size limit keeps the text inside the fixed array of the status.
    std::snprintf(f.m.fake.Status(f.m.mirror).arrayName, sizeof f.m.fake.Status(f.m.mirror).arrayName, "Renamed");
    f.release.Open();
    ASSERT_TRUE(f.PollToEmpty());
    EXPECT_EQ(f.m.log.texts(), (Texts{"Array 'Data' rebuilding started.", "Array 'Renamed' rebuilding failed."}));
    EXPECT_EQ(f.user.texts(), (Texts{"Array 'Renamed' duplicating failed."}));
}

// A rebuild asked for while a copy of the mirror runs (its target failed
// and the spare took over) starts once that copy has ended, if the mirror
// still needs it, before the user is told of the failed copy: a box left
// open never holds the rebuild back. An abort drops it.
TEST(TaskListPoll, ARebuildAskedForDuringATaskStartsWhenItEnds) {
    // `stateAtEnd` is the mirror's state when the first copy ends, which decides whether the
    // deferred rebuild is still wanted; `rebuilt` says whether it is expected to start.
    struct Case {
        bool aborted;
        int32_t stateAtEnd;
        bool rebuilt;
    };
    for (const Case& c : {Case{false, DeviceState_NeedsRebuild, true}, Case{false, DeviceState_Critical, false},
                          Case{true, DeviceState_NeedsRebuild, false}}) {
        SCOPED_TRACE(::testing::Message() << "aborted " << c.aborted << " state " << c.stateAtEnd);
        ListFixture f;
        std::atomic<int> calls{0};
        f.m.fake.rebuildBlock = [&](uint32_t first, uint32_t, int32_t) {
            // Only blocks at sector 74 are counted, since the first test short-circuits. The first
            // copy meets the count at 0, waits and fails; a rebuild that follows meets it at 1 or
            // more and passes, so the same handler serves both. The counter is atomic because the
            // task's thread changes it.
            if (first != 74 || calls++ > 0) return 1;
            f.inBlock.Open();
            f.release.Wait();
            return 0;  // the copy lost its target
        };
        ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::Duplicate, f.m.mirror), TaskStartResult::Started);
        ASSERT_TRUE(f.inBlock.Wait());
        // A mirror waiting for a rebuild is what makes this request Deferred. The start test asks
        // for a Duplicate on a mirror that already has a task, and that one is simply ignored.
        f.m.fake.Status(f.m.mirror).state = DeviceState_NeedsRebuild;
        EXPECT_EQ(f.list.StartMirrorTask(MirrorKind::Rebuild, f.m.mirror), TaskStartResult::Deferred);
        f.m.fake.Status(f.m.mirror).state = c.stateAtEnd;
        std::string underTheFailure = "not told";
        // Looks into the list at the moment the failure prompt is open. The initial "not told" can
        // survive only if that prompt never appears, so a missing prompt is not mistaken for a
        // missing task.
        f.user.onAsk = [&](const Prompt& p) {
            if (p.text != "Array 'Data' duplicating failed.") return;
            const MirrorTask* task = f.list.FindMirrorTask(f.m.mirror);
            underTheFailure = task ? MirrorKindVerb(task->kind()) : "none";
        };
        if (c.aborted) {
            // The confirmed abort asks nothing, so no prompt hook can open the latch, and the call
            // itself waits for the held block. The opening has to come from another thread.
            std::thread opener([&] { f.release.Open(); });
            f.list.AbortMirrorTask(f.m.mirror, AbortConfirmation::Confirmed);
            opener.join();
        } else {
            f.release.Open();
        }
        ASSERT_TRUE(f.PollToEmpty());
        // Holds in all three cases: the request is used up when the rebuild starts, and dropped
        // when the mirror no longer needs it or the task is aborted.
        EXPECT_TRUE(f.list.deferredRebuilds().empty());
        const Texts logged = f.m.log.texts();
        const bool rebuilt =
            std::find(logged.begin(), logged.end(), "Array 'Data' rebuilding started.") != logged.end();
        EXPECT_EQ(rebuilt, c.rebuilt);
        if (c.rebuilt) {
            // Although the rebuild starts before the failure is shown, its success can only come
            // from a later poll, so the failure is always the first text.
            EXPECT_EQ(f.user.texts(), (Texts{"Array 'Data' duplicating failed.", "Mirror disk rebuilding succeeded!"}));
        }
        if (!c.aborted) {
            EXPECT_EQ(underTheFailure, c.rebuilt ? "rebuilding" : "none");
        }
    }
}

// Of the mirror kinds only a creation by duplication makes the array it copies to, so its failure
// has to take the half-made array away again; a failed Duplicate leaves its mirror alone.
TEST(TaskListPoll, AFailedCreationByDuplicationRemovesTheUnfinishedMirror) {
    ListFixture f;
    f.m.fake.rebuildBlock = [](uint32_t first, uint32_t, int32_t) { return first == 74 ? 0 : 1; };
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::CreateDuplicate, f.m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(f.PollToEmpty());
    // The comparison is with the full list, so a second removal of the same mirror would fail the
    // test too.
    EXPECT_EQ(f.m.fake.removedMirrors, (std::vector<std::pair<DeviceId, int32_t>>{{f.m.mirror, 0}}));
    EXPECT_EQ(f.user.texts(), (Texts{"Array 'Data' duplicating failed."}));
}

// With no other task in the list a reboot would interrupt nothing, so the finished creation asks
// instead of just telling. Yes must call the restart hook once and No must not call it at all.
TEST(TaskListPoll, ACreationByDuplicationThatFinishesAloneOffersTheReboot) {
    for (PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        ListFixture f;
        f.user.answers = {answer};
        ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::CreateDuplicate, f.m.mirror), TaskStartResult::Started);
        ASSERT_TRUE(f.PollToEmpty());
        ASSERT_EQ(f.user.prompts.size(), 1u);
        EXPECT_EQ(f.user.prompts[0].text,
                  "Array Data duplication finished.\nThe array will not be available until you reboot the "
                  "system.\nDo you want to reboot now?");
        EXPECT_EQ(f.user.prompts[0].buttons, PromptButtons::YesNo);
        EXPECT_EQ(f.hooks.restarts, answer == PromptAnswer::Yes ? 1 : 0);
    }
}

TEST(TaskListPoll, ACreationByDuplicationThatFinishesBesideAnotherTaskOnlyTellsIt) {
    ListFixture f;
    const DeviceId other = f.m.fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Other", kCapacity));
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::CreateDuplicate, f.m.mirror), TaskStartResult::Started);
    // Waiting for the end does not remove the task: it stays in the list until a poll. That is how
    // the finished creation and the second task come to be in the list together.
    ASSERT_TRUE(f.list.FindMirrorTask(f.m.mirror)->WaitForEnd(kWaitBound));
    // The other task fails at once; both are in the list when the poll runs.
    f.m.fake.rebuildBlock = [](uint32_t, uint32_t, int32_t) { return 0; };
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::Duplicate, other), TaskStartResult::Started);
    ASSERT_TRUE(f.list.FindMirrorTask(other)->WaitForEnd(kWaitBound));
    // A single poll must report both. The creation comes first and is judged while the other task
    // is still listed, although that one has ended as well, so the question about the reboot is
    // left out.
    f.list.PollMirrorTasks();
    EXPECT_TRUE(f.list.mirrorTasks().empty());
    EXPECT_EQ(f.user.texts(),
              (Texts{"Array Data duplication finished.\nThe array will not be available until you reboot the system.",
                     "Array 'Other' duplicating failed."}));
    EXPECT_EQ(f.hooks.restarts, 0);
}

// ---- aborts

struct AbortCase {
    // `question` is the text of the abort prompt and `aborted` the log entry written after a Yes.
    MirrorKind kind;
    const char* question;
    const char* aborted;
};

// Empty on purpose: it only carries the parameter. Each test builds its own ListFixture, so no
// state passes from one kind to the next.
class MirrorAbort : public ::testing::TestWithParam<AbortCase> {};

TEST_P(MirrorAbort, AsksByKindAndOnNoResumesFromWhereItPaused) {
    const AbortCase& c = GetParam();
    ListFixture f;
    f.HoldSecondMirrorBlock();
    auto& inBlock = f.inBlock;
    auto& release = f.release;
    f.user.answers = {PromptAnswer::No};
    // The hook stays installed until the end of the test, and a finished creation asks its own
    // YesNo question about the reboot. By then the task is no longer paused, so the state is
    // checked only while the latch is still closed.
    f.user.onAsk = [&](const Prompt& p) {
        if (p.buttons == PromptButtons::YesNo && !release.IsOpen()) {
            EXPECT_EQ(f.list.FindMirrorTask(f.m.mirror)->state(), TaskState::Paused) << "paused while asking";
        }
    };
    ASSERT_EQ(f.list.StartMirrorTask(c.kind, f.m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(inBlock.Wait());
    EXPECT_FALSE(f.list.AbortMirrorTask(f.m.mirror));
    ASSERT_EQ(f.user.prompts.size(), 1u);
    EXPECT_EQ(f.user.prompts[0].text, c.question);
    EXPECT_EQ(f.user.prompts[0].caption, "Warning");
    // An accidental confirmation of the box must leave the copy running.
    EXPECT_EQ(f.user.prompts[0].defaultAnswer, PromptAnswer::No);
    // The task counts as Running again at once, while its thread is still inside the held block;
    // resuming does not wait for the driver.
    EXPECT_EQ(f.list.FindMirrorTask(f.m.mirror)->state(), TaskState::Running);
    release.Open();
    ASSERT_TRUE(f.PollToEmpty());
    // Finished rather than Stopped proves that the declined abort left no stop request behind.
    EXPECT_EQ(f.hooks.ended, (std::vector<TaskState>{TaskState::Finished}));
}

TEST_P(MirrorAbort, OnYesStopsRecordsThePositionAndLogsTheAbort) {
    const AbortCase& c = GetParam();
    ListFixture f;
    f.HoldSecondMirrorBlock();
    auto& inBlock = f.inBlock;
    auto& release = f.release;
    f.user.answers = {PromptAnswer::Yes};
    // The abort can stop the task only between blocks, so the held block has to be let go. Doing
    // it inside the question means the task is already paused and cannot begin another block
    // before the answer.
    f.user.onAsk = [&](const Prompt&) { release.Open(); };  // the block in hand completes
    ASSERT_EQ(f.list.StartMirrorTask(c.kind, f.m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(inBlock.Wait());
    EXPECT_TRUE(f.list.AbortMirrorTask(f.m.mirror));
    MirrorTask* task = f.list.FindMirrorTask(f.m.mirror);
    ASSERT_NE(task, nullptr) << "the stopped task stays until the next poll";
    EXPECT_EQ(task->state(), TaskState::Stopped);
    const auto calls = f.m.DriverCalls();
    // The position has to be among the driver calls, wherever it falls. The count below then
    // checks that the block from sector 138 was never begun, with the kind written as the number
    // it has in the call's text.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DiskArray_SetRebuiltSector(7,74)"), calls.end());
    EXPECT_EQ(std::count(calls.begin(), calls.end(), Format("DiskArray_RebuildMirrorBlock(7,138,64,%d)",
                                                            static_cast<int>(c.kind))),
              0);
    EXPECT_EQ(f.m.log.entries().back(), std::make_pair(LogEntryKind::Warning, std::string(c.aborted)));
    if (c.kind == MirrorKind::CreateDuplicate) {
        // A creation is undone instead of recorded for a later continuation, so the array is
        // removed and the revalidation of the other branch does not apply.
        EXPECT_EQ(f.m.fake.removedMirrors, (std::vector<std::pair<DeviceId, int32_t>>{{f.m.mirror, 0}}));
    } else {
        // Started on a Normal mirror: revalidated with a fresh copy.
        EXPECT_EQ(calls.back(), "DiskArray_ValidateMirror(7)");
        // The two calls must be the last ones and in this order: the validation belongs to the
        // copy begun just before it, not to the one that was aborted.
        EXPECT_EQ(calls[calls.size() - 2], "DiskArray_BeginRebuildingMirror(100)");
    }
    f.list.PollMirrorTasks();
    EXPECT_TRUE(f.list.mirrorTasks().empty());
    // The owner is told of the stopped task at the poll that removes it.
    EXPECT_EQ(f.hooks.ended, (std::vector<TaskState>{TaskState::Stopped}));
    EXPECT_EQ(f.user.prompts.size(), 1u) << "a stopped task shows nothing at the poll";
}

// Runs both tests above for each kind. The questions differ in wording and not just in the verb,
// and only the creation's log entry adds that the array was not created. The cases get their index
// as name, so a new one belongs at the end.
INSTANTIATE_TEST_SUITE_P(
    ByKind, MirrorAbort,
    ::testing::Values(
        AbortCase{MirrorKind::Initialize,
                  "To ensure data integrity, it is recommended that you complete the initialization.\nAre you "
                  "sure you want to abort initialization?",
                  "Array 'Data' initializing aborted."},
        AbortCase{MirrorKind::Rebuild, "Are you sure to abort rebuilding?", "Array 'Data' rebuilding aborted."},
        AbortCase{MirrorKind::CreateDuplicate,
                  "Array will not be created until the duplication is completed.\nAre you sure you want to "
                  "abort duplication?",
                  "Array 'Data' duplicating aborted, array was not created!"},
        AbortCase{MirrorKind::Duplicate, "Are you sure to abort duplicating?", "Array 'Data' duplicating aborted."}));

TEST(TaskListAbort, ATaskStartedOnAMirrorNeedingRebuildIsNotRevalidated) {
    ListFixture f;
    // Set before the start, since the decision about revalidation is taken from the state the
    // mirror has then.
    f.m.fake.Status(f.m.mirror).state = DeviceState_NeedsRebuild;
    f.HoldSecondMirrorBlock();
    auto& inBlock = f.inBlock;
    auto& release = f.release;
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::Rebuild, f.m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(inBlock.Wait());
    // The abort below blocks until the held block returns, so another thread opens the latch. The
    // delay gives the abort time to request the stop; if the latch opened first, the copy could
    // run on past sector 74 or even finish.
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        release.Open();
    });
    EXPECT_TRUE(f.list.AbortMirrorTask(f.m.mirror, AbortConfirmation::Confirmed));
    releaser.join();
    EXPECT_TRUE(f.user.prompts.empty()) << "a confirmed abort asks nothing";
    const auto calls = f.m.DriverCalls();
    // The one call is the task's own start. A revalidation would have begun a second copy and made
    // the count 2.
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "DiskArray_BeginRebuildingMirror(100)"), 1);
    EXPECT_EQ(f.m.log.texts().back(), "Array 'Data' rebuilding aborted.");
}

TEST(TaskListAbort, AbortAllStopsAtTheFirstDeclineAndNothingToAbortIsTrue) {
    ListFixture f;
    // An empty list counts as success, so a caller can use the result as permission to go on
    // without first checking for tasks.
    EXPECT_TRUE(f.list.AbortAllMirrorTasks());
    f.HoldSecondMirrorBlock();
    auto& inBlock = f.inBlock;
    auto& release = f.release;
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::Duplicate, f.m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(inBlock.Wait());
    f.user.answers = {PromptAnswer::No};
    EXPECT_FALSE(f.list.AbortAllMirrorTasks());
    f.user.answers = {PromptAnswer::Yes};
    // Installed only for the second attempt. In the first one the block has to stay held, so the
    // declined task is certainly still running when it is asked about again.
    f.user.onAsk = [&](const Prompt&) { release.Open(); };
    EXPECT_TRUE(f.list.AbortAllMirrorTasks());
    EXPECT_TRUE(f.list.AbortAllMirrorTasks()) << "a stopped task is not asked about again";
    // Four calls but two questions: the first found no task and the last found only a stopped one.
    EXPECT_EQ(f.user.prompts.size(), 2u);
}

TEST(TaskListAbort, AFinishedTaskIsNotOfferedForAbort) {
    ListFixture f;
    ASSERT_EQ(f.list.StartMirrorTask(MirrorKind::Duplicate, f.m.mirror), TaskStartResult::Started);
    // The ended task is still in the list, since nothing has polled it, so the abort finds it and
    // has to turn it down by its state.
    ASSERT_TRUE(f.list.FindMirrorTask(f.m.mirror)->WaitForEnd(kWaitBound));
    EXPECT_FALSE(f.list.AbortMirrorTask(f.m.mirror));
    EXPECT_TRUE(f.user.prompts.empty());
}

// The user is asked while the block in hand runs on; that block may still
// complete the mirror or fail, and the owner's timer may run (a modal box)
// and remove the ended task. The abort then does none of its steps: the
// poll reports the task's own outcome.
TEST(TaskListAbort, ATaskThatEndsByItselfWhileTheUserIsAskedIsNotAborted) {
    // `lastBlock` and `lastResult` say at which block the task ends by itself and how.
    // `pollWhileAsked` also removes the task from the list while the question is open, so the
    // abort may not rely on a task it looked up before asking.
    struct Case {
        MirrorKind kind;
        uint32_t capacity;
        uint32_t lastBlock;
        int32_t lastResult;
        bool pollWhileAsked;
        TaskState end;
        const char* outcome;
    };
    const char* created =
        "Array Data duplication finished.\nThe array will not be available until you reboot the system.\nDo you "
        "want to reboot now?";
    // With 10 sectors the block at 0 is the whole copy, so its result of 1 finishes the mirror.
    // With the full capacity the block at 74 returns 0 and the task fails instead. Both ends are
    // tried with and without the poll during the question.
    const Case cases[] = {
        {MirrorKind::CreateDuplicate, 10, 0, 1, false, TaskState::Finished, created},
        {MirrorKind::CreateDuplicate, 10, 0, 1, true, TaskState::Finished, created},
        {MirrorKind::CreateDuplicate, kCapacity, 74, 0, false, TaskState::Failed, "Array 'Data' duplicating failed."},
        {MirrorKind::Duplicate, kCapacity, 74, 0, false, TaskState::Failed, "Array 'Data' duplicating failed."},
        {MirrorKind::Duplicate, kCapacity, 74, 0, true, TaskState::Failed, "Array 'Data' duplicating failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "kind " << int(c.kind) << " end " << int(c.end) << " poll "
                                          << c.pollWhileAsked);
        ListFixture f(c.capacity);
        Latch inBlock, release;
        f.m.fake.rebuildBlock = [&](uint32_t first, uint32_t, int32_t) {
            if (first != c.lastBlock) return 1;
            inBlock.Open();
            release.Wait();
            return c.lastResult;
        };
        ASSERT_EQ(f.list.StartMirrorTask(c.kind, f.m.mirror), TaskStartResult::Started);
        ASSERT_TRUE(inBlock.Wait());
        // Yes goes to the abort question and No to the reboot offer of a finished creation. The
        // abort must fail in spite of the Yes, because the task has ended by the time it is given.
        f.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
        f.user.onAsk = [&](const Prompt& p) {
            // A poll inside the question can raise a second prompt, which enters this hook again.
            // The open latch ends that call early; without the check it would look up a task that
            // the poll has already taken out of the list.
            if (p.buttons != PromptButtons::YesNo || release.IsOpen()) return;
            release.Open();
            // Waits without polling, so the task is known to have ended but is still listed.
            // Whether it is removed before the answer is then up to the next line alone.
            EXPECT_TRUE(PollUntil([&] { return f.list.FindMirrorTask(f.m.mirror)->HasEnded(); }));
            if (c.pollWhileAsked) f.list.PollMirrorTasks();
        };
        EXPECT_FALSE(f.list.AbortMirrorTask(f.m.mirror));
        EXPECT_TRUE(f.PollToEmpty());
        EXPECT_EQ(f.hooks.ended, (std::vector<TaskState>{c.end}));
        // One question and one outcome, whether the outcome was shown during the question or by
        // the poll after it; a task is never reported twice.
        ASSERT_EQ(f.user.prompts.size(), 2u);
        EXPECT_EQ(f.user.prompts[1].text, c.outcome);
        for (const std::string& text : f.m.log.texts()) EXPECT_EQ(text.find("aborted"), std::string::npos) << text;
        const auto calls = f.m.DriverCalls();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "DiskArray_BeginRebuildingMirror(100)"), 1)
            << "not revalidated";
        // The only removal allowed is the one that belongs to a failed creation. A finished
        // creation has to keep its array, which a belated abort would have removed.
        const size_t removals = c.kind == MirrorKind::CreateDuplicate && c.end == TaskState::Failed ? 1 : 0;
        EXPECT_EQ(f.m.fake.removedMirrors.size(), removals);
    }
}

// ---- verifications

TEST(TaskListVerify, OnlyANormalOrRebuildNeedingMirrorCanBeVerified) {
    // Unlike a mirror task, a verification that is not allowed is Refused with a reason. The type
    // is judged separately from the state: the RAID 0 row is Normal and still gets the text about
    // the type.
    struct Case {
        uint16_t type;
        int32_t state;
        TaskStartResult result;
        const char* why;  // the refusal's second line
    };
    for (const Case& c :
         {Case{DeviceKind_Raid1, DeviceState_Normal, TaskStartResult::Started, ""},
          Case{DeviceKind_Raid1, DeviceState_NeedsRebuild, TaskStartResult::Started, ""},
          Case{DeviceKind_Raid1, DeviceState_Critical, TaskStartResult::Refused,
               "It is Critical; only a Normal mirror or one waiting for a rebuild is verified."},
          Case{DeviceKind_Raid1, DeviceState_Synchronizing, TaskStartResult::Refused,
               "It is Synchronizing; only a Normal mirror or one waiting for a rebuild is verified."},
          Case{DeviceKind_Raid0, DeviceState_Normal, TaskStartResult::Refused,
               "Only a RAID 1 (Mirroring) array can be verified."}}) {
        ListFixture f;
        f.m.fake.Status(f.m.mirror).type = c.type;
        f.m.fake.Status(f.m.mirror).state = c.state;
        // The callback supplies the user's choice between fixing and only checking; an empty
        // optional means the choice was cancelled.
        EXPECT_EQ(f.list.StartVerify(f.m.mirror, [] { return std::optional<bool>(true); }), c.result);
        if (c.result == TaskStartResult::Refused) {
            EXPECT_EQ(f.user.texts(), (Texts{std::string("Can't verify this array\n") + c.why}));
            EXPECT_EQ(f.user.prompts[0].caption, "Warning");
        }
        EXPECT_TRUE(f.PollVerifyToEmpty());
    }
    ListFixture f;
    // A cancelled start says nothing to the user, and the prompt check at the end of this test
    // covers it together with the unreadable mirror.
    EXPECT_EQ(f.list.StartVerify(f.m.mirror, [] { return std::optional<bool>(); }), TaskStartResult::Cancelled);
    EXPECT_TRUE(f.list.verifyTasks().empty());
    f.m.fake.FailStatusOf(f.m.mirror);
    EXPECT_EQ(f.list.StartVerify(f.m.mirror, [] { return std::optional<bool>(true); }), TaskStartResult::Ignored);
    EXPECT_TRUE(f.user.prompts.empty()) << "an unreadable mirror is ignored without a word";
}

// What a verification's end tells the user and the log: a fix counts the
// blocks it repaired (as blocks, whatever their length), a check that
// found differing blocks writes an error and offers the synchronization,
// a clean check says so without a stray count.
TEST(TaskListVerify, TheNotificationCarriesTheSerialAndTheOutcomeCountsBlocks) {
    // With `fix` set, the differing blocks are counted as fixed, otherwise as mismatched. Two
    // first sectors, 74 and 138, give "2 blocks", never 128 sectors; a single one gives the
    // singular "1 block".
    struct Case {
        bool fix;
        std::vector<uint32_t> differing;  // first sectors of the blocks that differ
        Texts texts;
        LogEntries endEntries;  // after "started verifying"
        bool synchronized;
    };
    // A fix that repaired something is logged as a Warning with its count. One that repaired
    // nothing is plain Information without a count, although the user's text still says "0 blocks
    // fixed".
    const std::vector<Case> cases{
        {true, {74, 138}, {"Verifying mirror succeeded. 2 blocks fixed."},
         {{LogEntryKind::Warning, "Array 'Data' verifying succeeded, 2 blocks fixed."}}, false},
        {true, {74}, {"Verifying mirror succeeded. 1 block fixed."},
         {{LogEntryKind::Warning, "Array 'Data' verifying succeeded, 1 block fixed."}}, false},
        {true, {}, {"Verifying mirror succeeded. 0 blocks fixed."},
         {{LogEntryKind::Information, "Array 'Data' verifying succeeded."}}, false},
        {false, {}, {"Verifying mirror succeeded."},
         {{LogEntryKind::Information, "Array 'Data' verifying succeeded."}}, false},
        {false, {74, 138}, {"Verifying found 2 blocks mismatched. Do you want to synchronize it?"},
         {{LogEntryKind::Error, "Array 'Data' verifying found 2 blocks mismatched."}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texts.front());
        ListFixture f;
        const bool fix = c.fix;
        f.user.answers = {PromptAnswer::Yes};
        // The handler takes its own copy of the sectors, since it runs on the task's thread. It
        // marks a differing block the same way for a fix and for a check; the return value 1 says
        // only that the block was processed.
        f.m.fake.verifyBlock = [differing = c.differing](uint32_t first, uint32_t, int32_t, int32_t* repaired) {
            *repaired = std::find(differing.begin(), differing.end(), first) != differing.end() ? 1 : 0;
            return 1;
        };
        // The poster is called from the task's thread while the test reads the vector on its own,
        // so both sides take this lock.
        std::mutex mutex;
        std::vector<uint64_t> posted;
        f.list.SetVerifyProgressPoster([&](uint64_t serial) {
            std::lock_guard lock(mutex);
            posted.push_back(serial);
        });
        ASSERT_EQ(f.list.StartVerify(f.m.mirror, [fix] { return std::optional<bool>(fix); }),
                  TaskStartResult::Started);
        VerifyTask* task = f.list.FindVerifyTask(f.m.mirror);
        ASSERT_TRUE(task->WaitForEnd(kWaitBound));
        // Read before the messages are handled, because handling the first one removes the task
        // and `task` then points to nothing.
        const uint64_t serial = task->serial();
        std::vector<uint64_t> messages;
        {
            std::lock_guard lock(mutex);
            messages = posted;
        }
        EXPECT_EQ(messages, (std::vector<uint64_t>{serial, serial}));
        // A message carries a serial and not a task, so a late one can be matched against the list
        // and dropped. The exact comparison of the texts below would catch an outcome reported
        // twice.
        for (uint64_t s : messages) f.list.HandleVerifyProgress(s);  // the second is for a removed task
        EXPECT_TRUE(f.list.verifyTasks().empty());
        EXPECT_EQ(f.user.texts(), c.texts);
        LogEntries entries{{LogEntryKind::Information, "Array 'Data' started verifying."}};
        entries.insert(entries.end(), c.endEntries.begin(), c.endEntries.end());
        EXPECT_EQ(f.m.log.entries(), entries);
        // Yes is scripted in every case, so an unwanted offer would be accepted and show up here;
        // only the check that found differing blocks may lead to a synchronization.
        EXPECT_EQ(f.hooks.synchronized, c.synchronized ? std::vector<DeviceId>{f.m.mirror} : std::vector<DeviceId>{});
    }
}

TEST(TaskListVerify, AFailureOffersTheSynchronizationUnlessTheMirrorIsBroken) {
    // `stateAfter` is the mirror's state when the failure is reported. The broken rows script a
    // Yes as well, to show that no synchronization is started even if the user would agree.
    struct Case {
        int32_t stateAfter;
        PromptAnswer answer;
        const char* text;
        bool synchronized;
    };
    for (const Case& c :
         {Case{DeviceState_Normal, PromptAnswer::Yes, "Verifying failed at block 74. Do you want to synchronize it?", true},
          Case{DeviceState_Normal, PromptAnswer::No, "Verifying failed at block 74. Do you want to synchronize it?", false},
          Case{DeviceState_Critical, PromptAnswer::Yes, "Verifying failed!", false},
          Case{DeviceState_Disabled, PromptAnswer::Yes, "Verifying failed!", false}}) {
        ListFixture f;
        f.m.fake.verifyBlock = [](uint32_t first, uint32_t, int32_t, int32_t*) { return first == 74 ? 0 : 1; };
        f.user.answers = {c.answer};
        ASSERT_EQ(f.list.StartVerify(f.m.mirror, [] { return std::optional<bool>(true); }), TaskStartResult::Started);
        ASSERT_TRUE(f.list.FindVerifyTask(f.m.mirror)->WaitForEnd(kWaitBound));
        // Changed after the task has ended but before the poll, so the text has to be chosen from
        // the state at the time of the report and not from the one at the start.
        f.m.fake.Status(f.m.mirror).state = c.stateAfter;
        // No poster is set in this test: the poll alone also reports and removes an ended
        // verification.
        f.list.PollVerifyTasks();
        EXPECT_TRUE(f.list.verifyTasks().empty());
        EXPECT_EQ(f.user.texts(), (Texts{c.text}));
        EXPECT_EQ(f.hooks.synchronized.size(), c.synchronized ? 1u : 0u);
    }
}

TEST(TaskListVerify, AbortAsksPausesAndOnYesStopsAndLogs) {
    ListFixture f;
    Latch inBlock, release;
    f.m.fake.verifyBlock = [&](uint32_t first, uint32_t, int32_t, int32_t* repaired) {
        *repaired = 0;
        if (first == 74) {
            inBlock.Open();
            release.Wait();
        }
        return 1;
    };
    ASSERT_EQ(f.list.StartVerify(f.m.mirror, [] { return std::optional<bool>(true); }), TaskStartResult::Started);
    ASSERT_TRUE(inBlock.Wait());
    // The first question leaves the block held, so after the No the verification is certainly
    // still running and can be asked about again.
    f.user.answers = {PromptAnswer::No, PromptAnswer::Yes};
    EXPECT_FALSE(f.list.AbortVerifyTask(f.m.mirror));
    EXPECT_EQ(f.list.FindVerifyTask(f.m.mirror)->state(), TaskState::Running);
    // Installed only now, for the second question. The Yes can take effect only when the thread
    // gets out of the held block.
    f.user.onAsk = [&](const Prompt&) { release.Open(); };
    EXPECT_TRUE(f.list.AbortVerifyTask(f.m.mirror));
    EXPECT_EQ(f.user.texts(), (Texts{"Are you sure you want to abort verification?",
                                     "Are you sure you want to abort verification?"}));
    EXPECT_EQ(f.m.log.texts(), (Texts{"Array 'Data' started verifying.", "Array 'Data' verifying aborted."}));
    // The stopped verification is still listed here, yet it needs no further question; the prompt
    // count at the end confirms that.
    EXPECT_TRUE(f.list.AbortAllVerifyTasks()) << "nothing is left running";
    f.list.PollVerifyTasks();
    EXPECT_TRUE(f.list.verifyTasks().empty());
    EXPECT_EQ(f.user.prompts.size(), 2u);
}

TEST(TaskListVerify, AVerificationThatFailsWhileTheUserIsAskedIsNotAborted) {
    for (bool handledWhileAsked : {false, true}) {
        SCOPED_TRACE(handledWhileAsked);
        ListFixture f;
        Latch inBlock, release;
        f.m.fake.verifyBlock = [&](uint32_t first, uint32_t, int32_t, int32_t* repaired) {
            *repaired = 0;
            if (first != 74) return 1;
            inBlock.Open();
            release.Wait();
            return 0;
        };
        ASSERT_EQ(f.list.StartVerify(f.m.mirror, [] { return std::optional<bool>(true); }), TaskStartResult::Started);
        // Taken while the task certainly exists; in the second round the task is removed inside
        // the question.
        const uint64_t serial = f.list.FindVerifyTask(f.m.mirror)->serial();
        ASSERT_TRUE(inBlock.Wait());
        f.user.answers = {PromptAnswer::Yes, PromptAnswer::No};
        f.user.onAsk = [&](const Prompt& p) {
            // Handling the failure inside the question raises the synchronization offer, which
            // enters this hook again. The text check lets that prompt pass, as its task is no
            // longer there to be waited for.
            if (p.text != "Are you sure you want to abort verification?") return;
            release.Open();
            EXPECT_TRUE(PollUntil([&] { return f.list.FindVerifyTask(f.m.mirror)->HasEnded(); }));
            // The owner's queue delivers the failure notification meanwhile.
            if (handledWhileAsked) f.list.HandleVerifyProgress(serial);
        };
        EXPECT_FALSE(f.list.AbortVerifyTask(f.m.mirror));
        EXPECT_TRUE(f.PollVerifyToEmpty());
        // Both rounds expect the same texts and log entries, so it makes no difference whether the
        // failure is reported during the question or by a later poll.
        EXPECT_EQ(f.user.texts(), (Texts{"Are you sure you want to abort verification?",
                                         "Verifying failed at block 74. Do you want to synchronize it?"}));
        EXPECT_EQ(f.m.log.texts(), (Texts{"Array 'Data' started verifying.", "Array 'Data' verifying failed."}));
    }
}

// ---- progress texts

TEST(TaskProgressTexts, RemainingTimeIsTheEstimateLessTheElapsedTimeAndNeverWraps) {
    // 3735 - 10 leaves 3725 seconds, which is 1 hour, 2 minutes and 5 seconds. An elapsed time one
    // second past the estimate gives zero instead of a huge unsigned value. 400000 seconds are 111
    // hours and 400 seconds, so the hours may take three digits.
    EXPECT_EQ(TimeRemainingText(RemainingSeconds(3725 + 10, 10)), "Time remaining:  01:02:05");
    EXPECT_EQ(TimeRemainingText(RemainingSeconds(100, 101)), "Time remaining:  00:00:00");
    EXPECT_EQ(TimeRemainingText(RemainingSeconds(400000, 0)), "Time remaining:  111:06:40");
}

}  // namespace
}  // namespace arvenza::testing

namespace arvenza::testing {
namespace {

// Built without ListFixture because the list has to be destroyed before the mirror and its
// recorded calls are examined; the inner block ends its life early.
TEST(TaskListLifetime, TasksStillAtWorkAreStoppedWithTheirPositionWhenTheListGoes) {
    FakeMirror m(kCapacity);
    ScriptedUser user;
    RecordingHooks hooks;
    Latch inBlock, release;
    m.fake.rebuildBlock = [&](uint32_t first, uint32_t, int32_t) {
        if (first == 74) {
            inBlock.Open();
            release.Wait();
        }
        return 1;
    };
    // Declared outside the inner block so that it outlives the list: it opens the latch while the
    // list's destructor waits for the held thread, and can be joined only after that.
    std::thread releaser;
    {
        TaskList list(m.fake.driver(), m.log, user, hooks, m.clock);
        ASSERT_EQ(list.StartMirrorTask(MirrorKind::Duplicate, m.mirror), TaskStartResult::Started);
        ASSERT_TRUE(inBlock.Wait());
        // The delay lets the destructor ask for the stop first. Opened at once, the latch could
        // let the copy go on past sector 74.
        releaser = std::thread([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            release.Open();
        });
    }
    releaser.join();
    const auto calls = m.DriverCalls();
    // The destructor takes the same care as an abort by the user: the position is recorded and the
    // driver is told to abort the rebuilding, but nobody is asked.
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DiskArray_SetRebuiltSector(7,74)"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "DiskArray_AbortMirrorRebuilding(7)"), calls.end());
    EXPECT_TRUE(user.prompts.empty());
}

}  // namespace
}  // namespace arvenza::testing
