// rebuild, duplicate, initialize, verify: the mirror tasks run in this
// process through the same task list the console drives, writing the same
// event-log entries. NAME is an array's display name as `arvenzactl list`
// shows it without the type suffix ("Data", "Mirror #1"), or the location
// of one of its member disks as `list` prints it ("1:2:1" = Controller 1,
// Channel 2, Device 1), which also reaches a mirror inside another array,
// since such a mirror has no name of its own.
//
// Ctrl-C stops the task as the Abort button does (the position reached is
// recorded and the abort logged) and exits 130; SIGTERM and SIGHUP do the
// same and exit 143 and 129.
#include <signal.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "arrays/array_maintenance.h"
#include "cli_context.h"
#include "terminal_user.h"
#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "monitor/event_log.h"
#include "settings/console_settings.h"
#include "settings/settings_location.h"
#include "tasks/redundancy_at_start.h"
#include "tasks/task_list.h"
#include "tasks/task_progress_text.h"
#include "tasks/verify_outcome_text.h"
#include "util/format.h"

namespace arvenza::cli {

namespace {

constexpr int kMaxDepth = 8;  // arrays nest at most stripe > mirror > disk
constexpr auto kLoopInterval = std::chrono::milliseconds(100);
constexpr auto kSpeedWindow = std::chrono::seconds(5);
constexpr uint32_t kPlainLineStepPercent = 10;
constexpr double kBytesPerMegabyte = 1024.0 * 1024.0;

volatile std::sig_atomic_t interrupted = 0;  // the signal number, or 0
extern "C" void OnInterrupt(int signal) { interrupted = signal; }

// Ctrl-C, and the SIGTERM and SIGHUP of a shutdown or a closed terminal,
// set a flag for the loop instead of ending the process, so the position
// and the abort are recorded; the previous handlers come back when the
// task is over.
constexpr std::array<int, 3> kStopSignals{SIGINT, SIGTERM, SIGHUP};
constexpr int kExitBySignalBase = 128;

class InterruptGuard {
public:
    InterruptGuard() {
        interrupted = 0;
        struct sigaction action {};
        action.sa_handler = OnInterrupt;
        sigemptyset(&action.sa_mask);
        action.sa_flags = 0;  // no restart: a pending question reads as No
        for (size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &action, &previous_[i]);
    }
    ~InterruptGuard() {
        for (size_t i = 0; i < kStopSignals.size(); ++i) sigaction(kStopSignals[i], &previous_[i], nullptr);
    }

private:
    std::array<struct sigaction, kStopSignals.size()> previous_{};
};

// What the command learns from the task list about its tasks.
struct Outcome : TaskOwnerHooks {
    // Kept apart: the synchronization a failed verification may start
    // ends later and must not replace the verification's failing block.
    void MirrorTaskEnded(const MirrorTask& task, DeviceId) override {
        mirrorState = task.state();
        mirrorFailedPosition = task.failedPosition();
        mirrorValidationRefused = task.validationRefused();
        mirrorReadError = task.readError();
    }
    void VerifyTaskEnded(const VerifyTask& task, DeviceId) override {
        verifyState = task.state();
        verifyFix = task.fix();
        verifyDifferingBlocks = task.differingBlocks();
        if (task.state() == TaskState::Failed) verifyFailedPosition = task.failedPosition();
    }
    void StartSynchronization(DeviceId mirror) override { synchronize = mirror; }
    bool RestartComputer() override { return restart && restart(); }

    std::optional<TaskState> mirrorState;
    std::optional<TaskState> verifyState;
    std::optional<uint32_t> mirrorFailedPosition;
    std::optional<SourceReadError> mirrorReadError;
    bool mirrorValidationRefused = false;
    std::optional<uint32_t> verifyFailedPosition;
    bool verifyFix = false;
    uint32_t verifyDifferingBlocks = 0;
    std::optional<DeviceId> synchronize;
    std::function<bool()> restart;
};

// Starts the task a maintenance command asks for in this process's list.
struct MaintenanceStarter : MaintenanceHooks {
    explicit MaintenanceStarter(TaskList& list) : tasks(list) {}
    bool StartMirrorTask(MirrorKind kind, DeviceId mirror) override {
        result = tasks.StartMirrorTask(kind, mirror);
        return *result == TaskStartResult::Started;
    }
    TaskList& tasks;
    std::optional<TaskStartResult> result;
};

// Waits until the first task of the list ends, at most `timeout`.
void WaitForFirstTask(const TaskList& tasks, std::chrono::milliseconds timeout) {
    if (!tasks.mirrorTasks().empty())
        tasks.mirrorTasks().front().task->WaitForEnd(timeout);
    else if (!tasks.verifyTasks().empty())
        tasks.verifyTasks().front().task->WaitForEnd(timeout);
}

// ---- finding the mirror

struct Found {
    DeviceId id = DEVICE_ID_NONE;
    DeviceStatus status{};
};

void Collect(const Driver& driver, DeviceId parent, int depth, std::vector<Found>& out) {
    if (depth > kMaxDepth) return;
    for (DeviceEnumerator e(driver, parent); e.IsValid(); e.Next()) {
        Found f;
        f.id = e.Current()->id;
        if (!driver->DiskArray_GetStatus(f.id, &f.status)) continue;
        out.push_back(f);
        if (e.Current()->kind != DeviceKind_HardDisk) Collect(driver, f.id, depth + 1, out);
    }
}

std::optional<std::array<uint32_t, 3>> ParseLocation(const std::string& text) {
    unsigned c = 0, ch = 0, d = 0;
    char rest = 0;
    if (std::sscanf(text.c_str(), "%u:%u:%u%c", &c, &ch, &d, &rest) != 3 || c == 0 || ch == 0 || d == 0)
        return std::nullopt;
    return std::array<uint32_t, 3>{c - 1, ch - 1, d - 1};
}

// The mirror NAME stands for, or none with the reason printed.
std::optional<DeviceId> ResolveMirror(const Driver& driver, const std::string& name) {
    std::vector<Found> devices;
    Collect(driver, DEVICE_ID_TOP_LEVEL, 0, devices);

    std::vector<const Found*> named;
    for (const Found& f : devices)
        if (f.status.type != DeviceKind_HardDisk && f.status.parent == DEVICE_ID_NONE &&
            ArrayDisplayName(f.status) == name)
            named.push_back(&f);
    if (named.size() > 1) {
        std::fprintf(stderr, "arvenzactl: \"%s\" names more than one array; use a member's location\n",
                     name.c_str());
        return std::nullopt;
    }
    const Found* target = named.empty() ? nullptr : named.front();

    if (!target) {
        const auto location = ParseLocation(name);
        const Found* disk = nullptr;
        if (location)
            for (const Found& f : devices)
                if (f.status.type == DeviceKind_HardDisk && f.status.controller == (*location)[0] &&
                    f.status.channel == (*location)[1] && f.status.device == (*location)[2])
                    disk = &f;
        // From the disk up along `parent` to the first mirror.
        for (int depth = 0; disk && depth <= kMaxDepth && !target; ++depth) {
            const DeviceId parent = disk->status.parent;
            disk = nullptr;
            for (const Found& f : devices)
                if (f.id == parent) disk = &f;
            if (disk && disk->status.type == DeviceKind_Raid1) target = disk;
        }
    }
    if (!target) {
        if (ParseLocation(name))
            std::fprintf(stderr, "arvenzactl: no disk at %s is a member of a mirror (see `arvenzactl list`)\n",
                         name.c_str());
        else
            std::fprintf(stderr, "arvenzactl: no array \"%s\" (see `arvenzactl list`)\n", name.c_str());
        return std::nullopt;
    }
    if (target->status.type != DeviceKind_Raid1) {
        std::fprintf(stderr, "arvenzactl: \"%s\" is not a mirror (RAID 1 or RAID 0/1)\n", name.c_str());
        return std::nullopt;
    }
    return target->id;
}

// ---- progress

class ProgressLine {
public:
    explicit ProgressLine(bool terminal) : terminal_(terminal) {}

    void Show(const TaskThread& task, uint32_t position) {
        const auto now = std::chrono::steady_clock::now();
        samples_.emplace_back(now, position);
        while (samples_.size() > 2 && now - samples_.front().first > kSpeedWindow) samples_.pop_front();
        const TaskProgressText text = DescribeProgress(task);
        if (terminal_) {
            std::printf("\r\033[K%3u%% Complete  %8.1f MB/s  %s", text.percent, Speed(), text.timeLabel.c_str());
            std::fflush(stdout);
            shown_ = true;
            return;
        }
        // A line every step, and one more as soon as the speed and the
        // estimate are known (the first second of work gives them): the
        // first line's "0.0 MB/s, Estimating time ..." would otherwise stand
        // until the next step, minutes away on a large mirror.
        const bool measured = text.progressLabel && Speed() > 0;
        const uint32_t step = text.percent / kPlainLineStepPercent;
        if (lastStep_ && *lastStep_ == step && (measuredShown_ || !measured)) return;
        lastStep_ = step;
        measuredShown_ = measuredShown_ || measured;
        std::printf("%u%% Complete, %.1f MB/s, %s\n", text.percent, Speed(), text.timeLabel.c_str());
        std::fflush(stdout);
    }

    // Ends the line in place so the next message starts on its own line.
    void Clear() {
        if (!shown_) return;
        std::printf("\r\033[K");
        std::fflush(stdout);
        shown_ = false;
    }

private:
    double Speed() const {
        if (samples_.size() < 2) return 0;
        const double seconds = std::chrono::duration<double>(samples_.back().first - samples_.front().first).count();
        if (seconds <= 0 || samples_.back().second < samples_.front().second) return 0;
        const double bytes = double(samples_.back().second - samples_.front().second) * SECTOR_SIZE;
        return bytes / kBytesPerMegabyte / seconds;
    }

    bool terminal_;
    bool shown_ = false;
    std::optional<uint32_t> lastStep_;
    bool measuredShown_ = false;
    std::deque<std::pair<std::chrono::steady_clock::time_point, uint32_t>> samples_;
};

// ---- the command

enum class Job { Rebuild, Duplicate, Initialize, Verify, CreateDuplicate, Synchronize };

struct TaskOptions {
    std::string name;
    bool fix = false;  // verify: only check unless asked to repair
    bool all = false;  // verify: every mirror
    bool yes = false;
};

void LoadLogSettings(const CliContext& context, EventLog& log) {
    const std::string path = ResolveSettingsPath(context.settingsFile);
    auto backend = OpenSettingsBackend(path);
    std::string error;
    const ConsoleSettings settings = ReadConsoleSettings(*backend, DefaultLogFilePath(), error);
    if (!error.empty())
        std::fprintf(stderr, "arvenzactl: %s\narvenzactl: using the default settings\n", error.c_str());
    log.ApplySettings(settings);
}

MirrorKind KindOf(Job job) {
    switch (job) {
        case Job::Rebuild: return MirrorKind::Rebuild;
        case Job::Duplicate: return MirrorKind::Duplicate;
        case Job::Initialize: return MirrorKind::Initialize;
        case Job::CreateDuplicate: return MirrorKind::CreateDuplicate;
        case Job::Synchronize: return MirrorKind::Duplicate;
        case Job::Verify: break;
    }
    return MirrorKind::None;
}

int RunTask(CliContext& context, Job job, const TaskOptions& options, const TaskRun& run = {}) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const std::optional<DeviceId> mirror = run.mirror ? run.mirror : ResolveMirror(*driver, options.name);
    if (!mirror) return kExitFailure;

    const bool interactive = ::isatty(STDIN_FILENO) && ::isatty(STDOUT_FILENO);
    TerminalUser user(::isatty(STDIN_FILENO) != 0);
    user.preset = run.preset;
    if (job == Job::Initialize && !options.yes && !::isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "arvenzactl: initialize clears all data on the array; confirm with --yes\n");
        return kExitUsage;
    }
    if (!user.preset && options.yes)
        user.preset = [](const Prompt&) -> std::optional<PromptAnswer> { return PromptAnswer::Yes; };

    EventLog log;
    LoadLogSettings(context, log);
    log.SetWriteFailureHandler([](const std::string& path, int error) {
        std::fprintf(stderr, "\narvenzactl: an entry was not written to the log %s: %s\n", path.c_str(),
                     std::strerror(error));
    });
    Outcome outcome;
    outcome.restart = run.restart;
    TaskList tasks(*driver, log, user, outcome);
    tasks.SetFailureWording(FailureWording::TaskVerb);
    ProgressLine progress(interactive);
    user.onMessage = [&progress] { progress.Clear(); };

    // From here on Ctrl-C reaches the loop (a press before the first poll
    // still stops the task there).
    InterruptGuard guard;
    TaskStartResult started = TaskStartResult::Ignored;
    if (job == Job::Verify) {
        started = tasks.StartVerify(*mirror, [&] { return std::optional<bool>(options.fix); });
    } else if (job == Job::Synchronize || job == Job::Initialize) {
        // The console's command: its question first, then the task.
        MaintenanceStarter starter(tasks);
        ArrayMaintenance maintenance(*driver, log, user, starter);
        bool declined = false;
        if (job == Job::Synchronize) {
            declined = maintenance.SynchronizeMirror(*mirror) == SyncOutcome::Declined;
        } else if (!maintenance.InitializeMirror(*mirror) && !starter.result) {
            // No task asked for: the state allows none, or the answer was No.
            DeviceStatus status{};
            declined = (*driver)->DiskArray_GetStatus(*mirror, &status) &&
                       (status.state == DeviceState_Normal || status.state == DeviceState_NeedsRebuild);
        }
        if (declined) {
            std::fprintf(stderr, "arvenzactl: nothing was started\n");
            return kExitFailure;
        }
        if (starter.result) started = *starter.result;
    } else {
        // A rebuild goes on where an interrupted one stopped, when the
        // adapter vouches that its disks were not written since.
        const std::optional<uint32_t> resume =
            job == Job::Rebuild ? ResumableSector(*driver, *mirror) : std::nullopt;
        if (resume) {
            DeviceStatus status{};
            if ((*driver)->DiskArray_GetStatus(*mirror, &status) && status.capacity != 0)
                std::printf("Going on from %u%%, where the interrupted copy stopped.\n",
                            static_cast<unsigned>(uint64_t{*resume} * 100 / status.capacity));
        }
        started = tasks.StartMirrorTask(KindOf(job), *mirror, resume.value_or(0));
    }
    if (started == TaskStartResult::Ignored) {
        DeviceStatus status{};
        if ((*driver)->DiskArray_GetStatus(*mirror, &status))
            std::fprintf(stderr, "arvenzactl: cannot start on \"%s\" now: its state is %s%s\n", options.name.c_str(),
                         StatusText(status).c_str(),
                         tasks.FindMirrorTask(*mirror) ? " and a task already runs on it" : "");
        else
            std::fprintf(stderr, "arvenzactl: the status of \"%s\" cannot be read\n", options.name.c_str());
        return kExitFailure;
    }
    if (started == TaskStartResult::NotCreated) {
        DeviceStatus status{};
        const bool copiedElsewhere = (*driver)->DiskArray_GetStatus(*mirror, &status) &&
                                     status.state == DeviceState_Synchronizing;
        std::fprintf(stderr, "arvenzactl: the adapter refused to open a copy of \"%s\"%s\n", options.name.c_str(),
                     copiedElsewhere ? ": another running program is copying it" : "");
    }
    if (started != TaskStartResult::Started) return kExitFailure;

    bool aborted = false;
    while (!tasks.Empty()) {
        if (interrupted && !aborted) {
            aborted = true;
            progress.Clear();
            for (const auto& e : tasks.mirrorTasks()) tasks.AbortMirrorTask(e.mirror, AbortConfirmation::Confirmed);
            for (const auto& e : tasks.verifyTasks()) tasks.AbortVerifyTask(e.mirror, AbortConfirmation::Confirmed);
        }
        if (const MirrorTask* task = tasks.FindMirrorTask(*mirror); task && task->state() == TaskState::Running)
            progress.Show(*task, task->position());
        else if (const VerifyTask* verify = tasks.FindVerifyTask(*mirror);
                 verify && verify->state() == TaskState::Running)
            progress.Show(*verify, verify->position());
        tasks.PollMirrorTasks();
        tasks.PollVerifyTasks();
        if (outcome.synchronize) {
            const DeviceId target = *outcome.synchronize;
            outcome.synchronize.reset();
            outcome.mirrorState.reset();
            tasks.StartMirrorTask(MirrorKind::Duplicate, target);
        }
        // Woken by the task's end at once; the progress line is refreshed
        // every interval until then.
        if (!tasks.Empty()) WaitForFirstTask(tasks, kLoopInterval);
    }
    progress.Clear();

    if (aborted) {
        std::printf("Stopped; the position reached is recorded.\n");
        return interrupted == SIGINT ? kExitInterrupted : kExitBySignalBase + interrupted;
    }
    if (job == Job::Verify && outcome.verifyState == TaskState::Finished && !outcome.verifyFix &&
        outcome.verifyDifferingBlocks > 0) {
        std::fprintf(stderr, "arvenzactl: %s mismatched between the halves of \"%s\"; repair them with "
                             "`arvenzactl verify --fix` (a top-level mirror) or `arvenzactl sync`\n",
                     BlockCountText(outcome.verifyDifferingBlocks).c_str(), options.name.c_str());
        return kExitFailure;
    }
    const bool failed = job == Job::Verify ? outcome.verifyState != TaskState::Finished
                                           : outcome.mirrorState != TaskState::Finished;
    if (!failed) return kExitOk;
    const std::optional<uint32_t>& failedPosition =
        job == Job::Verify ? outcome.verifyFailedPosition : outcome.mirrorFailedPosition;
    if (job != Job::Verify && outcome.mirrorValidationRefused)
        std::fprintf(stderr, "arvenzactl: every block was copied, but the adapter refused the mirror as whole "
                             "(a member failed); see `arvenzactl list`\n");
    else if (job != Job::Verify && outcome.mirrorReadError)
        std::fprintf(stderr,
                     "arvenzactl: %s; the copy stops there and a new one meets it again until the disk "
                     "is replaced\n",
                     Format(kSourceReadErrorFormat, outcome.mirrorReadError->location.c_str(),
                            outcome.mirrorReadError->sector)
                         .c_str());
    else if (failedPosition)
        std::fprintf(stderr, "arvenzactl: failed at the block starting at sector %u\n", *failedPosition);
    else
        std::fprintf(stderr, "arvenzactl: failed before the first block\n");
    return kExitFailure;
}

// ---- verify --all

// What a mirror is called in messages and on the command line: its name,
// or for a mirror inside another array the location of its first disk.
std::string MirrorLabel(const Found& mirror, const std::vector<Found>& devices) {
    if (mirror.status.parent == DEVICE_ID_NONE) return ArrayDisplayName(mirror.status);
    for (const Found& f : devices)
        if (f.status.type == DeviceKind_HardDisk && f.status.parent == mirror.id)
            return Format("%u:%u:%u", f.status.controller + 1, f.status.channel + 1, f.status.device + 1);
    return ArrayDisplayName(mirror.status);
}

// Every mirror in turn, as the scheduled verification runs them: a mirror
// that cannot be verified now (degraded, being copied) is named and
// skipped; the exit code is 1 when one failed or differed, a signal's when
// one was stopped.
int VerifyAll(CliContext& context, const TaskOptions& options) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    std::vector<Found> devices;
    Collect(*driver, DEVICE_ID_TOP_LEVEL, 0, devices);
    int result = kExitOk;
    int verified = 0;
    for (const Found& mirror : devices) {
        if (mirror.status.type != DeviceKind_Raid1) continue;
        TaskOptions one = options;
        one.name = MirrorLabel(mirror, devices);
        if (mirror.status.state != DeviceState_Normal && mirror.status.state != DeviceState_NeedsRebuild) {
            std::printf("Skipped \"%s\": its state is %s.\n", one.name.c_str(), StatusText(mirror.status).c_str());
            continue;
        }
        std::printf("Verifying \"%s\".\n", one.name.c_str());
        std::fflush(stdout);
        TaskRun run;
        run.mirror = mirror.id;
        const int code = RunTask(context, Job::Verify, one, run);
        ++verified;
        if (code == kExitInterrupted || code > kExitBySignalBase) return code;
        if (code != kExitOk) result = kExitFailure;
    }
    if (verified == 0) std::printf("No mirror to verify.\n");
    return result;
}

// Another command's run on a mirror it already found.
int RunTaskOn(CliContext& context, Job job, DeviceId mirror, const std::string& name, const TaskRun& run) {
    TaskRun started = run;
    started.mirror = mirror;
    TaskOptions options;
    options.name = name;
    return RunTask(context, job, options, started);
}

void AddTaskCommand(CLI::App& app, CliContext& context, const char* word, const char* help, Job job) {
    auto* command = app.add_subcommand(word, help);
    auto options = std::make_shared<TaskOptions>();
    auto* name =
        command->add_option("NAME", options->name, "array name as `list` shows it, or a member's location C:CH:D");
    if (job == Job::Verify) {
        command->add_flag("--fix,!--no-fix", options->fix,
                          "repair differing blocks from the source half (without: only check and count them)");
        command->add_flag("--all", options->all, "verify every mirror, one after the other")->excludes(name);
        command->callback([&context, options] {
            context.action = [&context, options] {
                if (options->all) return VerifyAll(context, *options);
                if (options->name.empty()) {
                    std::fprintf(stderr, "arvenzactl: verify needs NAME or --all\n");
                    return kExitUsage;
                }
                return RunTask(context, Job::Verify, *options);
            };
        });
        return;
    }
    name->required();
    if (job == Job::Initialize)
        command->add_flag("--yes", options->yes, "confirm that all data on the array is cleared");
    if (job == Job::Synchronize)
        command->add_flag("--yes", options->yes, "copy again even when the last copy finished");
    command->callback([&context, options, job] {
        context.action = [&context, options, job] { return RunTask(context, job, *options); };
    });
}

}  // namespace

void ApplyLogSettings(const CliContext& context, EventLog& log) { LoadLogSettings(context, log); }

std::optional<DeviceId> FindMirrorByName(const Driver& driver, const std::string& name) {
    return ResolveMirror(driver, name);
}

std::optional<std::array<uint32_t, 3>> ParseDiskLocation(const std::string& text) { return ParseLocation(text); }

int RunRebuildTask(CliContext& context, DeviceId mirror, const std::string& name, const TaskRun& run) {
    return RunTaskOn(context, Job::Rebuild, mirror, name, run);
}

int RunCreateDuplicateTask(CliContext& context, DeviceId mirror, const std::string& name, const TaskRun& run) {
    return RunTaskOn(context, Job::CreateDuplicate, mirror, name, run);
}

void RegisterTaskCommands(CLI::App& app, CliContext& context) {
    AddTaskCommand(app, context, "rebuild", "rebuild a mirror after a member change", Job::Rebuild);
    AddTaskCommand(app, context, "duplicate", "copy a mirror's source half onto its target half", Job::Duplicate);
    AddTaskCommand(app, context, "initialize", "clear a mirror's data on both halves", Job::Initialize);
    AddTaskCommand(app, context, "verify",
                   "check that a mirror's halves agree, counting the blocks that differ (--fix repairs them)",
                   Job::Verify);
    AddTaskCommand(app, context, "sync", "synchronize a mirror: copy its source half onto its target half, asking "
                   "first when the last copy finished", Job::Synchronize);
}

}  // namespace arvenza::cli
