/*
 * Runs one procedure on a worker thread that the owner can start, pause, resume and stop. The
 * thread is made in the constructor but waits at a gate until Start opens it, or until a stop
 * cancels it unrun. Requests change state_ under mutex_ and notify wake_; the worker takes notice
 * when CheckPoint runs, where a pause blocks it and a stop is passed on to the flow control. The
 * state can turn terminal before the worker is through, so ended_ separately tells when the worker
 * body is done.
 */
#include "tasks/progress_control.h"

#include <system_error>

namespace arvenza {

namespace {
std::atomic<uint64_t> nextSerial{1};
}

St_ProgressControl::St_ProgressControl(std::function<void()> procedure, TickClock& clock)
    : procedure_(std::move(procedure)), clock_(clock), serial_(nextSerial.fetch_add(1)) {
    try {
        // The worker may run before this constructor is done, but it waits for gateOpen_ and so
        // runs no procedure yet.
        thread_ = std::thread([this] { WorkerMain(); });
    } catch (const std::system_error&) {
        throw XFailedToCreate{};
    }
    hasThread_ = true;
}

St_ProgressControl::~St_ProgressControl() { EndWorker(); }

void St_ProgressControl::WorkerMain() {
    {
        std::unique_lock lock(mutex_);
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

bool St_ProgressControl::Start() {
    if (!hasThread_) return false;
    {
        std::lock_guard lock(mutex_);
        if (gateOpen_) return false;
        state_.store(TaskState::Running);
        startTick_.store(clock_.TickCount());
        secondsBeforePause_.store(0);
        gateOpen_ = true;
    }
    wake_.notify_all();
    return true;
}

bool St_ProgressControl::Pause() {
    if (!hasThread_) return false;
    std::lock_guard lock(mutex_);
    // The exchange succeeds from Running alone, so a late pause cannot overwrite an end state; the
    // call returns true either way.
    TaskState expected = TaskState::Running;
    state_.compare_exchange_strong(expected, TaskState::Paused);
    return true;
}

bool St_ProgressControl::Resume() {
    if (!hasThread_) return false;
    {
        std::lock_guard lock(mutex_);
        TaskState expected = TaskState::Paused;
        state_.compare_exchange_strong(expected, TaskState::Running);
    }
    wake_.notify_all();
    return true;
}

bool St_ProgressControl::Stop() {
    if (!hasThread_) return false;
    {
        std::lock_guard lock(mutex_);
        if (!gateOpen_) {
            cancelled_ = true;
            gateOpen_ = true;
            state_.store(TaskState::Stopped);
        } else if (!IsTerminal(state_.load())) {
            state_.store(TaskState::Stopped);
        }
    }
    wake_.notify_all();
    // Joined after mutex_ is released, since the worker takes it to set ended_; holding it here
    // would deadlock.
    JoinThread();
    return true;
}

void St_ProgressControl::CheckPoint() {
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
            if (state_.load() == TaskState::Running) startTick_.store(clock_.TickCount());
        }
        FlowControlCheck();
    }
    if (estimatedTotalSeconds_.load() != 0) elapsedSeconds_.store(ElapsedSeconds());
}

uint32_t St_ProgressControl::ElapsedSeconds() const {
    const uint32_t sinceStart = clock_.TickCount() - startTick_.load();
    return secondsBeforePause_.load() + sinceStart / kMillisecondsPerSecond;
}

bool St_ProgressControl::HasEnded() const {
    std::lock_guard lock(mutex_);
    return ended_;
}

bool St_ProgressControl::WaitForEnd(std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return wake_.wait_for(lock, timeout, [this] { return ended_; });
}

void St_ProgressControl::WaitForEnd() const {
    std::unique_lock lock(mutex_);
    wake_.wait(lock, [this] { return ended_; });
}

bool St_ProgressControl::EndAs(TaskState outcome) {
    std::lock_guard lock(mutex_);
    TaskState current = state_.load();
    // The first end wins: once Stopped is stored, a worker that reports Finished gets false.
    // Paused is accepted because a pause can arrive during the last block.
    if (current != TaskState::Running && current != TaskState::Paused) return false;
    state_.store(outcome);
    return true;
}

void St_ProgressControl::EndWorker() {
    if (!hasThread_) return;
    {
        std::lock_guard lock(mutex_);
        // Unlike in Stop, the state of an unstarted task is not changed here.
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

void St_ProgressControl::JoinThread() {
    std::lock_guard lock(joinMutex_);
    // A worker that reaches this on its own thread must not join itself; a second caller finds the
    // thread already joined.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

}  // namespace arvenza
