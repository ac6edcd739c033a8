/*
 * Passes events from the caller to one worker thread through a queue and logs a warning for each
 * run that does not end with exit status 0. Queue starts the thread at the first event, Run pops
 * events one by one for RunOne, and Finish raises the stop flag and joins. mutex_ guards the
 * queue, the flags and the deadline, and changed_ wakes both the worker and WaitUntilIdle. Child
 * runs and log writes happen with the mutex released, so a slow program does not block Queue.
 */
#include "monitor/event_program.h"

#include "platform/child_process.h"
#include "platform/host_name.h"
#include "util/format.h"

namespace arvenza {

EventProgram::EventProgram(std::string path, LogSink& log, std::chrono::milliseconds bound)
    : path_(std::move(path)), log_(log), bound_(bound) {}

EventProgram::~EventProgram() { Finish(); }

void EventProgram::Queue(ProgramEvent event) {
    std::unique_lock lock(mutex_);
    // The event being run has already left the queue, so 64 can wait beside it. Once stopping,
    // every new event is refused here, since the worker may be gone.
    if (stopping_ || queue_.size() >= kEventProgramQueueCapacity) {
        lock.unlock();
        log_.AppendLogEntry(LogEntryKind::Warning,
                            Format(kProgramQueueFullFormat, path_.c_str(), event.name.c_str()));
        return;
    }
    queue_.push_back(std::move(event));
    if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
    changed_.notify_all();
}

bool EventProgram::WaitUntilIdle(std::chrono::milliseconds bound) {
    std::unique_lock lock(mutex_);
    // The last event is popped before its run, so an empty queue alone does not mean idle; busy_
    // covers that gap.
    return changed_.wait_for(lock, bound, [this] { return queue_.empty() && !busy_; });
}

void EventProgram::Finish(std::chrono::milliseconds bound) {
    {
        std::lock_guard lock(mutex_);
        // The first call fixes the deadline; the destructor's call after an explicit Finish does
        // not extend it.
        if (!stopping_) {
            stopping_ = true;
            stopDeadline_ = std::chrono::steady_clock::now() + bound;
        }
        changed_.notify_all();
    }
    if (thread_.joinable()) thread_.join();
}

void EventProgram::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
        if (queue_.empty()) return;  // stopping with nothing left
        // Checked between runs only: a run already started is waited for, even past the deadline.
        if (stopping_ && std::chrono::steady_clock::now() >= stopDeadline_) {
            // What is left is said, not run.
            std::deque<ProgramEvent> left;
            left.swap(queue_);
            lock.unlock();
            for (const ProgramEvent& event : left)
                log_.AppendLogEntry(LogEntryKind::Warning,
                                    Format(kProgramQueueFullFormat, path_.c_str(), event.name.c_str()));
            lock.lock();
            changed_.notify_all();
            return;
        }
        ProgramEvent event = std::move(queue_.front());
        queue_.pop_front();
        busy_ = true;
        lock.unlock();
        RunOne(event);
        lock.lock();
        busy_ = false;
        changed_.notify_all();
    }
}

void EventProgram::RunOne(const ProgramEvent& event) {
    const std::vector<std::string> environment{
        "ARVENZA_EVENT=" + event.name,           "ARVENZA_TEXT=" + event.text,
        "ARVENZA_HOST=" + HostName(),            "ARVENZA_ARRAY=" + event.facts.array,
        "ARVENZA_STATE=" + event.facts.state,    "ARVENZA_DISK=" + event.facts.disk,
        "ARVENZA_SERIAL=" + event.facts.serial,  "ARVENZA_TIME=" + std::to_string(event.time),
    };
    // The first matching outcome is logged, so a timed-out run is reported as stopped whatever its
    // signal or exit status.
    const ChildOutcome outcome = RunChild({path_, event.name}, environment, bound_);
    const char* path = path_.c_str();
    const char* name = event.name.c_str();
    if (!outcome.started)
        log_.AppendLogEntry(LogEntryKind::Warning, Format(kProgramNotStartedFormat, path, name, outcome.error.c_str()));
    else if (outcome.timedOut)
        log_.AppendLogEntry(LogEntryKind::Warning, Format(kProgramStoppedFormat, path, name,
                                                          static_cast<int>(std::chrono::duration_cast<std::chrono::seconds>(bound_).count())));
    else if (outcome.signal != 0)
        log_.AppendLogEntry(LogEntryKind::Warning, Format(kProgramSignalFormat, path, name, outcome.signal));
    else if (outcome.exitStatus != 0)
        log_.AppendLogEntry(LogEntryKind::Warning, Format(kProgramFailedFormat, path, name, outcome.exitStatus));
}

}  // namespace arvenza
