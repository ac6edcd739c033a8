// The worker thread: suspended start, pause and resume with the elapsed
// time leaving the pause out, the cooperative stop, and the flow-control
// scopes.
#include <gtest/gtest.h>

#include <atomic>

#include "task_test_support.h"
#include "tasks/task_thread.h"

namespace arvenza::testing {
namespace {

// A task of `blocks` blocks; each block waits until the test allows it,
// then the loop checkpoints. The estimate is set from `estimateFromBlock`.
class SteppedTask : public TaskThread {
public:
    // The base receives a lambda that uses members not yet built at that point. This holds because
    // the worker calls it only after Start, when construction is complete.
    SteppedTask(TickClock& clock, int blocks, int estimateFromBlock = 0)
        : TaskThread([this] { Procedure(); }, clock), blocks_(blocks), estimateFrom_(estimateFromBlock) {}
    // Allow(1000) releases a worker that still waits for a block, so the destructor need not sit
    // out the wait bound. EndWorker has to be called here and not left to the base, whose
    // destructor runs after the mutex, the condition variable and the counters used by Procedure
    // are gone.
    ~SteppedTask() override {
        Allow(1000);
        EndWorker();
    }

    // Permits add up: Allow(1) followed by Allow(4) lets blocks 1 to 5 run.
    void Allow(int blocks) {
        std::lock_guard lock(mutex_);
        allowed_ += blocks;
        changed_.notify_all();
    }
    // Waits until `count` blocks are done.
    bool WaitDone(int count) {
        // done_ is set before the checkpoint, so a true result does not mean the worker has got
        // past it; it may be asleep there. Use WaitPassed when the checkpoint must be over.
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitBound, [&] { return done_ >= count; });
    }
    int done() {
        std::lock_guard lock(mutex_);
        return done_;
    }
    // Waits until `count` checkpoints have returned.
    bool WaitPassed(int count) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitBound, [&] { return passed_ >= count; });
    }
    std::atomic<bool> ran{false};
    std::atomic<bool> unwound{false};

private:
    void Procedure() {
        ran = true;
        try {
            FlowControlScope scope(stopRequest);
            // Checks before the first block, so a stop that was asked before the scope opened
            // unwinds without doing any work.
            FlowControlCheck();
            for (int block = 1; block <= blocks_; ++block) {
                {
                    // The inner braces release the lock before CheckPoint. A worker asleep there
                    // with the lock held would block Allow, done and both waits in the test
                    // thread.
                    std::unique_lock lock(mutex_);
                    if (!changed_.wait_for(lock, kWaitBound, [&] { return allowed_ >= block; })) break;
                    done_ = block;
                    changed_.notify_all();
                }
                CheckPoint();
                // Set after the checkpoint, so the estimate of block N is first seen by the
                // checkpoint of block N + 1.
                if (block >= estimateFrom_) SetEstimatedTotalSeconds(1000);
                std::lock_guard lock(mutex_);
                passed_ = block;
                changed_.notify_all();
            }
            // Reached only when no stop unwound the loop; a throw skips it, and the state stays as
            // the stop left it.
            EndAs(TaskState::Finished);
        } catch (const XFlowControl_Go&) {
            unwound = true;
        }
    }

    const int blocks_;
    const int estimateFrom_;
    std::mutex mutex_;
    std::condition_variable changed_;
    int allowed_ = 0;
    int done_ = 0;
    int passed_ = 0;
};

// The short sleep gives a worker that ignored the gate time to set `ran`. A task that has not been
// started reports Stopped, the same state as one that was stopped.
TEST(TaskThreadTest, ThreadWaitsAtTheGateUntilStart) {
    ObservedClock clock;
    SteppedTask task(clock, 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(task.ran);
    EXPECT_EQ(task.state(), TaskState::Stopped);
    ASSERT_TRUE(task.Start());
    EXPECT_FALSE(task.Start()) << "a second Start changes nothing";
    task.Allow(1);
    ASSERT_TRUE(task.WaitForEnd(kWaitBound));
    EXPECT_TRUE(task.ran);
    EXPECT_EQ(task.state(), TaskState::Finished);
}

// A stop uses up the task: the thread ends at the gate, and a later Start is refused.
TEST(TaskThreadTest, StopBeforeStartEndsTheThreadWithoutRunningTheTask) {
    ObservedClock clock;
    SteppedTask task(clock, 1);
    EXPECT_TRUE(task.Stop());
    EXPECT_TRUE(task.HasEnded());
    EXPECT_FALSE(task.ran);
    EXPECT_EQ(task.state(), TaskState::Stopped);
    EXPECT_FALSE(task.Start());
}

TEST(TaskThreadTest, PausedMinuteIsLeftOutOfTheElapsedTime) {
    ObservedClock clock;
    SteppedTask task(clock, 3);
    ASSERT_TRUE(task.Start());
    clock.Advance(5000);
    task.Allow(1);
    // Block 1's checkpoint must be over before the pause, or the worker would go to sleep there
    // and block 2 would not be reached.
    ASSERT_TRUE(task.WaitPassed(1));

    // Pause, then let block 2 run: its checkpoint reads the clock and sleeps.
    ASSERT_TRUE(task.Pause());
    const unsigned readsBefore = clock.reads();
    clock.Advance(2000);
    task.Allow(1);
    ASSERT_TRUE(task.WaitDone(2));
    // The read shows that the worker has taken the 2 s before its sleep. Moving the clock by the
    // minute any earlier could count that minute as work.
    ASSERT_TRUE(clock.WaitForReadsAbove(readsBefore));
    EXPECT_EQ(task.state(), TaskState::Paused);

    clock.Advance(60000);  // the minute asleep
    const unsigned readsAtResume = clock.reads();
    ASSERT_TRUE(task.Resume());
    // Without this wait the 3 s could pass before the worker takes its new starting tick, and they
    // would be lost from the sum.
    ASSERT_TRUE(clock.WaitForReadsAbove(readsAtResume));  // the restart tick
    clock.Advance(3000);
    task.Allow(1);
    ASSERT_TRUE(task.WaitForEnd(kWaitBound));
    EXPECT_EQ(task.state(), TaskState::Finished);
    EXPECT_EQ(task.elapsedSeconds(), 5u + 2u + 3u);
}

TEST(TaskThreadTest, StopOnAPausedTaskUnwindsWithoutAnotherBlock) {
    ObservedClock clock;
    SteppedTask task(clock, 5);
    ASSERT_TRUE(task.Start());
    ASSERT_TRUE(task.Pause());
    const unsigned readsBefore = clock.reads();
    task.Allow(1);
    ASSERT_TRUE(task.WaitDone(1));
    ASSERT_TRUE(clock.WaitForReadsAbove(readsBefore));  // asleep at its checkpoint
    // With this the permits reach 5, enough for the whole task, so a `done` of 1 proves that the
    // stop and not a lack of permits ended it.
    task.Allow(4);  // would let it go on, if the stop did not unwind it
    ASSERT_TRUE(task.Stop());
    EXPECT_TRUE(task.HasEnded());
    EXPECT_TRUE(task.unwound);
    EXPECT_EQ(task.done(), 1);
    EXPECT_EQ(task.state(), TaskState::Stopped);
}

TEST(TaskThreadTest, StopOnARunningTaskUnwindsAtTheNextCheckpoint) {
    ObservedClock clock;
    SteppedTask task(clock, 5);
    ASSERT_TRUE(task.Start());
    task.Allow(2);
    ASSERT_TRUE(task.WaitDone(2));
    // Stop runs on a second thread, so this one stays free to allow the block the worker may be
    // waiting for.
    std::thread stopper([&] { task.Stop(); });
    ASSERT_TRUE(PollUntil([&] { return task.state() == TaskState::Stopped; }));
    task.Allow(1);  // the block in hand (if it waits) completes, then the stop unwinds
    stopper.join();
    EXPECT_TRUE(task.unwound);
    // Two outcomes are valid: 2 if the stop was met at block 2's checkpoint, 3 if the worker was
    // already waiting for block 3 and had to complete it first.
    EXPECT_LE(task.done(), 3);
    EXPECT_EQ(task.state(), TaskState::Stopped);
}

// The calls return true even when they have nothing to do, so the result alone does not tell
// whether the state changed.
TEST(TaskThreadTest, ResumeOnARunningTaskAndPauseAfterTheEndChangeNothing) {
    ObservedClock clock;
    SteppedTask task(clock, 2);
    ASSERT_TRUE(task.Start());
    EXPECT_TRUE(task.Resume());
    EXPECT_EQ(task.state(), TaskState::Running);
    task.Allow(2);
    ASSERT_TRUE(task.WaitForEnd(kWaitBound));
    EXPECT_TRUE(task.Pause());
    EXPECT_TRUE(task.Resume());
    EXPECT_TRUE(task.Stop());
    EXPECT_EQ(task.state(), TaskState::Finished) << "a finished task stays finished";
}

TEST(TaskThreadTest, ElapsedSecondsStayZeroUntilThereIsAnEstimate) {
    ObservedClock clock;
    SteppedTask task(clock, 3, /*estimateFromBlock=*/2);
    ASSERT_TRUE(task.Start());
    clock.Advance(4000);
    task.Allow(1);
    ASSERT_TRUE(task.WaitDone(1));
    task.Allow(1);
    ASSERT_TRUE(task.WaitPassed(2));
    // Block 2's checkpoint ran before its estimate was set.
    EXPECT_EQ(task.elapsedSeconds(), 0u);
    task.Allow(1);
    ASSERT_TRUE(task.WaitForEnd(kWaitBound));
    // Block 3's checkpoint is the first to run with an estimate, and it reports the full 4 s since
    // the start: the earlier time was held back, not lost.
    EXPECT_EQ(task.elapsedSeconds(), 4u);
}

TEST(TaskThreadTest, ElapsedSecondsSurviveTheTickWrap) {
    ObservedClock clock;
    clock.Advance(0xFFFFFFFFu - 1500);  // 1.5 s before the 32-bit wrap
    SteppedTask task(clock, 1);
    ASSERT_TRUE(task.Start());
    clock.Advance(4000);
    // The tick goes from 4294965795 past the wrap to 2499, and the unsigned difference is still
    // 4000 ms. No block is done yet, so this call does not depend on a checkpoint or an estimate.
    EXPECT_EQ(task.ElapsedSeconds(), 4u);
    task.Allow(1);
    ASSERT_TRUE(task.WaitForEnd(kWaitBound));
}

// A request made with no scope open is only marked in the object, as idle 0, and nothing is
// pending in the thread. Opening a scope on it makes it pending, and closing the scope resets it
// to idle 1 and level -1.
TEST(FlowControl, AStopAskedOutsideAScopeIsPendingWhenTheScopeOpens) {
    StopRequest request;
    FlowControlScope::Request(request);
    EXPECT_EQ(request.idle, 0);
    EXPECT_FALSE(FlowControlScope::Pending());
    bool thrown = false;
    try {
        FlowControlScope scope(request);
        FlowControlCheck();
    } catch (const XFlowControl_Go&) {
        thrown = true;
    }
    EXPECT_TRUE(thrown);
    EXPECT_FALSE(FlowControlScope::Pending()) << "the scope's exit cleared the pending stop";
    EXPECT_EQ(request.idle, 1);
    EXPECT_EQ(request.level, -1);
}

// Both handlers catch the same type, so the inner one also takes the exception meant for level 1.
// The request outlives that catch, and the second check throws again for the outer handler.
TEST(FlowControl, TheOutermostRequestedLevelWins) {
    StopRequest outer, inner;
    bool caughtOutside = false;
    try {
        FlowControlScope a(outer);
        try {
            FlowControlScope b(inner);
            FlowControlScope::Request(inner);  // level 2
            FlowControlScope::Request(outer);  // level 1 wins
            FlowControlCheck();
        } catch (const XFlowControl_Go&) {
        }
        EXPECT_TRUE(FlowControlScope::Pending()) << "level 1 is still pending after level 2 closed";
        FlowControlCheck();
    } catch (const XFlowControl_Go&) {
        caughtOutside = true;
    }
    EXPECT_TRUE(caughtOutside);
    EXPECT_FALSE(FlowControlScope::Pending());
}

TEST(FlowControl, AStopInOneThreadDoesNotReachAnother) {
    StopRequest mine;
    FlowControlScope scope(mine);
    FlowControlScope::Request(mine);
    // Starts as true, so that false can only come from the other thread's own answer.
    bool otherPending = true;
    std::thread other([&] { otherPending = FlowControlScope::Pending(); });
    other.join();
    EXPECT_FALSE(otherPending);
    EXPECT_TRUE(FlowControlScope::Pending());
    EXPECT_THROW(FlowControlCheck(), XFlowControl_Go);
}

}  // namespace
}  // namespace arvenza::testing
