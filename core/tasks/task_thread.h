// The common base of the long array tasks: it owns the worker thread, the
// task's state word and the progress figures the owner reads, the elapsed
// time clock that leaves paused time out, and the cooperative stop.
//
// The thread is created suspended: it waits at a gate until Start. Pause is
// cooperative (the worker sleeps at its next checkpoint); Resume and Stop
// wake it, and no wake-up is lost because the state changes and the sleep
// share one mutex. A terminal state (Finished, Failed) is never overwritten
// by Pause, Resume or Stop, so an owner never waits on a task that is done.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>

#include "tasks/flow_control.h"
#include "tasks/tick_clock.h"

namespace arvenza {

enum class TaskState : int32_t {
    Stopped = 0,  // stop requested, or stopped
    Running = 1,
    Paused = 2,  // pause requested, or paused
    Finished = 3,
    Failed = 4,
};

inline constexpr uint32_t kMillisecondsPerSecond = 1000;

class TaskThread {
public:
    // Construction failed: the thread could not be created, or the driver
    // refused to open the task.
    class CreateFailed {};

    virtual ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Lets the suspended thread run; false without a thread or when
    // already started.
    virtual bool Start();
    // Asks the worker to sleep at its next checkpoint; returns at once.
    virtual bool Pause();
    // Wakes a paused worker; a running task is left as it is.
    virtual bool Resume();
    // Asks the worker to stop, wakes it, and waits until its thread ended.
    // On a task never started the thread ends without running the task.
    virtual bool Stop();
    // Called by the task loop in the worker after each completed block:
    // sleeps while paused, throws XFlowControl_Go on a stop, refreshes the
    // elapsed seconds once an estimate exists.
    virtual void CheckPoint();

    // Seconds of work so far: the seconds before the last pause plus the
    // time since the last start or resumption (unsigned 32-bit arithmetic).
    uint32_t ElapsedSeconds() const;

    TaskState state() const { return state_.load(); }
    uint32_t percentComplete() const { return percentComplete_.load(); }
    uint32_t estimatedTotalSeconds() const { return estimatedTotalSeconds_.load(); }
    uint32_t elapsedSeconds() const { return elapsedSeconds_.load(); }

    // A number no other task of this process has, for owners that pass a
    // task through a message queue and look it up again later.
    uint64_t serial() const { return serial_; }

    bool HasThread() const { return hasThread_; }
    // True once the thread procedure has returned (or the thread was
    // cancelled before Start).
    bool HasEnded() const;
    // Waits up to `timeout` for the thread procedure to return.
    bool WaitForEnd(std::chrono::milliseconds timeout) const;
    // Waits for the thread procedure to return, however long it takes.
    void WaitForEnd() const;

    static bool IsTerminal(TaskState state) { return state == TaskState::Finished || state == TaskState::Failed; }

protected:
    // `procedure` is the task's thread procedure; it runs in the worker
    // thread after Start. Throws CreateFailed when no thread results.
    TaskThread(std::function<void()> procedure, TickClock& clock);

    void SetPercentComplete(uint32_t value) { percentComplete_.store(value); }
    void SetEstimatedTotalSeconds(uint32_t value) { estimatedTotalSeconds_.store(value); }

    // The worker's own end of the loop: Running or Paused become `outcome`;
    // false (and no change) when a stop got there first.
    bool EndAs(TaskState outcome);

    // Stops (or cancels) the worker and joins it. A subclass destructor
    // calls it first, so the worker never outlives the subclass's members.
    void EndWorker();

    TickClock& clock() const { return clock_; }

    StopRequest stopRequest;

private:
    void WorkerMain();
    void JoinThread();

    std::function<void()> procedure_;
    TickClock& clock_;
    const uint64_t serial_;

    std::atomic<TaskState> state_{TaskState::Stopped};
    std::atomic<uint32_t> percentComplete_{0};
    std::atomic<uint32_t> estimatedTotalSeconds_{0};
    std::atomic<uint32_t> elapsedSeconds_{0};
    std::atomic<uint32_t> startTick_{0};
    std::atomic<uint32_t> secondsBeforePause_{0};

    mutable std::mutex mutex_;  // guards the gate, the sleep and the end flag
    mutable std::condition_variable wake_;
    bool gateOpen_ = false;
    bool cancelled_ = false;
    bool ended_ = false;

    std::mutex joinMutex_;
    std::thread thread_;
    bool hasThread_ = false;
};

}  // namespace arvenza
