// The failure monitor's thread: it blocks in the driver's wait call and
// hands every event the driver reports to its owner as a copy of the
// record. The owner decides what happens to an event (FailureEventHandler);
// this class only waits, copies and stops.
//
// Threads: Start and Stop run on the owner's thread. The poster runs on the
// monitor thread; it takes the record over (with its extraData token) and
// must only queue it for the owner's thread (the console posts a
// WM_FAILURE_EVENT, the command line pushes it onto its queue).
//
// Stopping: the stop descriptor is signalled and the thread is waited for
// up to the given time. A thread still inside the driver after that is left
// running detached, with a log line, rather than killed: killing a thread
// inside a library can leave its locks held. A detached thread never calls
// the poster again; the records it still receives are released by itself.
// The driver must stay loaded as long as the process lives (both front ends
// keep it until exit).
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "driver/driver_binding.h"
#include "monitor/log_sink.h"

namespace arvenza {

inline constexpr std::chrono::milliseconds kMonitorStopTimeout{5000};
// At most this many further events are taken from DiskArray_RaiseError
// after one wait; the next wait picks up the rest.
inline constexpr int kMaxEventsPerWait = 1024;
// After a wait that returned without an event, the thread waits this long
// on its stop descriptor before the next wait, so a driver whose wait does
// not block cannot make the thread spin.
inline constexpr std::chrono::milliseconds kEmptyWaitBackoff{10};

inline constexpr const char* kMonitorUnavailableText = "Can't create monitor thread.";
inline constexpr const char* kMonitorLeftRunningText =
    "The failure monitor did not end within 5 seconds of being asked to stop; it is left running.";

enum class MonitorStartResult {
    Started,
    Unavailable,   // DiskArray_OpenFailureMonitor gave -1: the owner shows kMonitorUnavailableText
    NoStopEvent,   // the stop descriptor could not be made: no monitoring, not reported
    NoThread,      // the thread could not be started: no monitoring, not reported
    AlreadyStarted,
};

enum class MonitorStopResult { NotRunning, Ended, LeftRunning };

class FailureMonitor {
public:
    // Runs on the monitor thread; owns `record` from then on.
    using Poster = std::function<void(const FailureEvent& record)>;

    FailureMonitor(const Driver& driver, LogSink& log);
    // Stops with the default timeout.
    ~FailureMonitor();
    FailureMonitor(const FailureMonitor&) = delete;
    FailureMonitor& operator=(const FailureMonitor&) = delete;

    MonitorStartResult Start(Poster poster);
    MonitorStopResult Stop(std::chrono::milliseconds timeout = kMonitorStopTimeout);

    bool Running() const { return state_ != nullptr; }
    DriverHandle monitorHandle() const { return monitorHandle_; }

private:
    struct Shared;
    static void Run(std::shared_ptr<Shared> shared);

    const Driver& driver_;
    LogSink& log_;
    DriverHandle monitorHandle_ = DRIVER_HANDLE_NONE;
    std::shared_ptr<Shared> state_;
    std::thread thread_;
};

}  // namespace arvenza
