// The owner of every running mirror task and verification: it starts them
// under the start rules, polls them for their outcome, tells the user that
// outcome, and asks before aborting them. The console's view and the
// command line both drive it; it speaks to the user only through
// UserInteraction and leaves the owner's own reactions (refreshing trees,
// repainting, restarting the computer, starting a synchronization) to
// TaskOwnerHooks.
//
// A rebuild asked for while a task of the same mirror is still in the list
// (a failure or plug arrived while it ran) is not lost: the poll that
// reports the task's end starts it, if the mirror still needs one. An abort
// the user (or the owner's shutdown) confirmed drops it.
//
// Redundancy never waits for a click: the poll first does everything that
// needs nobody (removing ended tasks, starting the rebuilds due, refreshing
// the owner's views, so a panel drops an ended task's progress and Abort),
// and only then tells the user the outcomes, in order. A box left open
// holds nothing but the boxes after it.
//
// Threads: every member function runs on the owner's thread. The poll is
// called from the owner's timer (the console: once a second; the command
// line: its loop). A verification's progress notification is called from
// the worker thread; the owner posts it to its own thread and calls
// HandleVerifyProgress there for every notification (the console whatever
// its trees show: the handler itself asks the owner to show progress).
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "driver/driver_binding.h"
#include "interact/user_interaction.h"
#include "monitor/log_sink.h"
#include "tasks/mirror_task.h"
#include "tasks/verify_task.h"

namespace arvenza {

struct MirrorTaskEntry {
    std::unique_ptr<MirrorTask> task;
    DeviceId mirror = DEVICE_ID_NONE;
};
struct VerifyTaskEntry {
    std::unique_ptr<VerifyTask> task;
    DeviceId mirror = DEVICE_ID_NONE;
};
// In start order; new entries at the end.
using MirrorTaskList = std::vector<MirrorTaskEntry>;
using VerifyTaskList = std::vector<VerifyTaskEntry>;

// What the owner does around the outcomes. Every hook defaults to nothing.
class TaskOwnerHooks {
public:
    virtual ~TaskOwnerHooks() = default;
    virtual void RefreshTrees() {}
    virtual void InvalidateView() {}
    virtual void RepaintNow() {}
    // A running task seen by the poll or a progress notification; the
    // console shows it when `mirror` is the selected array.
    virtual void ShowProgress(const TaskThread& /*task*/, DeviceId /*mirror*/) {}
    // Yes to the reboot question after a creation by duplication, on real
    // hardware: asks the platform; false when it could not be asked.
    virtual bool RestartComputer() { return false; }
    // Yes to "synchronize it?" after a failed verification: the owner
    // starts a Duplicate task on `mirror` (the console posts its request).
    virtual void StartSynchronization(DeviceId /*mirror*/) {}
    // The poll has outcomes to tell the user. True: the owner calls
    // TaskList::TellOutcomes soon, from outside the poll (the console posts
    // it, so its poll timer keeps ticking under an open box); false: the
    // poll tells them before it returns.
    virtual bool TellOutcomesLater() { return false; }
    // A task in its final state, just before it is removed and deleted.
    virtual void MirrorTaskEnded(const MirrorTask& /*task*/, DeviceId /*mirror*/) {}
    virtual void VerifyTaskEnded(const VerifyTask& /*task*/, DeviceId /*mirror*/) {}
};

enum class TaskStartResult {
    Started,
    Ignored,      // status unreadable, wrong type or state, or a task already there
    Refused,      // told the user "Can't verify this array"
    Cancelled,    // the options were not confirmed
    NotCreated,   // the task could not be created; the user was told
    Deferred,     // a rebuild while a task of the mirror is there: started once it ended
};

// How the owner's failure texts name a copy: the console's words call every
// copying kind "duplicating"; the command line's use the task's own verb.
enum class FailureWording { Console, TaskVerb };

// Whether an abort asks the user first. Confirmed: the user has already
// said so (the command line's Ctrl-C).
enum class AbortConfirmation { Ask, Confirmed };

class TaskList {
public:
    TaskList(const Driver& driver, LogSink& log, UserInteraction& user, TaskOwnerHooks& hooks,
             TickClock& clock = SystemTickClock::Instance());
    // Stops the tasks still at work (recording their positions) and waits
    // for their threads.
    ~TaskList();
    TaskList(const TaskList&) = delete;
    TaskList& operator=(const TaskList&) = delete;

    void SetFailureWording(FailureWording wording) { wording_ = wording; }

    // ---- mirror tasks
    // `firstSector`: where the copy goes on (MirrorTask::SetFirstSector);
    // 0 for the whole mirror.
    TaskStartResult StartMirrorTask(MirrorKind kind, DeviceId mirror, uint32_t firstSector = 0);
    // Handles every mirror task by its state; removes the ended ones, then
    // starts the rebuilds deferred behind them.
    void PollMirrorTasks();
    // Tells the outcomes the polls queued, oldest first, one box at a time:
    // a call made while a box is open (its loop runs the owner's events)
    // leaves the rest to the call that opened it.
    void TellOutcomes();
    // Mirrors with a rebuild waiting for their task to end.
    const std::vector<DeviceId>& deferredRebuilds() const { return deferredRebuilds_; }
    // True when the task of `mirror` was stopped.
    bool AbortMirrorTask(DeviceId mirror, AbortConfirmation confirmation = AbortConfirmation::Ask);
    // False at the first task whose abort the user declines.
    bool AbortAllMirrorTasks();

    // ---- verifications
    // `chooseFix` runs the options: true = with fix, false = verify only,
    // none = cancelled.
    TaskStartResult StartVerify(DeviceId mirror, const std::function<std::optional<bool>()>& chooseFix);
    // Called from the worker thread with the task's serial; must only hand
    // it over to the owner's thread.
    void SetVerifyProgressPoster(std::function<void(uint64_t serial)> poster);
    // The owner's handling of one progress notification. A serial no
    // longer in the list is ignored.
    void HandleVerifyProgress(uint64_t serial);
    // Handles every verification as if each had notified (for an owner
    // without a message queue).
    void PollVerifyTasks();
    bool AbortVerifyTask(DeviceId mirror, AbortConfirmation confirmation = AbortConfirmation::Ask);
    bool AbortAllVerifyTasks();

    // ---- look-ups: first match in list order, or null
    MirrorTask* FindMirrorTask(DeviceId mirror) const;
    VerifyTask* FindVerifyTask(DeviceId mirror) const;

    const MirrorTaskList& mirrorTasks() const { return mirrorTasks_; }
    const VerifyTaskList& verifyTasks() const { return verifyTasks_; }
    bool Empty() const { return mirrorTasks_.empty() && verifyTasks_.empty(); }

private:
    enum class AbortOutcome { Stopped, Declined, NotRunning };
    // By serial: the question lets the owner's loop run (a modal box), so
    // the task may end and be removed from the list while it is open.
    AbortOutcome AbortMirror(uint64_t serial, AbortConfirmation confirmation);
    AbortOutcome AbortVerify(uint64_t serial, AbortConfirmation confirmation);
    MirrorTask* MirrorTaskBySerial(uint64_t serial) const;
    VerifyTask* VerifyTaskBySerial(uint64_t serial) const;
    void HandleMirrorTask(uint64_t serial);
    void HandleVerifyTask(uint64_t serial);
    // Stops the task; logs the abort unless it ended by itself first.
    AbortOutcome StopVerifyAndLog(VerifyTask& task, DeviceId mirror);
    void StartDeferredRebuilds();
    void DropDeferredRebuild(DeviceId mirror);
    const char* FailureVerb(MirrorKind kind) const;
    std::string DisplayNameOf(DeviceId mirror) const;
    bool ReadStatus(DeviceId mirror, DeviceStatus& status) const;

    const Driver& driver_;
    LogSink& log_;
    UserInteraction& user_;
    TaskOwnerHooks& hooks_;
    TickClock& clock_;
    MirrorTaskList mirrorTasks_;
    VerifyTaskList verifyTasks_;
    std::function<void(uint64_t)> verifyPoster_;
    std::vector<DeviceId> deferredRebuilds_;
    std::deque<std::function<void()>> outcomes_;
    FailureWording wording_ = FailureWording::Console;
    bool pollingMirrors_ = false;
    bool tellingOutcomes_ = false;
};

}  // namespace arvenza
