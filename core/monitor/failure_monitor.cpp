#include "monitor/failure_monitor.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <system_error>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#endif

namespace arvenza {

namespace {

// The stop event the driver's wait watches: the read end of a pipe that
// becomes readable once signalled (POSIX), or a manual-reset event.
class StopSignal {
public:
    StopSignal() {
#if defined(_WIN32)
        event_ = CreateEventW(nullptr, TRUE, FALSE, nullptr);
#else
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) == 0) {
            read_ = fds[0];
            write_ = fds[1];
        }
#endif
    }
    ~StopSignal() {
#if defined(_WIN32)
        if (event_) CloseHandle(event_);
#else
        if (read_ >= 0) ::close(read_);
        if (write_ >= 0) ::close(write_);
#endif
    }
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    bool Valid() const {
#if defined(_WIN32)
        return event_ != nullptr;
#else
        return read_ >= 0 && write_ >= 0;
#endif
    }
    DriverStopEvent Handle() const {
#if defined(_WIN32)
        return reinterpret_cast<DriverStopEvent>(event_);
#else
        return static_cast<DriverStopEvent>(read_);
#endif
    }
    void Signal() {
#if defined(_WIN32)
        SetEvent(event_);
#else
        const char byte = 1;
        // One byte is enough: nobody reads it, so the end stays readable.
        [[maybe_unused]] const ssize_t written = ::write(write_, &byte, 1);
#endif
    }
    // True when signalled within `timeout`.
    bool WaitSignalled(std::chrono::milliseconds timeout) const {
#if defined(_WIN32)
        return WaitForSingleObject(event_, static_cast<DWORD>(timeout.count())) == WAIT_OBJECT_0;
#else
        pollfd p{};
        p.fd = read_;
        p.events = POLLIN;
        return ::poll(&p, 1, static_cast<int>(timeout.count())) > 0;
#endif
    }

private:
#if defined(_WIN32)
    HANDLE event_ = nullptr;
#else
    int read_ = -1;
    int write_ = -1;
#endif
};

void Clear(FailureEvent& record) { std::memset(&record, 0, sizeof record); }

}  // namespace

// What the thread needs, kept alive by the thread itself so that a thread
// left running after Stop touches nothing its owner has freed: the entry
// points are copied, not reached through the Driver object.
struct FailureMonitor::Shared {
    PFN_DiskArray_WaitForFailure wait = nullptr;
    PFN_DiskArray_RaiseError raise = nullptr;
    PFN_DiskArray_ReleaseEventData release = nullptr;
    DriverHandle handle = DRIVER_HANDLE_NONE;
    StopSignal stop;

    std::mutex mutex;
    std::condition_variable endedChanged;
    bool ended = false;
    bool abandoned = false;
    Poster poster;

    void Release(FailureEvent& record) {
        if (record.extraData != 0 && release) release(record.extraData);
        record.extraData = 0;
    }
    // Hands a copy to the owner, who owns its token from then on.
    void Deliver(FailureEvent& record) {
        {
            std::lock_guard lock(mutex);
            if (!abandoned) {
                poster(record);
                record.extraData = 0;
            }
        }
        Release(record);
        Clear(record);
    }
    // A record not handed over: its token goes back to the library.
    void Discard(FailureEvent& record) {
        Release(record);
        Clear(record);
    }
};

FailureMonitor::FailureMonitor(const Driver& driver, LogSink& log) : driver_(driver), log_(log) {}

FailureMonitor::~FailureMonitor() { Stop(); }

MonitorStartResult FailureMonitor::Start(Poster poster) {
    if (state_) return MonitorStartResult::AlreadyStarted;
    monitorHandle_ = driver_->DiskArray_OpenFailureMonitor();
    if (monitorHandle_ == DRIVER_HANDLE_NONE) return MonitorStartResult::Unavailable;
    auto shared = std::make_shared<Shared>();
    if (!shared->stop.Valid()) return MonitorStartResult::NoStopEvent;
    shared->wait = driver_->DiskArray_WaitForFailure;
    shared->raise = driver_->DiskArray_RaiseError;
    shared->release = driver_->DiskArray_ReleaseEventData;
    shared->handle = monitorHandle_;
    shared->poster = std::move(poster);
    try {
        thread_ = std::thread(&FailureMonitor::Run, shared);
    } catch (const std::system_error&) {
        return MonitorStartResult::NoThread;
    }
    state_ = std::move(shared);
    return MonitorStartResult::Started;
}

void FailureMonitor::Run(std::shared_ptr<Shared> shared) {
    FailureEvent record{};
    while (shared->wait(shared->handle, &record, shared->stop.Handle())) {
        bool reported = false;
        if (record.disk != DEVICE_ID_NONE) {
            reported = true;
            shared->Deliver(record);
            for (int more = 0; more < kMaxEventsPerWait; ++more) {
                const bool raised = shared->raise(&record) != 0;
                if (!raised || record.disk == DEVICE_ID_NONE) break;
                shared->Deliver(record);
            }
        }
        shared->Discard(record);
        if (!reported && shared->stop.WaitSignalled(kEmptyWaitBackoff)) break;
    }
    shared->Discard(record);
    std::lock_guard lock(shared->mutex);
    shared->ended = true;
    shared->endedChanged.notify_all();
}

MonitorStopResult FailureMonitor::Stop(std::chrono::milliseconds timeout) {
    if (!state_) return MonitorStopResult::NotRunning;
    std::shared_ptr<Shared> shared = std::move(state_);
    shared->stop.Signal();
    bool ended = false;
    {
        std::unique_lock lock(shared->mutex);
        ended = shared->endedChanged.wait_for(lock, timeout, [&] { return shared->ended; });
        if (!ended) shared->abandoned = true;
    }
    if (ended) {
        thread_.join();
        return MonitorStopResult::Ended;
    }
    thread_.detach();
#if !defined(_WIN32)
    // The thread is still inside the library: keep it mapped even after
    // the Driver object unloads it.
    if (!driver_.path().empty()) dlopen(driver_.path().c_str(), RTLD_NOW | RTLD_NOLOAD);
#endif
    log_.AppendLogEntry(LogEntryKind::Warning, kMonitorLeftRunningText);
    return MonitorStopResult::LeftRunning;
}

}  // namespace arvenza
