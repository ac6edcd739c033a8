/*
 * Runs a procedure on a worker thread that waits at a gate until it is started or cancelled. The
 * owner changes the state word under the mutex and notifies; the worker reads it at its
 * checkpoints, where it sleeps while paused or raises the stop request. When the procedure
 * returns, the worker sets the end flag that the waiting calls watch, and stopping also joins the
 * thread.
 */
#include "tasks/task_thread.h"

#include <system_error>

namespace arvenza {

namespace {
std::atomic<uint64_t> nextSerial{1};
}

TaskThread::TaskThread(std::function<void()> procedure, TickClock& clock)
    : procedure_(std::move(procedure)), clock_(clock), serial_(nextSerial.fetch_add(1)) {
    try {
        thread_ = std::thread([this] { WorkerMain(); });
    } catch (const std::system_error&) {
        throw CreateFailed{};
    }
    hasThread_ = true;
}

TaskThread::~TaskThread() { EndWorker(); }

void TaskThread::WorkerMain() {
    {
        std::unique_lock lock(mutex_);
        // The predicate is tested under the mutex, so a start that comes before this wait is not
        // missed.
        wake_.wait(lock, [this] { return gateOpen_; });
        if (cancelled_) {
            ended_ = true;
            wake_.notify_all();
            return;
        }
    }
    try {
        procedure_();
    } catch (...) {
        // Nothing may escape a worker thread; an unexpected error ends the
        // task as failed rather than the process.
        EndAs(TaskState::Failed);
    }
    std::lock_guard lock(mutex_);
    ended_ = true;
    wake_.notify_all();
}

bool TaskThread::Start() {
    if (!hasThread_) return false;
    {
        std::lock_guard lock(mutex_);
        if (gateOpen_) return false;
        // State and start tick are set before the gate opens, so the procedure never runs with the
        // initial Stopped state, which its first checkpoint would take for a stop.
        state_.store(TaskState::Running);
        startTick_.store(clock_.TickCount());
        secondsBeforePause_.store(0);
        gateOpen_ = true;
    }
    wake_.notify_all();
    return true;
}

bool TaskThread::Pause() {
    if (!hasThread_) return false;
    std::lock_guard lock(mutex_);
    TaskState expected = TaskState::Running;
    // Exchanged only from Running, so a pause cannot overwrite a stop or an end state; the call
    // still returns true then.
    state_.compare_exchange_strong(expected, TaskState::Paused);
    return true;
}

bool TaskThread::Resume() {
    if (!hasThread_) return false;
    {
        std::lock_guard lock(mutex_);
        TaskState expected = TaskState::Paused;
        state_.compare_exchange_strong(expected, TaskState::Running);
    }
    wake_.notify_all();
    return true;
}

bool TaskThread::Stop() {
    if (!hasThread_) return false;
    {
        std::lock_guard lock(mutex_);
        if (!gateOpen_) {
            // Never started: the gate opens only to let the worker leave without calling the
            // procedure.
            cancelled_ = true;
            gateOpen_ = true;
            state_.store(TaskState::Stopped);
        } else if (!IsTerminal(state_.load())) {
            state_.store(TaskState::Stopped);
        }
    }
    wake_.notify_all();
    JoinThread();
    return true;
}

void TaskThread::CheckPoint() {
    for (;;) {
        const TaskState now = state_.load();
        if (now == TaskState::Stopped) {
            FlowControlScope::Request(stopRequest);
            FlowControlCheck();
            // Outside any scope the request is kept in `stopRequest` for the
            // next scope; do not spin on it here.
            break;
        }
        if (now != TaskState::Paused) break;  // Running, or this worker's own end state
        // Saved as of this moment, so no part of the last block is lost.
        secondsBeforePause_.store(ElapsedSeconds());
        {
            std::unique_lock lock(mutex_);
            wake_.wait(lock, [this] { return state_.load() != TaskState::Paused; });
            // Restarting the tick here leaves the sleep out of the elapsed time: 10 s saved before
            // an hour's pause plus 5 s after it count as 15.
            if (state_.load() == TaskState::Running) startTick_.store(clock_.TickCount());
        }
        FlowControlCheck();
    }
    if (estimatedTotalSeconds_.load() != 0) elapsedSeconds_.store(ElapsedSeconds());
}

uint32_t TaskThread::ElapsedSeconds() const {
    // Unsigned subtraction stays right across a wrap of the tick: from 4294967000 to 704 is 1000
    // ms, so 1 second.
    const uint32_t sinceStart = clock_.TickCount() - startTick_.load();
    return secondsBeforePause_.load() + sinceStart / kMillisecondsPerSecond;
}

bool TaskThread::HasEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool TaskThread::WaitForEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [this] { return ended_; });
}

void TaskThread::WaitForEnd() const {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return ended_; });
}

bool TaskThread::EndAs(TaskState outcome) {
    std::lock_guard lock(mutex_);
    TaskState current = state_.load();
    if (current != TaskState::Running && current != TaskState::Paused) return false;
    state_.store(outcome);
    return true;
}

void TaskThread::EndWorker() {
    if (!hasThread_) return;
    {
        std::lock_guard lock(mutex_);
        if (!gateOpen_) {
            cancelled_ = true;
            gateOpen_ = true;
        } else if (!IsTerminal(state_.load())) {
            state_.store(TaskState::Stopped);
        }
    }
    wake_.notify_all();
    JoinThread();
}

void TaskThread::JoinThread() {
    std::lock_guard lock(joinMutex_);
    // A joined thread is no longer joinable, so repeated calls join once; a call from the worker
    // itself is skipped, since a thread cannot join itself.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace arvenza
