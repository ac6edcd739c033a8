/*
 * Owns the copies and verifications this program runs on its mirrors, from the start request to
 * the message about the outcome. A started task goes into mirrorTasks_ or verifyTasks_; a poll or
 * a posted notification then shows its progress and, once it has ended, takes it off the list and
 * reports it. Questions may run the owner's timer again, so a task is looked up by serial
 * afterwards instead of being held by pointer. A rebuild asked for on a busy mirror waits in
 * deferredRebuilds_, and the results of copies wait in outcomes_ until the poll is over.
 */
#include "tasks/task_list.h"

#include <algorithm>

#include "driver/device_text.h"
#include "driver/stored_copy.h"
#include "monitor/failure_monitor_health.h"
#include "restart/restart_offer.h"
#include "tasks/verify_outcome_text.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr const char* kCaptionError = "Error";
constexpr const char* kCopiedElsewhereText = "Another running program is copying this array.";
constexpr const char* kVerifyOnlyMirrorsText = "Only a RAID 1 (Mirroring) array can be verified.";
constexpr const char* kVerifyTaskRunsText = "A task of this program runs on it; verify when it has ended.";
constexpr const char* kVerifyStateFormat = "It is %s; only a Normal mirror or one waiting for a rebuild is verified.";
constexpr const char* kCaptionWarning = "Warning";
constexpr const char* kCaptionConfirmation = "Confirmation";
constexpr const char* kAbortNotSavedText =
    "Array '%s' %s was stopped, but the adapter cannot be read: the abort could not be recorded.";

// Paused counts as active because such a task still has a worker waiting to go on, which an abort
// or the destructor must stop.
bool IsActive(TaskState state) { return state == TaskState::Running || state == TaskState::Paused; }

// The abort question of each kind; null for a kind outside the table.
const char* AbortQuestion(MirrorKind kind) {
    switch (kind) {
        case MirrorKind::Initialize:
            return "To ensure data integrity, it is recommended that you complete the initialization.\n"
                   "Are you sure you want to abort initialization?";
        case MirrorKind::Rebuild: return "Are you sure to abort rebuilding?";
        case MirrorKind::CreateDuplicate:
            return "Array will not be created until the duplication is completed.\n"
                   "Are you sure you want to abort duplication?";
        case MirrorKind::Duplicate: return "Are you sure to abort duplicating?";
        case MirrorKind::None: break;
    }
    return nullptr;
}

const char* AbortedText(MirrorKind kind) {
    switch (kind) {
        case MirrorKind::Initialize: return "Array '%s' initializing aborted.";
        case MirrorKind::Duplicate: return "Array '%s' duplicating aborted.";
        case MirrorKind::Rebuild: return "Array '%s' rebuilding aborted.";
        case MirrorKind::CreateDuplicate: return "Array '%s' duplicating aborted, array was not created!";
        case MirrorKind::None: break;
    }
    return nullptr;
}

// CreateDuplicate has no text here, as HandleMirrorTask words that result itself with the reboot
// it needs.
const char* SucceededText(MirrorKind kind) {
    switch (kind) {
        case MirrorKind::Initialize: return "Mirror disk initializing succeeded!";
        case MirrorKind::Rebuild: return "Mirror disk rebuilding succeeded!";
        case MirrorKind::Duplicate: return "Mirror disk duplication succeeded!";
        case MirrorKind::CreateDuplicate:
        case MirrorKind::None: break;
    }
    return nullptr;
}

// A template so that const and non-const lists both work; gives end() when the serial is gone,
// which callers must test before use.
template <typename List>
auto FindBySerial(List& list, uint64_t serial) {
    return std::find_if(list.begin(), list.end(), [serial](const auto& e) { return e.task->serial() == serial; });
}

// A copy of the serials lets a loop go on while handling erases entries from the list or adds new
// ones.
template <typename List>
std::vector<uint64_t> SerialsOf(const List& list) {
    std::vector<uint64_t> serials;
    for (const auto& e : list) serials.push_back(e.task->serial());
    return serials;
}

}  // namespace

TaskList::TaskList(const Driver& driver, LogSink& log, UserInteraction& user, TaskOwnerHooks& hooks, TickClock& clock)
    : driver_(driver), log_(log), user_(user), hooks_(hooks), clock_(clock) {}

TaskList::~TaskList() {
    // Tasks still at work when their owner goes are stopped the way an
    // abort stops them (a mirror task records the position it reached),
    // without a question and without a log entry.
    for (auto& e : mirrorTasks_)
        if (IsActive(e.task->state())) e.task->Stop();
    for (auto& e : verifyTasks_)
        if (IsActive(e.task->state())) e.task->Stop();
}

bool TaskList::ReadStatus(DeviceId mirror, DeviceStatus& status) const {
    return driver_->DiskArray_GetStatus(mirror, &status) != 0;
}

std::string TaskList::DisplayNameOf(DeviceId mirror) const {
    DeviceStatus status{};
    return ReadStatus(mirror, status) ? ArrayDisplayName(status) : std::string();
}

// The list keeps ownership; the pointer holds until the entry is erased. A task that has ended is
// still found until a poll takes it off, so its mirror counts as busy until then.
MirrorTask* TaskList::FindMirrorTask(DeviceId mirror) const {
    for (const auto& e : mirrorTasks_)
        if (e.mirror == mirror) return e.task.get();
    return nullptr;
}

VerifyTask* TaskList::FindVerifyTask(DeviceId mirror) const {
    for (const auto& e : verifyTasks_)
        if (e.mirror == mirror) return e.task.get();
    return nullptr;
}

// ---- mirror tasks -------------------------------------------------------

TaskStartResult TaskList::StartMirrorTask(MirrorKind kind, DeviceId mirror, uint32_t firstSector) {
    DeviceStatus status{};
    if (!ReadStatus(mirror, status) || status.type != DeviceKind_Raid1) return TaskStartResult::Ignored;
    // The states a copy may start from; a Critical or Disabled mirror, or one in any other state,
    // is turned away without a message.
    switch (status.state) {
        case DeviceState_Synchronizing:
        case DeviceState_Normal:
        case DeviceState_NeedsRebuild: break;
        default: return TaskStartResult::Ignored;
    }
    // Two copies on one mirror would fight over its halves, whatever state
    // the driver reports for it. A rebuild asked for meanwhile waits.
    if (FindMirrorTask(mirror)) {
        // Other kinds are refused outright while a task is listed. A rebuild is queued once per
        // mirror however often it is asked for, and StartDeferredRebuilds takes it up later.
        if (kind != MirrorKind::Rebuild) return TaskStartResult::Ignored;
        if (std::find(deferredRebuilds_.begin(), deferredRebuilds_.end(), mirror) == deferredRebuilds_.end())
            deferredRebuilds_.push_back(mirror);
        return TaskStartResult::Deferred;
    }

    const std::string name = ArrayDisplayName(status);
    std::unique_ptr<MirrorTask> task;
    try {
        task = std::make_unique<MirrorTask>(driver_, mirror, log_, clock_);
    } catch (const TaskThread::CreateFailed&) {
        const std::string verb = FailureVerb(kind);
        if (!verb.empty()) {
            const std::string text = Format("Array '%s' %s failed.", name.c_str(), verb.c_str());
            log_.AppendLogEntry(LogEntryKind::Warning, text);
            // A copy the driver refuses on a Synchronizing mirror belongs
            // to another running program; say so rather than only "failed".
            const bool copiedElsewhere = status.state == DeviceState_Synchronizing;
            user_.Tell(kCaptionError, copiedElsewhere ? text + "\n" + kCopiedElsewhereText : text, PromptIcon::Error);
        }
        hooks_.RefreshTrees();
        hooks_.InvalidateView();
        return TaskStartResult::NotCreated;
    }
    task->SetKind(kind);
    // Remembered now because the copy may change the state: a mirror that was Normal at the start
    // is revalidated by AbortMirror when the user breaks the copy off.
    task->SetValidateOnAbort(status.state == DeviceState_Normal);
    // 0 leaves the task at its own default start; a higher sector resumes an interrupted copy
    // there.
    if (firstSector != 0) task->SetFirstSector(firstSector);
    MirrorTask& started = *task;
    mirrorTasks_.push_back(MirrorTaskEntry{std::move(task), mirror});

    // Logged before Start, so this entry comes before any the worker writes.
    const std::string verb = MirrorKindVerb(kind);
    if (!verb.empty())
        log_.AppendLogEntry(LogEntryKind::Information, Format("Array '%s' %s started.", name.c_str(), verb.c_str()));
    hooks_.RefreshTrees();
    started.Start();
    return TaskStartResult::Started;
}

void TaskList::PollMirrorTasks() {
    // A message box shown while handling may run the owner's timer again;
    // the next tick sees whatever this one skipped.
    if (pollingMirrors_) return;
    pollingMirrors_ = true;
    // Handled from a copy of the serials, as a handled task may leave mirrorTasks_. Deferred
    // rebuilds come next, so a mirror whose copy ended in this pass can be rebuilt at once.
    for (uint64_t serial : SerialsOf(mirrorTasks_)) HandleMirrorTask(serial);
    StartDeferredRebuilds();
    pollingMirrors_ = false;
    // Told after pollingMirrors_ is cleared, so an open box does not hold up the polling of other
    // copies. When TellOutcomesLater returns true, the queue is left for a later TellOutcomes
    // call.
    if (!outcomes_.empty() && !hooks_.TellOutcomesLater()) TellOutcomes();
}

void TaskList::TellOutcomes() {
    // A box can let another poll call this again; that inner call returns and the outer loop tells
    // what was added, one box at a time.
    if (tellingOutcomes_) return;
    tellingOutcomes_ = true;
    while (!outcomes_.empty()) {
        // Taken off the queue before it is called, because the call may add outcomes or come back
        // here.
        const std::function<void()> tell = std::move(outcomes_.front());
        outcomes_.pop_front();
        tell();
    }
    tellingOutcomes_ = false;
}

void TaskList::DropDeferredRebuild(DeviceId mirror) {
    deferredRebuilds_.erase(std::remove(deferredRebuilds_.begin(), deferredRebuilds_.end(), mirror),
                            deferredRebuilds_.end());
}

void TaskList::StartDeferredRebuilds() {
    // Picked out first, because erasing from deferredRebuilds_ while walking it would break the
    // loop.
    std::vector<DeviceId> due;
    for (DeviceId mirror : deferredRebuilds_)
        if (!FindMirrorTask(mirror)) due.push_back(mirror);
    for (DeviceId mirror : due) {
        // Erased before the start, so a request is used up even when the mirror no longer needs
        // it, as after a copy that completed it.
        deferredRebuilds_.erase(std::find(deferredRebuilds_.begin(), deferredRebuilds_.end(), mirror));
        DeviceStatus status{};
        if (ReadStatus(mirror, status) && status.type == DeviceKind_Raid1 && status.state == DeviceState_NeedsRebuild)
            StartMirrorTask(MirrorKind::Rebuild, mirror);
    }
}

// wording_ chooses between the task's own verb and a separate failure verb; an empty result makes
// callers give no failure message.
const char* TaskList::FailureVerb(MirrorKind kind) const {
    return wording_ == FailureWording::TaskVerb ? MirrorKindVerb(kind) : MirrorKindFailureVerb(kind);
}

void TaskList::HandleMirrorTask(uint64_t serial) {
    auto it = FindBySerial(mirrorTasks_, serial);
    if (it == mirrorTasks_.end()) return;
    const TaskState state = it->task->state();
    if (state == TaskState::Running) {
        hooks_.ShowProgress(*it->task, it->mirror);
        return;
    }
    if (state == TaskState::Paused) return;

    // The hook gets the task while it is still listed and alive; after this, the values needed
    // later are copied out and the entry is erased before the join.
    hooks_.MirrorTaskEnded(*it->task, it->mirror);
    const DeviceId mirror = it->mirror;
    const MirrorKind kind = it->task->kind();
    const std::optional<SourceReadError> readError = it->task->readError();
    std::unique_ptr<MirrorTask> task = std::move(it->task);
    mirrorTasks_.erase(it);
    task.reset();  // joins the worker, so its own log entry is written first

    // An abort writes its own log entry and needs no outcome message, so only the trees are
    // brought up to date.
    if (state == TaskState::Stopped) {
        hooks_.RefreshTrees();
        return;
    }
    // Read before an abandoned duplicate is removed below, while the mirror can still be named.
    const std::string name = DisplayNameOf(mirror);
    if (state == TaskState::Finished) {
        if (kind == MirrorKind::CreateDuplicate) {
            const std::string text = Format(
                "Array %s duplication finished.\nThe array will not be available until you reboot the system.",
                name.c_str());
            // The ended task is already off the list, so empty means no other copy is listed. A
            // restart is offered then; with copies left it would break them off, so the user is
            // merely told.
            if (mirrorTasks_.empty()) {
                outcomes_.push_back([this, text] {
                    AskToRestart(driver_, user_, RebootOffer(kCaptionConfirmation, text + "\nDo you want to reboot now?"),
                                 [this] { return hooks_.RestartComputer(); });
                });
            } else {
                outcomes_.push_back([this, text] {
                    user_.Tell(kCaptionConfirmation, TextForChange(driver_, text), PromptIcon::Information);
                });
            }
        } else if (const char* text = SucceededText(kind)) {
            outcomes_.push_back([this, text] { user_.Tell(kCaptionConfirmation, text, PromptIcon::Information); });
        }
        hooks_.RefreshTrees();
        hooks_.InvalidateView();
        return;
    }
    // Failed. The task has logged the failure itself.
    if (kind == MirrorKind::CreateDuplicate) driver_->DiskArray_RemoveMirror(mirror, RemoveMirror_AbandonedDuplicate);
    hooks_.RepaintNow();
    hooks_.RefreshTrees();
    hooks_.InvalidateView();
    const std::string verb = FailureVerb(kind);
    if (!verb.empty()) {
        std::string text = Format("Array '%s' %s failed.", name.c_str(), verb.c_str());
        // Why, when the source could not be read: a new copy stops there again.
        if (readError)
            text += "\n" + Format(kSourceReadErrorFormat, readError->location.c_str(), readError->sector) + ".";
        outcomes_.push_back([this, text] { user_.Tell(kCaptionError, text, PromptIcon::Error); });
    }
}

MirrorTask* TaskList::MirrorTaskBySerial(uint64_t serial) const {
    auto it = FindBySerial(mirrorTasks_, serial);
    return it == mirrorTasks_.end() ? nullptr : it->task.get();
}

VerifyTask* TaskList::VerifyTaskBySerial(uint64_t serial) const {
    auto it = FindBySerial(verifyTasks_, serial);
    return it == verifyTasks_.end() ? nullptr : it->task.get();
}

TaskList::AbortOutcome TaskList::AbortMirror(uint64_t serial, AbortConfirmation confirmation) {
    auto it = FindBySerial(mirrorTasks_, serial);
    if (it == mirrorTasks_.end()) return AbortOutcome::NotRunning;
    const DeviceId mirror = it->mirror;
    // A task that has already ended is reported by the poll, not aborted;
    // but a stop the user confirmed still means no copy after it either.
    if (!IsActive(it->task->state())) {
        if (confirmation == AbortConfirmation::Confirmed) DropDeferredRebuild(mirror);
        return AbortOutcome::NotRunning;
    }
    MirrorTask* task = it->task.get();
    // Paused before asking, so the copy does not run on behind the open question. The pause takes
    // hold at the worker's next checkpoint, not at once.
    task->Pause();
    // For the texts when the adapter cannot be read any more at the end.
    const std::string nameBefore = DisplayNameOf(mirror);
    const MirrorKind kind = task->kind();
    const bool validateOnAbort = task->validateOnAbort();
    if (confirmation == AbortConfirmation::Ask) {
        // A kind without a question counts as a no, so it is resumed rather than stopped.
        const char* question = AbortQuestion(kind);
        const bool yes = question && user_.Ask(Prompt{kCaptionWarning, question, PromptIcon::Warning,
                                                      PromptButtons::YesNo, PromptAnswer::No}) == PromptAnswer::Yes;
        // The question may have let the poll erase the task, so the old pointer must not be used;
        // the serial tells whether it is still there.
        task = MirrorTaskBySerial(serial);
        if (!yes) {
            if (task) task->Resume();
            return AbortOutcome::Declined;
        }
        if (!task) return AbortOutcome::NotRunning;
    }
    // Returns when the worker has ended, so the state read below is final.
    task->Stop();
    // Stopping means no copy now: nor the rebuild an event asked for meanwhile.
    DropDeferredRebuild(mirror);
    // The block in hand when the task paused may still have completed the
    // mirror or failed: that task ended by itself, and the poll reports it.
    // Removing or revalidating its mirror now would undo a finished
    // creation or declare a failed copy valid.
    if (task->state() != TaskState::Stopped) return AbortOutcome::NotRunning;
    // Named as it is now (the question may have been open across a rename),
    // before an unfinished creation goes.
    DeviceStatus now{};
    const bool readable = ReadStatus(mirror, now);
    const std::string name = readable ? ArrayDisplayName(now) : nameBefore;
    // The driver's abort answers nothing: an adapter that cannot be read
    // now could not have recorded it either, so the abort is not reported
    // as done.
    if (!readable) {
        const std::string text = Format(kAbortNotSavedText, name.c_str(), MirrorKindVerb(kind));
        log_.AppendLogEntry(LogEntryKind::Error, text);
        user_.Tell(kCaptionError, text, PromptIcon::Error);
        return AbortOutcome::Stopped;
    }
    // An unfinished creation is removed whole. Another mirror is declared valid again only if it
    // was Normal when the copy began; one that needed a rebuild is left as it is.
    if (kind == MirrorKind::CreateDuplicate) {
        driver_->DiskArray_RemoveMirror(mirror, RemoveMirror_AbandonedDuplicate);
    } else if (validateOnAbort) {
        MirrorTask::RevalidateMirror(driver_, mirror);
    }
    if (const char* text = AbortedText(kind)) log_.AppendLogEntry(LogEntryKind::Warning, Format(text, name.c_str()));
    return AbortOutcome::Stopped;
}

// False also when the task ended by itself or none was found, so false does not mean that a copy
// still runs.
bool TaskList::AbortMirrorTask(DeviceId mirror, AbortConfirmation confirmation) {
    const MirrorTask* task = FindMirrorTask(mirror);
    return task && AbortMirror(task->serial(), confirmation) == AbortOutcome::Stopped;
}

// Stops at the first no, with copies aborted before it staying aborted; a task that ended by
// itself does not halt the round.
bool TaskList::AbortAllMirrorTasks() {
    for (uint64_t serial : SerialsOf(mirrorTasks_))
        if (AbortMirror(serial, AbortConfirmation::Ask) == AbortOutcome::Declined) return false;
    return true;
}

// ---- verifications --------------------------------------------------------

void TaskList::SetVerifyProgressPoster(std::function<void(uint64_t)> poster) { verifyPoster_ = std::move(poster); }

// chooseFix asks whether differences are to be corrected: an empty answer cancels, and without a
// chooser they are corrected.
TaskStartResult TaskList::StartVerify(DeviceId mirror, const std::function<std::optional<bool>()>& chooseFix) {
    DeviceStatus status{};
    if (!ReadStatus(mirror, status)) return TaskStartResult::Ignored;
    const bool verifiable = status.type == DeviceKind_Raid1 &&
                            (status.state == DeviceState_Normal || status.state == DeviceState_NeedsRebuild);
    // A second task on the same mirror would compare halves that another
    // task is changing.
    if (!verifiable || FindVerifyTask(mirror) || FindMirrorTask(mirror)) {
        // The refusal says why below its own line.
        std::string why;
        // Tested from the most basic cause on, so a mirror busy with this program's own task is
        // not blamed on another program, and the state is given when nothing else applies.
        if (status.type != DeviceKind_Raid1)
            why = kVerifyOnlyMirrorsText;
        else if (FindVerifyTask(mirror) || FindMirrorTask(mirror))
            why = kVerifyTaskRunsText;
        else if (const auto copied = CopiedByAnotherProgram(driver_, mirror))
            why = *copied;
        else
            why = Format(kVerifyStateFormat, StateWord(status.state).c_str());
        user_.Tell(kCaptionWarning, std::string("Can't verify this array\n") + why, PromptIcon::Warning);
        return TaskStartResult::Refused;
    }
    const std::optional<bool> fix = chooseFix ? chooseFix() : std::optional<bool>(true);
    if (!fix) return TaskStartResult::Cancelled;

    std::unique_ptr<VerifyTask> task;
    try {
        // The notification carries the serial, not the task, so one delivered after the task is
        // gone finds nothing. The poster is copied into the callback, and without one the owner
        // has to call PollVerifyTasks.
        VerifyProgressNotify notify;
        if (verifyPoster_) notify = [poster = verifyPoster_](VerifyTask& t) { poster(t.serial()); };
        task = std::make_unique<VerifyTask>(driver_, mirror, log_, std::move(notify), clock_);
    } catch (const TaskThread::CreateFailed&) {
        user_.Tell(kCaptionError, "Verifying failed.", PromptIcon::Error);
        return TaskStartResult::NotCreated;
    }
    task->SetFix(*fix);
    VerifyTask& started = *task;
    verifyTasks_.push_back(VerifyTaskEntry{std::move(task), mirror});
    started.Start();
    return TaskStartResult::Started;
}

// Late notifications are expected: an empty list or an unknown serial is passed over.
void TaskList::HandleVerifyProgress(uint64_t serial) {
    if (verifyTasks_.empty()) return;
    HandleVerifyTask(serial);
}

void TaskList::PollVerifyTasks() {
    for (uint64_t serial : SerialsOf(verifyTasks_)) HandleVerifyTask(serial);
}

void TaskList::HandleVerifyTask(uint64_t serial) {
    auto it = FindBySerial(verifyTasks_, serial);
    if (it == verifyTasks_.end()) return;
    const TaskState state = it->task->state();
    if (state == TaskState::Running) {
        hooks_.ShowProgress(*it->task, it->mirror);
        return;
    }
    // A paused task is waiting, perhaps for an abort question, and is neither shown nor reported.
    if (state == TaskState::Paused) return;

    hooks_.VerifyTaskEnded(*it->task, it->mirror);
    const DeviceId mirror = it->mirror;
    // Off the list before any box opens, so a notification handled meanwhile cannot report this
    // end a second time.
    std::unique_ptr<VerifyTask> task = std::move(it->task);
    verifyTasks_.erase(it);
    // The state can read as ended while the worker is still finishing; waiting makes the counters
    // below final and lets the worker's log entry come first.
    task->WaitForEnd();
    const bool fix = task->fix();
    const uint32_t differingBlocks = task->differingBlocks();
    const uint32_t failedPosition = task->failedPosition();
    task.reset();

    if (state == TaskState::Stopped) {
        hooks_.RefreshTrees();
        return;
    }
    // Differences are a success when fix was on. With fix off, 0 differing blocks also succeed,
    // while 3 lead on to the question below.
    if (state == TaskState::Finished && (fix || differingBlocks == 0)) {
        user_.Tell(kCaptionConfirmation, VerifySuccessText(fix, differingBlocks), PromptIcon::Information);
        hooks_.RefreshTrees();
        hooks_.InvalidateView();
        return;
    }
    DeviceStatus status{};
    const bool readable = ReadStatus(mirror, status);
    std::string questionText;
    if (state == TaskState::Finished) {
        // A check that found differing blocks, left as they are: an error
        // entry (mailed when mail is on), then the offer to synchronize.
        log_.AppendLogEntry(LogEntryKind::Error, VerifyMismatchLogText(DisplayNameOf(mirror), differingBlocks));
        questionText = VerifyMismatchQuestion(differingBlocks);
    } else {
        questionText = Format("Verifying failed at block %d. Do you want to synchronize it?",
                              static_cast<int>(failedPosition));
    }
    // With a Critical or Disabled mirror, or one that cannot be read, a synchronization is not
    // offered, so the user gets a plain warning.
    if (!readable || status.state == DeviceState_Critical || status.state == DeviceState_Disabled) {
        user_.Tell(kCaptionWarning, "Verifying failed!", PromptIcon::Warning);
    } else {
        const Prompt question{kCaptionError, questionText, PromptIcon::Error, PromptButtons::YesNo,
                              PromptAnswer::Yes};
        // The verification is off the list by now, so the owner's hook can start the copy on a
        // free mirror.
        if (user_.Ask(question) == PromptAnswer::Yes) hooks_.StartSynchronization(mirror);
    }
    hooks_.RefreshTrees();
    hooks_.InvalidateView();
    hooks_.RepaintNow();
}

TaskList::AbortOutcome TaskList::StopVerifyAndLog(VerifyTask& task, DeviceId mirror) {
    task.Stop();
    // A verification whose last block completed or failed while the user was
    // asked has ended by itself; its own notification reports it.
    if (task.state() != TaskState::Stopped) return AbortOutcome::NotRunning;
    log_.AppendLogEntry(LogEntryKind::Warning, Format("Array '%s' verifying aborted.", DisplayNameOf(mirror).c_str()));
    return AbortOutcome::Stopped;
}

TaskList::AbortOutcome TaskList::AbortVerify(uint64_t serial, AbortConfirmation confirmation) {
    VerifyTask* task = VerifyTaskBySerial(serial);
    if (!task || !IsActive(task->state())) return AbortOutcome::NotRunning;
    const DeviceId mirror = task->array();
    task->Pause();
    if (confirmation == AbortConfirmation::Ask) {
        const bool yes = user_.Ask(Prompt{kCaptionWarning, "Are you sure you want to abort verification?",
                                          PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::Yes}) ==
                         PromptAnswer::Yes;
        task = VerifyTaskBySerial(serial);
        if (!yes) {
            if (task) task->Resume();
            return AbortOutcome::Declined;
        }
        if (!task) return AbortOutcome::NotRunning;
    }
    return StopVerifyAndLog(*task, mirror);
}

bool TaskList::AbortVerifyTask(DeviceId mirror, AbortConfirmation confirmation) {
    const VerifyTask* task = FindVerifyTask(mirror);
    return task && AbortVerify(task->serial(), confirmation) == AbortOutcome::Stopped;
}

bool TaskList::AbortAllVerifyTasks() {
    // Verifications that have already ended are reported by their own
    // notification; only those still at work are asked about.
    std::vector<uint64_t> active;
    for (const auto& e : verifyTasks_)
        if (IsActive(e.task->state())) active.push_back(e.task->serial());
    if (active.empty()) return true;
    // One verification gets its own question and is treated as dealt with unless the user says no;
    // two or more share one question.
    if (active.size() == 1) return AbortVerify(active.front(), AbortConfirmation::Ask) != AbortOutcome::Declined;

    // No box has opened since the serials were gathered, so every lookup here still finds its
    // task.
    for (uint64_t serial : active) VerifyTaskBySerial(serial)->Pause();
    const Prompt question{kCaptionWarning,
                          "There are more rebuilding processes.\nAre you sure you want to abort  all rebuilding?",
                          PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::Yes};
    const bool yes = user_.Ask(question) == PromptAnswer::Yes;
    // Looked up again: the question may have let a task end and go.
    for (uint64_t serial : active) {
        VerifyTask* task = VerifyTaskBySerial(serial);
        if (!task) continue;
        // A no resumes the ones paused above; a yes stops them, and one that ended meanwhile is
        // left to its own notification.
        if (yes)
            StopVerifyAndLog(*task, task->array());
        else
            task->Resume();
    }
    return yes;
}

}  // namespace arvenza
