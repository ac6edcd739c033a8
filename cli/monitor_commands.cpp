// monitor, status, metrics: the failure monitor without a desktop, and the
// health of the arrays for scripts, cron and Prometheus.
//
// `monitor` runs the console's monitor logic in this process: every event
// is written to the event log (critical ones mailed when mail is on), a
// mirror that keeps two healthy members is rebuilt here with progress
// lines, and what the console would ask a user is answered by policy:
// --auto-add-disk puts a plugged free disk into the first Critical mirror,
// --rebuild-on-plug answers the rebuild question with Yes. Both are off by
// default and what was not done is logged. SIGTERM or SIGINT stops it:
// running tasks are stopped with their positions recorded. At start the
// owner of the alerting takes up every mirror without redundancy
// (tasks/redundancy_at_start.h): interrupted copies go on. Its metrics go
// to a file (--metrics) and/or its own HTTP endpoint (--listen), refreshed
// by this loop only: the endpoint's threads never call the driver.
//
// Exit codes: monitor 0 after a stop by signal, 1 when the driver or its
// failure monitor is unavailable or --listen cannot bind; status 0 when every top-level array is
// healthy, 3 when one is not (the health rule of failure_monitor_health.h),
// 1 when the driver or adapter is unavailable; metrics 1 when the adapter
// is unavailable (arvenza_up 0); 2 for wrong arguments.
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "arrays/add_disk_rules.h"
#include "cli_context.h"
#include "driver/device_text.h"
#include "monitor/alerting_owner.h"
#include "monitor/event_log.h"
#include "monitor/failed_member_marker.h"
#include "monitor/failure_monitor.h"
#include "monitor/degraded_reminder.h"
#include "monitor/event_program.h"
#include "monitor/failure_monitor_events.h"
#include "monitor/failure_monitor_health.h"
#include "monitor/health_metrics.h"
#include "monitor/journal_lines.h"
#include "monitor/metrics_endpoint.h"
#include "settings/console_settings.h"
#include "settings/settings_location.h"
#include "tasks/mirror_kind.h"
#include "tasks/redundancy_at_start.h"
#include "tasks/task_list.h"
#include "tasks/task_progress_text.h"
#include "util/format.h"

namespace arvenza::cli {

namespace {

inline constexpr int kExitUnhealthy = 3;
constexpr auto kLoopInterval = std::chrono::milliseconds(100);
// With no task to poll the loop only waits for events and the stop signal,
// so an idle monitor wakes once a second (a stop takes at most that long).
constexpr auto kIdleInterval = std::chrono::seconds(1);
// While the adapter cannot be read it is read again this often, so its
// return shows soon (a passing cause such as a descriptor shortage).
constexpr auto kUnavailableRetryInterval = std::chrono::seconds(1);
// Bound of the wait for stopped tasks to reach their final state.
constexpr auto kStopBound = std::chrono::seconds(30);
constexpr uint32_t kProgressStepPercent = 10;

constexpr const char* kNotAddedFormat =
    "Plugged disk at Controller %d, Channel %d, Device %d was not added to an array (automatic adding is off)";
constexpr const char* kNotRebuiltFormat =
    "Array '%s' needs a rebuild after a disk was plugged in; not started (rebuild on plug is off)";
constexpr const char* kNotRebuiltAtStartText = "it needs a rebuild; not started (rebuild on plug is off).";
constexpr const char* kRebuildWaitsFormat = "Array '%s' needs a rebuild; it starts when its running task ends.";

volatile std::sig_atomic_t stopRequested = 0;
extern "C" void OnStopSignal(int) { stopRequested = 1; }

class StopSignals {
public:
    StopSignals() {
        stopRequested = 0;
        struct sigaction action {};
        action.sa_handler = OnStopSignal;
        sigemptyset(&action.sa_mask);
        sigaction(SIGINT, &action, &previousInt_);
        sigaction(SIGTERM, &action, &previousTerm_);
    }
    ~StopSignals() {
        sigaction(SIGINT, &previousInt_, nullptr);
        sigaction(SIGTERM, &previousTerm_, nullptr);
    }

private:
    struct sigaction previousInt_ {};
    struct sigaction previousTerm_ {};
};

void LoadMonitorSettings(const CliContext& context, EventLog& log) {
    std::string error;
    auto backend = OpenSettingsBackend(ResolveSettingsPath(context.settingsFile));
    const ConsoleSettings settings = ReadConsoleSettings(*backend, DefaultLogFilePath(), error);
    if (!error.empty())
        JournalLines::For(stderr).Write(LinePriority::Warning,
                                        Format("arvenzactl: %s\narvenzactl: using the default settings", error.c_str()));
    log.ApplySettings(settings);
}

// Nobody is at the keyboard: messages become lines, questions are answered
// No (the policy flags say Yes where the user asked for it).
class LineUser : public UserInteraction {
public:
    LineUser(JournalLines& out, JournalLines& err) : out_(out), err_(err) {}
    PromptAnswer Ask(const Prompt& prompt) override {
        std::string text = prompt.text;
        for (char& c : text)
            if (c == '\n') c = ' ';
        const LinePriority priority = prompt.icon == PromptIcon::Error     ? LinePriority::Error
                                      : prompt.icon == PromptIcon::Warning ? LinePriority::Warning
                                                                           : LinePriority::Info;
        if (prompt.buttons == PromptButtons::Ok) {
            out_.Write(priority, Format("%s: %s", prompt.caption.c_str(), text.c_str()));
        } else {
            // Questions and their answer go with the diagnostics, on stderr.
            err_.Write(priority, Format("%s: %s (answered No: nobody to ask)", prompt.caption.c_str(), text.c_str()));
        }
        return prompt.buttons == PromptButtons::Ok ? PromptAnswer::Ok : PromptAnswer::No;
    }

private:
    JournalLines& out_;
    JournalLines& err_;
};

// Records from the monitor thread, handed to the loop.
class EventQueue {
public:
    void Push(const FailureEvent& record) {
        std::lock_guard lock(mutex_);
        records_.push_back(record);
        changed_.notify_all();
    }
    std::deque<FailureEvent> TakeAll(std::chrono::milliseconds wait) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, wait, [&] { return !records_.empty(); });
        std::deque<FailureEvent> out;
        out.swap(records_);
        return out;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<FailureEvent> records_;
};

struct MonitorOptions {
    bool autoAddDisk = false;
    bool rebuildOnPlug = false;
    std::string metricsFile;
    std::string listen;   // ADDR:PORT of the /metrics endpoint; empty: none
    std::string program;  // run per event (monitor/event_program.h); empty: none
};

class HeadlessMonitor : public FailureEventHooks, public TaskOwnerHooks, public AddDiskOwner {
public:
    HeadlessMonitor(const Driver& driver, EventLog& log, const MonitorOptions& options)
        : driver_(driver), log_(log), options_(options), user_(out_, err_), tasks_(driver, log, user_, *this),
          ownership_(driver), handler_(driver, log, *this), monitor_(driver, log),
          reminder_(driver, log, [this] { return handler_.OwnsAlerting(); }) {
        ownership_.SetOwnLogFile([this] { return log_.LogFilePath(); });
        handler_.SetAlertingOwnership(&ownership_);
        tasks_.SetFailureWording(FailureWording::TaskVerb);
        if (!options_.program.empty()) {
            program_ = std::make_unique<EventProgram>(options_.program, log_);
            reminder_.SetSaidHandler([this](const DegradedArray& array) {
                RunProgram(kEventStillDegraded, array.text, array.facts);
            });
        }
    }

    int Run() {
        const MonitorStartResult started = monitor_.Start([this](const FailureEvent& e) { queue_.Push(e); });
        if (started == MonitorStartResult::Unavailable) {
            err_.Write(LinePriority::Error, Format("arvenzactl: %s", kMonitorUnavailableText));
            return kExitFailure;
        }
        if (started != MonitorStartResult::Started) {
            err_.Write(LinePriority::Error, "arvenzactl: the failure monitor could not be started");
            return kExitFailure;
        }
        if (!options_.listen.empty()) {
            const std::optional<ListenAddress> address = ParseListenAddress(options_.listen);
            std::string error;
            if (!address || !endpoint_.Start(*address, error)) {
                err_.Write(LinePriority::Error,
                           Format("arvenzactl: %s", address ? error.c_str() : "--listen needs ADDR:PORT"));
                monitor_.Stop();
                return kExitFailure;
            }
            const bool v6 = address->host.find(':') != std::string::npos;
            out_.Write(LinePriority::Info, Format("Serving metrics on http://%s%s%s:%d/metrics", v6 ? "[" : "",
                                                  address->host.c_str(), v6 ? "]" : "", endpoint_.port()));
        }
        out_.Write(LinePriority::Info, Format("Monitoring the adapter; the event log is %s. SIGTERM or Ctrl-C stops.",
                                              log_.LogFilePath().c_str()));
        ReportLostEntries();
        // An observer says so at once; only the owner rebuilds.
        if (handler_.OwnsAlerting()) TakeUpMirrorsWithoutRedundancy();
        reminder_.Start();
        WriteMetrics();
        auto nextMetrics = std::chrono::steady_clock::now() + MetricsInterval();
        while (!stopRequested) {
            const auto wait = tasks_.Empty() ? std::chrono::duration_cast<std::chrono::milliseconds>(kIdleInterval)
                                             : kLoopInterval;
            for (FailureEvent& record : queue_.TakeAll(wait)) HandleOne(record);
            reminder_.Poll();
            tasks_.PollMirrorTasks();
            tasks_.PollVerifyTasks();
            if (metricsDirty_ || std::chrono::steady_clock::now() >= nextMetrics) {
                WriteMetrics();
                nextMetrics = std::chrono::steady_clock::now() + MetricsInterval();
            }
        }
        StopEverything();
        return kExitOk;
    }

    // ---- FailureEventHooks
    void ShowCriticalPopup(const std::string& text) override {
        std::string line = text;
        for (char& c : line)
            if (c == '\n') c = ' ';
        out_.Write(LinePriority::Error, Format("%s: %s", kCriticalPopupCaption, line.c_str()));
    }
    void MarkFailedMembers(DeviceId disk) override { pendingMarks_.push_back(disk); }
    void StartRebuild(DeviceId mirror) override { pendingRebuilds_.push_back(mirror); }
    void OfferAddDisk(DeviceId disk) override {
        if (!options_.autoAddDisk) {
            DeviceStatus s{};
            if (driver_->DiskArray_GetStatus(disk, &s))
                Note(Format(kNotAddedFormat, int(s.controller) + 1, int(s.channel) + 1, int(s.device) + 1));
            return;
        }
        SelectArrayRules rules(driver_, user_, *this, disk);
        if (!rules.Fill()) {
            out_.Write(LinePriority::Info, "No Critical mirror to add the plugged disk to.");
            return;
        }
        out_.Write(LinePriority::Info,
                   Format("Adding the plugged disk to '%s'.", rules.rows().front().description.name.c_str()));
        rules.Ok(0);
    }
    void AskRebuild(DeviceId mirror) override {
        if (options_.rebuildOnPlug) {
            StartRebuild(mirror);
            return;
        }
        Note(Format(kNotRebuiltFormat, NameOf(mirror).c_str()));
    }
    void RefreshTrees() override { metricsDirty_ = true; }
    void AlertingLeftToOwner(const std::string& text) override { out_.Write(LinePriority::Info, text); }

    // ---- TaskOwnerHooks
    void ShowProgress(const TaskThread& task, DeviceId mirror) override {
        const uint32_t percent = task.percentComplete();
        const uint32_t step = percent / kProgressStepPercent;
        auto [it, fresh] = shownStep_.try_emplace(mirror, step);
        if (!fresh && it->second == step) return;
        it->second = step;
        const TaskProgressText text = DescribeProgress(task);
        out_.Write(LinePriority::Info, Format("Array '%s': %u%% Complete, %s", NameOf(mirror).c_str(), text.percent,
                                              text.timeLabel.c_str()));
    }
    void MirrorTaskEnded(const MirrorTask&, DeviceId mirror) override {
        shownStep_.erase(mirror);
        metricsDirty_ = true;
    }
    void VerifyTaskEnded(const VerifyTask&, DeviceId mirror) override {
        shownStep_.erase(mirror);
        metricsDirty_ = true;
    }

private:
    // The event program's name of a record; none for a record that is no event.
    static const char* ProgramEventName(const FailureEvent& record) {
        switch (record.eventCode) {
            case FailureEvent_DiskFailed: return kEventDiskFailed;
            case FailureEvent_DiskPlugged: return kEventDiskPlugged;
            case FailureEvent_DiskUnplugged: return kEventDiskUnplugged;
            default: return nullptr;
        }
    }

    void RunProgram(const char* event, const std::string& text, const AlertFacts& facts) {
        if (!program_) return;
        program_->Queue(ProgramEvent{event, text, facts, std::time(nullptr)});
    }

    void HandleOne(FailureEvent& record) {
        events_.Count(record.eventCode);
        // Read before the handling releases the record.
        const char* event = ProgramEventName(record);
        const std::string text = event ? handler_.Compose(record).description : std::string();
        const AlertFacts facts = event ? handler_.FactsOf(record) : AlertFacts{};
        handler_.Handle(record);
        if (event) RunProgram(event, text, facts);
        // As the console: marks and rebuilds come after the event's handling.
        for (DeviceId disk : pendingMarks_) arvenza::MarkFailedMembers(driver_, disk);
        pendingMarks_.clear();
        std::vector<DeviceId> rebuilds;
        rebuilds.swap(pendingRebuilds_);
        for (DeviceId mirror : rebuilds) StartRebuildTask(mirror);
        metricsDirty_ = true;
    }

    void StartRebuildTask(DeviceId mirror) {
        switch (tasks_.StartMirrorTask(MirrorKind::Rebuild, mirror)) {
            case TaskStartResult::Started:
                out_.Write(LinePriority::Info, Format("Rebuilding '%s'.", NameOf(mirror).c_str()));
                break;
            case TaskStartResult::Deferred:
                out_.Write(LinePriority::Info, Format(kRebuildWaitsFormat, NameOf(mirror).c_str()));
                break;
            default: break;
        }
    }

    // Mirrors left without redundancy while no monitor ran: logged and
    // mailed; an interrupted copy goes on, a disk plugged back meanwhile is
    // rebuilt when plugged disks are.
    void TakeUpMirrorsWithoutRedundancy() {
        const RedundancyAtStartPolicy policy{options_.rebuildOnPlug, kNotRebuiltAtStartText};
        for (const MirrorAtStart& found : TakeUpMirrorsAtStart(driver_, log_, tasks_, policy)) {
            out_.Write(LinePriority::Error, found.text);
            DeviceStatus status{};
            AlertFacts facts;
            facts.array = NameOf(found.mirror);
            if (driver_->DiskArray_GetStatus(found.mirror, &status)) facts.state = StateWord(status.state);
            RunProgram(kEventDegradedAtStart, found.text, facts);
            if (found.rebuildStarted) out_.Write(LinePriority::Info, Format("Rebuilding '%s'.", NameOf(found.mirror).c_str()));
        }
        std::fflush(stdout);
    }

    void StopEverything() {
        out_.Write(LinePriority::Info, "Stopping.");
        for (const auto& e : tasks_.mirrorTasks()) tasks_.AbortMirrorTask(e.mirror, AbortConfirmation::Confirmed);
        for (const auto& e : tasks_.verifyTasks()) tasks_.AbortVerifyTask(e.mirror, AbortConfirmation::Confirmed);
        const auto deadline = std::chrono::steady_clock::now() + kStopBound;
        while (!tasks_.Empty() && std::chrono::steady_clock::now() < deadline) {
            tasks_.PollMirrorTasks();
            tasks_.PollVerifyTasks();
            if (!tasks_.Empty()) std::this_thread::sleep_for(kLoopInterval);
        }
        monitor_.Stop();
        // Drained so every token goes back to the library.
        for (FailureEvent& record : queue_.TakeAll(std::chrono::milliseconds(0))) driver_.ReleaseEventData(record);
        WriteMetrics();
        endpoint_.Stop();
        // Its warnings go to the log, which outlives it.
        if (program_) program_->Finish();
        // Its warnings reach this object's handlers: sent (bounded) while they live.
        log_.FinishMail();
        log_.SetLostEntryHandler(nullptr);
        out_.Write(LinePriority::Info, "Stopped.");
    }

    void Note(const std::string& text) {
        log_.AppendLogEntry(LogEntryKind::Information, text);
        out_.Write(LinePriority::Info, text);
    }

    std::string NameOf(DeviceId mirror) const {
        DeviceStatus s{};
        return driver_->DiskArray_GetStatus(mirror, &s) ? ArrayDisplayName(s) : Format("#%u", mirror);
    }

    void WriteMetrics() {
        metricsDirty_ = false;
        if (options_.metricsFile.empty() && options_.listen.empty()) return;
        RunningTaskHealth running;
        for (const auto& e : tasks_.mirrorTasks())
            running[e.mirror] = {MirrorKindVerb(e.task->kind()), e.task->percentComplete() / 100.0};
        for (const auto& e : tasks_.verifyTasks())
            running[e.mirror] = {kVerifyingTaskKind, e.task->percentComplete() / 100.0};
        const AdapterHealth health = ReadAdapterHealth(driver_, running);
        if (health.available) lastSuccessfulRead_ = UnixNow();
        // An adapter that cannot be read is reported down, not as its last picture.
        if (health.available != wasAvailable_)
            err_.Write(health.available ? LinePriority::Info : LinePriority::Error,
                       Format("arvenzactl: %s", health.available ? "the adapter can be read again"
                                                                 : kAdapterUnavailableText));
        wasAvailable_ = health.available;
        const std::string text = PrometheusText(health, {lastSuccessfulRead_, &events_});
        if (!options_.listen.empty()) endpoint_.Publish(text);
        std::string error;
        if (!options_.metricsFile.empty() && !WriteFileAtomically(options_.metricsFile, text, error))
            err_.Write(LinePriority::Error, Format("arvenzactl: %s", error.c_str()));
    }

    std::chrono::steady_clock::duration MetricsInterval() const {
        if (wasAvailable_) return kMetricsRefreshInterval;
        return kUnavailableRetryInterval;
    }

    static double UnixNow() {
        return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    // An entry the log could not take is said on stderr, as an error, with
    // its text: the journal then holds what the log lost.
    void ReportLostEntries() {
        const std::string path = log_.LogFilePath();
        const int error = ProbeLogWritable(path);
        if (error != 0)
            err_.Write(LinePriority::Error, Format("arvenzactl: the event log %s cannot be written (%s); its entries "
                                                   "are lost until it can",
                                                   path.c_str(), LogErrorText(error).c_str()));
        log_.SetLostEntryHandler([this](const LostLogEntry& lost) {
            err_.Write(LinePriority::Error,
                       Format("arvenzactl: the event log %s did not take this entry (%s): %c %s", lost.path.c_str(),
                              lost.error != 0 ? LogErrorText(lost.error).c_str() : "it cannot be opened", lost.kind,
                              lost.text.c_str()));
        });
    }

    // Owned first: the user and the task list below write through them.
    JournalLines out_ = JournalLines::For(stdout);
    JournalLines err_ = JournalLines::For(stderr);
    const Driver& driver_;
    EventLog& log_;
    MonitorOptions options_;
    LineUser user_;
    TaskList tasks_;
    AlertingOwnership ownership_;
    FailureEventHandler handler_;
    FailureMonitor monitor_;
    EventQueue queue_;
    std::vector<DeviceId> pendingMarks_;
    std::vector<DeviceId> pendingRebuilds_;
    std::map<DeviceId, uint32_t> shownStep_;
    bool metricsDirty_ = false;
    MonitorEventCounts events_;
    MetricsEndpoint endpoint_;
    DegradedReminder reminder_;
    std::unique_ptr<EventProgram> program_;
    std::optional<double> lastSuccessfulRead_;
    bool wasAvailable_ = true;
};

// A monitor that could not start (or ends on a failure) leaves its
// textfile saying the adapter is not watched, rather than no file or the
// last picture of a monitor that ran before: the alert on arvenza_up fires.
void MarkMetricsFileDown(const MonitorOptions& options) {
    std::string error;
    if (!options.metricsFile.empty() && !WriteFileAtomically(options.metricsFile, PrometheusText({}), error))
        JournalLines::For(stderr).Write(LinePriority::Error, Format("arvenzactl: %s", error.c_str()));
}

int RunMonitor(CliContext& context, const MonitorOptions& options) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) {
        MarkMetricsFileDown(options);
        return kExitFailure;
    }
    EventLog log;
    LoadMonitorSettings(context, log);
    StopSignals signals;
    // Lines reach a journal or a pipe as they are written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    HeadlessMonitor monitor(*driver, log, options);
    const int code = monitor.Run();
    if (code != kExitOk) MarkMetricsFileDown(options);
    return code;
}

int RunStatus(CliContext& context, bool json) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const AdapterHealth health = ReadAdapterHealth(*driver);
    if (json) std::fputs(HealthJson(health).c_str(), stdout);
    if (!health.available) {
        std::fprintf(stderr, "arvenzactl: %s\n", kAdapterUnavailableText);
        return kExitFailure;
    }
    if (!json) std::fputs(HealthText(health.arrays).c_str(), stdout);
    return AnyUnhealthy(health.arrays) ? kExitUnhealthy : kExitOk;
}

int RunMetrics(CliContext& context) {
    const Driver* driver = context.OpenDriverOrReport();
    if (!driver) return kExitFailure;
    const AdapterHealth health = ReadAdapterHealth(*driver);
    MetricsContext metrics;
    if (health.available)
        metrics.lastSuccessfulRead =
            std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
    std::fputs(PrometheusText(health, metrics).c_str(), stdout);
    if (!health.available) {
        std::fprintf(stderr, "arvenzactl: %s\n", kAdapterUnavailableText);
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

void RegisterMonitorCommands(CLI::App& app, CliContext& context) {
    auto* monitor = app.add_subcommand("monitor", "watch for disk failures and hot plugs until SIGTERM or Ctrl-C");
    auto options = std::make_shared<MonitorOptions>();
    monitor->add_flag("--auto-add-disk", options->autoAddDisk, "add a plugged free disk to the first Critical mirror");
    monitor->add_flag("--rebuild-on-plug", options->rebuildOnPlug,
                      "rebuild a mirror whose disk was plugged back in without asking");
    monitor->add_option("--metrics", options->metricsFile,
                        "keep this file current in the Prometheus text format (atomic rewrite)");
    monitor->add_option("--program", options->program,
                        "run PATH for every event, the event in its environment (see arvenzactl(1))")
        ->check(CLI::ExistingFile);
    monitor->add_option("--listen", options->listen, "serve /metrics over HTTP on ADDR:PORT (e.g. 127.0.0.1:9715)")
        ->check([](const std::string& text) {
            return ParseListenAddress(text) ? std::string() : std::string("ADDR:PORT expected, [ADDR]:PORT for IPv6");
        });
    monitor->callback([&context, options] {
        context.action = [&context, options] { return RunMonitor(context, *options); };
    });

    auto* status = app.add_subcommand("status", "health of every top-level array; exit 3 when one is not healthy, 1 when the adapter is unavailable");
    auto json = std::make_shared<bool>(false);
    status->add_flag("--json", *json, "print JSON");
    status->callback([&context, json] { context.action = [&context, json] { return RunStatus(context, *json); }; });

    auto* metrics = app.add_subcommand("metrics", "array and member states in the Prometheus text format");
    metrics->callback([&context] { context.action = [&context] { return RunMetrics(context); }; });
}

}  // namespace arvenza::cli
