// VerifyTask on the fake driver: the block calls from sector 10 on, the
// counted and failing blocks, the notifications, a stop, and the
// self-compared path.
#include <gtest/gtest.h>

#include "fake_mirror.h"
#include "tasks/verify_task.h"
#include "util/format.h"

namespace arvenza::testing {
namespace {

using Calls = std::vector<std::string>;
using LogEntries = std::vector<std::pair<LogEntryKind, std::string>>;

// 143 sectors: after the first 10 come blocks at 10 and 74 of 64 sectors each and a short one at
// 138 of 5, so the clipping of the last block is tested too.
constexpr uint32_t kCapacity = 10 + 2 * 64 + 5;

// Builds the text under which the fake driver records a block call, so whole call lists can be
// compared in order. `fix` is 1 or 0, as the driver receives it.
std::string Vmb(uint32_t first, uint32_t count, int fix) {
    return Format("DiskArray_VerifyMirrorBlock(100,%u,%u,%d)", first, count, fix);
}

// Counts notifications; they come from the worker thread.
struct NotifyCounter {
    // The returned function keeps a pointer to this counter, so the counter must outlive the task;
    // the tests declare it before the task for that reason. The state is read at the moment of the
    // call, which keeps the order of the changes.
    VerifyProgressNotify notify() {
        return [this](VerifyTask& task) {
            std::lock_guard lock(mutex);
            states.push_back(task.state());
        };
    }
    std::vector<TaskState> seen() {
        std::lock_guard lock(mutex);
        return states;
    }
    std::mutex mutex;
    std::vector<TaskState> states;
};

// A failed ASSERT returns only from this helper, and the calling test goes on with its own checks.
void RunToEnd(VerifyTask& task) {
    ASSERT_TRUE(task.Start());
    ASSERT_TRUE(task.WaitForEnd(kWaitBound));
}

TEST(VerifyTask, VerifiesFromSectorTenToCapacityAndRecordsTheEnd) {
    for (bool fix : {true, false}) {
        FakeMirror m(kCapacity);
        NotifyCounter notes;
        VerifyTask task(m.fake.driver(), m.mirror, m.log, notes.notify(), m.clock);
        task.SetFix(fix);
        RunToEnd(task);
        EXPECT_EQ(task.state(), TaskState::Finished);
        const int f = fix ? 1 : 0;
        EXPECT_EQ(m.DriverCalls(), (Calls{Vmb(10, 64, f), Vmb(74, 64, f), Vmb(138, 5, f),
                                          "DiskArray_SetRebuiltSectorEx(100,143)"}));
        EXPECT_EQ(m.log.entries(), (LogEntries{{LogEntryKind::Information, "Array 'Data' started verifying."},
                                               {LogEntryKind::Information, "Array 'Data' verifying succeeded."}}));
        EXPECT_EQ(notes.seen(), (std::vector<TaskState>{TaskState::Running, TaskState::Finished}))
            << "with 1000 blocks or fewer only the start and the end are notified";
        // The failed position keeps its starting value of 10 after a success, so it means
        // something only when the state is Failed.
        EXPECT_EQ(task.failedPosition(), 10u);
    }
}

// Every block is compared and the differing ones counted, with fix or
// without; a check records where the halves first differ, a fix the end.
TEST(VerifyTask, DifferingBlocksAreCountedAndTheirLengthAddedEvenWithoutFix) {
    for (bool fix : {true, false}) {
        FakeMirror m(kCapacity);
        // The return value says whether the call worked, and `repaired` whether the halves
        // differed. Here every call works, and the blocks at 74 and 138 report a difference.
        m.fake.verifyBlock = [](uint32_t first, uint32_t, int32_t, int32_t* repaired) {
            *repaired = (first == 74 || first == 138) ? 1 : 0;
            return 1;
        };
        VerifyTask task(m.fake.driver(), m.mirror, m.log, {}, m.clock);
        task.SetFix(fix);
        RunToEnd(task);
        EXPECT_EQ(task.state(), TaskState::Finished);
        // The sum takes the length of each differing block, 64 for the one at 74 and 5 for the
        // short one at 138. It grows in a check as well, where nothing is repaired.
        EXPECT_EQ(task.fixedSectors(), 64u + 5u);
        EXPECT_EQ(task.differingBlocks(), 2u);
        EXPECT_EQ(task.firstDifference(), 74u);
        EXPECT_EQ(m.DriverCalls().back(),
                  fix ? "DiskArray_SetRebuiltSectorEx(100,143)" : "DiskArray_SetRebuiltSectorEx(100,74)");
        // The worker's end entry: a fix's count as a warning; a check's
        // error is the owner's to write.
        const LogEntries fixed{{LogEntryKind::Information, "Array 'Data' started verifying."},
                               {LogEntryKind::Warning, "Array 'Data' verifying succeeded, 2 blocks fixed."}};
        const LogEntries checked{{LogEntryKind::Information, "Array 'Data' started verifying."}};
        EXPECT_EQ(m.log.entries(), fix ? fixed : checked);
    }
}

// A return of 0 ends the run at once: the block at 138 is not tried, and 74 is recorded as the
// position reached. SetFix is not called, so the 1 in the expected calls also fixes the default.
TEST(VerifyTask, AFailingBlockIsRecordedAtItsFirstSector) {
    FakeMirror m(kCapacity);
    m.fake.verifyBlock = [](uint32_t first, uint32_t, int32_t, int32_t*) { return first == 74 ? 0 : 1; };
    NotifyCounter notes;
    VerifyTask task(m.fake.driver(), m.mirror, m.log, notes.notify(), m.clock);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    EXPECT_EQ(task.failedPosition(), 74u);
    EXPECT_EQ(m.DriverCalls(), (Calls{Vmb(10, 64, 1), Vmb(74, 64, 1), "DiskArray_SetRebuiltSectorEx(100,74)"}));
    EXPECT_EQ(m.log.entries(), (LogEntries{{LogEntryKind::Information, "Array 'Data' started verifying."},
                                           {LogEntryKind::Warning, "Array 'Data' verifying failed."}}));
    EXPECT_EQ(notes.seen(), (std::vector<TaskState>{TaskState::Running, TaskState::Failed}));
}

// The comparison begins at sector 10, which is already the capacity here, so there are no block
// calls, but the end is still recorded.
TEST(VerifyTask, AMirrorOfTenSectorsComparesNothingAndSucceeds) {
    FakeMirror m(10);
    VerifyTask task(m.fake.driver(), m.mirror, m.log, {}, m.clock);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Finished);
    EXPECT_EQ(m.DriverCalls(), (Calls{"DiskArray_SetRebuiltSectorEx(100,10)"}));
    EXPECT_EQ(m.log.texts().back(), "Array 'Data' verifying succeeded.");
}

// With blocks of 0 sectors the position could not advance. The task fails before any driver call,
// so no position is recorded either.
TEST(VerifyTask, ABlockSizeOfZeroIsRefusedAsAFailure) {
    FakeMirror m(kCapacity);
    m.fake.rebuildBlockSize = 0;
    VerifyTask task(m.fake.driver(), m.mirror, m.log, {}, m.clock);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    EXPECT_EQ(task.failedPosition(), 10u);
    EXPECT_TRUE(m.DriverCalls().empty());
}

// One-sector blocks turn the 2001 sectors after the first 10 into 2001 blocks. The test does not
// move the clock, so the notifications between start and end come from the block count alone.
TEST(VerifyTask, NotifiesAfterBlock1001AndEveryThousandBlocksAfter) {
    FakeMirror m(10 + 2001);
    m.fake.rebuildBlockSize = 1;
    NotifyCounter notes;
    VerifyTask task(m.fake.driver(), m.mirror, m.log, notes.notify(), m.clock);
    RunToEnd(task);
    EXPECT_EQ(notes.seen().size(), 4u) << "start, after blocks 1001 and 2001, end";
}

TEST(VerifyTask, LargeSlowBlocksStillNotifyEverySecondWithProgressAndAnEstimate) {
    // Ten blocks of 400 ms each: far from a thousand blocks, yet the owner
    // hears of the work every second, with a percentage and an estimate.
    constexpr uint32_t kBlock = 64;
    constexpr uint32_t kBlocks = 10;
    constexpr uint32_t kBlockMs = 400;
    FakeMirror m(10 + kBlocks * kBlock);
    m.fake.rebuildBlockSize = kBlock;
    m.fake.verifyBlock = [&](uint32_t, uint32_t, int32_t, int32_t* repaired) {
        *repaired = 0;
        // Time moves only inside the block call, which makes the notification points exact: 3
        // blocks take 1200 ms, the first total to reach a full second.
        m.clock.Advance(kBlockMs);
        return 1;
    };
    struct Seen {
        uint32_t percent, estimate;
    };
    std::mutex mutex;
    std::vector<Seen> seen;
    VerifyTask task(m.fake.driver(), m.mirror, m.log,
                    [&](VerifyTask& t) {
                        // The callback runs on the worker thread, so the list is guarded here and
                        // again when the test reads it.
                        std::lock_guard lock(mutex);
                        seen.push_back({t.percentComplete(), t.estimatedTotalSeconds()});
                    },
                    m.clock);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Finished);
    std::lock_guard lock(mutex);
    // Start, after blocks 3, 6 and 9 (1.2 s apart), end.
    ASSERT_EQ(seen.size(), 5u);
    const Seen first = seen[1];
    // 138 * 100 / 650 is 21.2, cut to 21. The estimate scales the 1 whole second by 10 / 3 and is
    // cut from 3.3 to 3.
    EXPECT_EQ(first.percent, 21u) << "the third block starts at sector 138 of 650";
    EXPECT_EQ(first.estimate, 3u) << "1 whole second for 3 of 10 blocks";
    // The first and last entries are left out, since the estimate is expected only while blocks
    // are being worked on.
    for (size_t i = 1; i + 1 < seen.size(); ++i) EXPECT_GT(seen[i].estimate, 0u) << i;
}

TEST(VerifyTask, AStoppedVerificationEndsStoppedAndLogsNoSuccess) {
    FakeMirror m(10 + 4 * 64);
    // The fake's function is set up before the task exists, so it reaches the task through this
    // pointer, which must be set before Start.
    VerifyTask* running = nullptr;
    Latch paused;
    m.fake.verifyBlock = [&](uint32_t first, uint32_t, int32_t, int32_t* repaired) {
        *repaired = 0;
        if (first == 74) {
            // Pausing from inside the block call holds the worker at the checkpoint after block
            // 74. Without it all four blocks could be done before the test calls Stop.
            running->Pause();
            paused.Open();
        }
        return 1;
    };
    VerifyTask task(m.fake.driver(), m.mirror, m.log, {}, m.clock);
    running = &task;
    ASSERT_TRUE(task.Start());
    ASSERT_TRUE(paused.Wait());
    ASSERT_TRUE(task.Stop());
    EXPECT_EQ(task.state(), TaskState::Stopped);
    EXPECT_EQ(m.DriverCalls(), (Calls{Vmb(10, 64, 1), Vmb(74, 64, 1)})) << "nothing recorded on a stop";
    EXPECT_EQ(m.log.texts(), (Calls{"Array 'Data' started verifying."}));
}

// The failure comes from the mirror's status, before the first block, so neither a comparison nor
// a position reaches the driver.
TEST(VerifyTask, AnUnreadableMirrorEndsAsFailed) {
    FakeMirror m(kCapacity);
    m.fake.FailStatusOf(m.mirror);
    VerifyTask task(m.fake.driver(), m.mirror, m.log, {}, m.clock);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    EXPECT_TRUE(m.DriverCalls().empty());
}

TEST(SelfComparedMirror, ADifferenceFailsAtTheBlockThatHoldsItAndIsRecordedInBothMembers) {
    FakeMirror m(kCapacity, /*insideStripe=*/true);
    m.GiveImages(kCapacity, 0x5A, 0x5A);
    // Flips a single bit in one member's image, the smallest difference a comparison of the two
    // halves can meet.
    m.image(1)[size_t{100} * SECTOR_SIZE + 17] ^= 0x01;  // sector 100 lies in the block 74..137
    VerifyTask task(m.fake.driver(), m.mirror, m.log, {}, m.clock);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    EXPECT_EQ(task.failedPosition(), 74u);
    EXPECT_EQ(RebuildPositionIn(m.image(0)), 74u);
    EXPECT_EQ(RebuildPositionIn(m.image(1)), 74u);
    const Calls sectors = m.SectorCalls();
    // Must be an ASSERT, as the next check takes an iterator four entries in. Those four show each
    // block being read from member 0 and then member 1 before the next block begins.
    ASSERT_GE(sectors.size(), 4u);
    EXPECT_EQ((Calls(sectors.begin(), sectors.begin() + 4)),
              (Calls{"Read(0,0,0,10,64)", "Read(0,1,0,10,64)", "Read(0,0,0,74,64)", "Read(0,1,0,74,64)"}));
    EXPECT_EQ(m.log.texts(), (Calls{"Array '' started verifying.", "Array '' verifying failed."}));
}

TEST(SelfComparedMirror, ACheckCountsTheDifferenceAndRecordsWhereTheHalvesFirstDiffer) {
    FakeMirror m(kCapacity, /*insideStripe=*/true);
    m.GiveImages(kCapacity, 0x5A, 0x5A);
    m.image(1)[size_t{100} * SECTOR_SIZE + 17] ^= 0x01;  // sector 100 lies in the block 74..137
    VerifyTask task(m.fake.driver(), m.mirror, m.log, {}, m.clock);
    // This alone separates the case from the one before: with fix the same difference ends the
    // task as Failed, while a check counts it, goes on to the end and finishes.
    task.SetFix(false);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Finished);
    EXPECT_EQ(task.differingBlocks(), 1u);
    EXPECT_EQ(task.firstDifference(), 74u);
    EXPECT_EQ(RebuildPositionIn(m.image(0)), 74u);
    EXPECT_EQ(RebuildPositionIn(m.image(1)), 74u);
    EXPECT_EQ(m.log.texts(), (Calls{"Array '' started verifying."})) << "the owner logs the mismatch";
}

TEST(SelfComparedMirror, EqualHalvesSucceedAndRecordTheEnd) {
    FakeMirror m(kCapacity, true);
    m.GiveImages(kCapacity, 0x5A, 0x5A);
    VerifyTask task(m.fake.driver(), m.mirror, m.log, {}, m.clock);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Finished);
    // With no difference the recorded position is the capacity, 143, and both members must hold
    // it.
    EXPECT_EQ(RebuildPositionIn(m.image(0)), kCapacity);
    EXPECT_EQ(RebuildPositionIn(m.image(1)), kCapacity);
}

}  // namespace
}  // namespace arvenza::testing
