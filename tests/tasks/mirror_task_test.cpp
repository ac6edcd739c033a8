// MirrorTask on the fake driver: the exact driver call sequences of the
// driver path and the self-copied path, the positions recorded on failure
// and on stop, progress figures, and the event log texts.
#include <gtest/gtest.h>

#include <algorithm>

#include "fake_mirror.h"
#include "tasks/mirror_task.h"
#include "util/format.h"

namespace arvenza::testing {
namespace {

using Calls = std::vector<std::string>;
using LogEntries = std::vector<std::pair<LogEntryKind, std::string>>;

// Comes to 143 sectors. Data starts at sector 10, so with blocks of 64 the copy works at 10 (64
// sectors), 74 (64) and 138 (5). The expected call lists below spell out these figures.
constexpr uint32_t kCapacity = 10 + 2 * 64 + 5;  // two whole blocks and a short one

// Builds the text the fake driver records for one block. The 7 is the handle the fake returns from
// DiskArray_BeginRebuildingMirror, which the later calls of a copy carry as their first argument.
std::string Rmb(uint32_t first, uint32_t count, MirrorKind kind) {
    return Format("DiskArray_RebuildMirrorBlock(7,%u,%u,%d)", first, count, static_cast<int>(kind));
}

// A failed assertion here leaves only this helper, so the calling test still goes on to its own
// checks. The bounded wait turns a hanging worker into a test failure.
void RunToEnd(MirrorTask& task) {
    ASSERT_TRUE(task.Start());
    ASSERT_TRUE(task.WaitForEnd(kWaitBound));
}

class MirrorTaskKinds : public ::testing::TestWithParam<MirrorKind> {};

// The kind is passed through to the driver with each block but does not change the order of calls,
// which is why one expected list serves all four kinds.
TEST_P(MirrorTaskKinds, DriverPathProcessesSectorZeroThenBlocksFromTenToCapacity) {
    const MirrorKind kind = GetParam();
    FakeMirror m(kCapacity);
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(kind);
    RunToEnd(task);

    EXPECT_EQ(task.state(), TaskState::Finished);
    EXPECT_EQ(task.percentComplete(), 100u);
    EXPECT_EQ(task.position(), kCapacity);
    EXPECT_FALSE(task.failedPosition());
    // The end position is stored and the valid flag set to 0 before the driver is asked to
    // validate; the search is closed last. The list is read while the task object still exists, so
    // the closing belongs to the run and not to the destructor.
    EXPECT_EQ(m.DriverCalls(), (Calls{"DiskArray_BeginRebuildingMirror(100)", Rmb(0, 1, kind), Rmb(10, 64, kind),
                                      Rmb(74, 64, kind), Rmb(138, 5, kind), "DiskArray_SetRebuiltSector(7,143)",
                                      "DiskArray_SetValidFlag(7,0)", "DiskArray_ValidateMirror(7)",
                                      "DiskArray_FindClose(1)"}));
    // On this path the driver moves the data itself, so the task issues no sector reads or writes
    // of its own.
    EXPECT_TRUE(m.SectorCalls().empty());
    EXPECT_EQ(m.fake.openSearchesNow(), 0);
}

INSTANTIATE_TEST_SUITE_P(AllKinds, MirrorTaskKinds,
                         ::testing::Values(MirrorKind::Initialize, MirrorKind::Rebuild, MirrorKind::CreateDuplicate,
                                           MirrorKind::Duplicate));

// CreateDuplicate is missing from the table because it writes two entries; CreationTexts covers
// it.
TEST(MirrorTask, SuccessAndFailureTextsByKind) {
    struct Case {
        MirrorKind kind;
        bool fail;
        LogEntryKind entryKind;
        const char* text;
    };
    const Case cases[] = {
        {MirrorKind::Initialize, false, LogEntryKind::Information, "Array 'Data' initializing succeeded."},
        {MirrorKind::Rebuild, false, LogEntryKind::Information, "Array 'Data' rebuilding succeeded."},
        {MirrorKind::Duplicate, false, LogEntryKind::Information, "Array 'Data' duplicating succeeded."},
        {MirrorKind::Initialize, true, LogEntryKind::Warning, "Array 'Data' initializing failed."},
        {MirrorKind::Rebuild, true, LogEntryKind::Warning, "Array 'Data' rebuilding failed."},
        {MirrorKind::Duplicate, true, LogEntryKind::Warning, "Array 'Data' duplicating failed."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        FakeMirror m(kCapacity);
        // A result of 0 means the block failed. Sector 74 starts the second block, so the failure
        // comes after some data has already been copied.
        if (c.fail) m.fake.rebuildBlock = [](uint32_t first, uint32_t, int32_t) { return first == 74 ? 0 : 1; };
        MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
        task.SetKind(c.kind);
        RunToEnd(task);
        EXPECT_EQ(task.state(), c.fail ? TaskState::Failed : TaskState::Finished);
        // Comparing the whole list also catches a surplus entry, such as a success text written
        // after a failure.
        EXPECT_EQ(m.log.entries(), (LogEntries{{c.entryKind, c.text}}));
    }
}

// The missing text does not stop the copy: it still runs to the end and finishes, and only the log
// stays empty.
TEST(MirrorTask, AKindOutsideTheTableWritesNoMessage) {
    FakeMirror m(kCapacity);
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    RunToEnd(task);  // kind stays 0
    EXPECT_EQ(task.state(), TaskState::Finished);
    EXPECT_TRUE(m.log.entries().empty());
}

// The capacity equals the first data sector, so the block loop has nothing to do. The end position
// 10 is still stored and the mirror still validated, as for a larger one.
TEST(MirrorTask, AMirrorOfTenSectorsCopiesOnlySectorZeroAndRecordsTen) {
    FakeMirror m(10);
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Rebuild);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Finished);
    EXPECT_EQ(m.DriverCalls(), (Calls{"DiskArray_BeginRebuildingMirror(100)", Rmb(0, 1, MirrorKind::Rebuild),
                                      "DiskArray_SetRebuiltSector(7,10)", "DiskArray_SetValidFlag(7,0)",
                                      "DiskArray_ValidateMirror(7)", "DiskArray_FindClose(1)"}));
}

TEST(MirrorTask, ACopyStoresThePositionReachedEverySecondForWatchers) {
    // 600 ms a block: the position after the second block (1.2 s) and
    // after the fourth (1.2 s after that store) is stored, then the end's.
    FakeMirror m(10 + 4 * 64);
    // Sector 0 costs no time here, so the clock first moves with the block at 10. The blocks at
    // 10, 74, 138 and 202 end at 0.6, 1.2, 1.8 and 2.4 seconds.
    m.fake.rebuildBlock = [&](uint32_t first, uint32_t, int32_t) {
        if (first != 0) m.clock.Advance(600);
        return 1;
    };
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Rebuild);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Finished);
    Calls stores;
    for (const std::string& call : m.DriverCalls())
        if (call.rfind("DiskArray_SetRebuiltSector(", 0) == 0) stores.push_back(call);
    // At 0.6 s nothing is due. At 1.2 s the position is 74 + 64 = 138, and at 2.4 s it is 202 + 64
    // = 266. The closing store writes 266 again because it does not depend on the timer.
    EXPECT_EQ(stores, (Calls{"DiskArray_SetRebuiltSector(7,138)", "DiskArray_SetRebuiltSector(7,266)",
                             "DiskArray_SetRebuiltSector(7,266)"}));
}

TEST(MirrorTask, AFailingBlockIsRecordedAtItsFirstSector) {
    FakeMirror m(kCapacity);
    m.fake.rebuildBlock = [](uint32_t first, uint32_t, int32_t) { return first == 74 ? 0 : 1; };
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Duplicate);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    EXPECT_EQ(task.failedPosition(), 74u);
    // After the failure the block at 138 is not tried. The copy is aborted instead of validated,
    // and the valid flag is not touched.
    EXPECT_EQ(m.DriverCalls(),
              (Calls{"DiskArray_BeginRebuildingMirror(100)", Rmb(0, 1, MirrorKind::Duplicate),
                     Rmb(10, 64, MirrorKind::Duplicate), Rmb(74, 64, MirrorKind::Duplicate),
                     "DiskArray_SetRebuiltSector(7,74)", "DiskArray_AbortMirrorRebuilding(7)",
                     "DiskArray_FindClose(1)"}));
}

TEST(MirrorTask, ARefusedValidationEndsTheTaskFailedWithTheFailureText) {
    // Every block copied, but a member failed during the last one: the
    // driver will not accept the mirror, so neither may the task.
    for (const bool insideStripe : {false, true}) {
        SCOPED_TRACE(insideStripe ? "self-copied" : "driver path");
        FakeMirror m(kCapacity, insideStripe);
        // Only the self-copied path reads and writes sectors through the fake, so only it needs
        // disk contents.
        if (insideStripe) m.GiveImages(kCapacity, 0x11, 0x22);
        m.fake.validateResult = 0;
        MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
        task.SetKind(MirrorKind::Duplicate);
        RunToEnd(task);
        EXPECT_EQ(task.state(), TaskState::Failed);
        EXPECT_TRUE(task.validationRefused());
        // No block failed, so there is no position to report; validationRefused is what tells this
        // failure from a bad block.
        EXPECT_FALSE(task.failedPosition());
        ASSERT_EQ(m.log.entries().size(), 1u);
        EXPECT_EQ(m.log.entries()[0].first, LogEntryKind::Warning);
        // The search is for part of the text because the array name differs: 'Data' at the top
        // level, '' inside the stripe.
        EXPECT_NE(m.log.entries()[0].second.find("duplicating failed."), std::string::npos);
        const Calls calls = m.DriverCalls();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "DiskArray_AbortMirrorRebuilding(7)"), calls.end());
    }
}

TEST(MirrorTask, AFailingSectorZeroRecordsNothing) {
    FakeMirror m(kCapacity);
    m.fake.rebuildBlock = [](uint32_t first, uint32_t, int32_t) { return first == 0 ? 0 : 1; };
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Duplicate);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    EXPECT_EQ(task.failedPosition(), 0u);
    // Unlike a failure at 74, there is no DiskArray_SetRebuiltSector call between the failed block
    // and the abort.
    EXPECT_EQ(m.DriverCalls(), (Calls{"DiskArray_BeginRebuildingMirror(100)", Rmb(0, 1, MirrorKind::Duplicate),
                                      "DiskArray_AbortMirrorRebuilding(7)", "DiskArray_FindClose(1)"}));
}

// Steps of 0 sectors would keep the block loop at sector 10 for good. The size is refused before
// sector 0 is copied, so no block call appears, but the copy already begun must still be aborted
// and its search closed.
TEST(MirrorTask, ABlockSizeOfZeroIsRefusedAsAFailure) {
    FakeMirror m(kCapacity);
    m.fake.rebuildBlockSize = 0;
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Duplicate);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    EXPECT_EQ(m.DriverCalls(), (Calls{"DiskArray_BeginRebuildingMirror(100)", "DiskArray_AbortMirrorRebuilding(7)",
                                      "DiskArray_FindClose(1)"}));
    EXPECT_EQ(m.log.texts(), (Calls{"Array 'Data' duplicating failed."}));
}

// The copy is begun before the status is needed, so construction succeeds and the failure shows up
// in the worker. It has to release what was opened, just as after a bad block size.
TEST(MirrorTask, AnUnreadableMirrorEndsAsFailedInsteadOfHangingRunning) {
    FakeMirror m(kCapacity);
    m.fake.FailStatusOf(m.mirror);
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Rebuild);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    EXPECT_EQ(m.DriverCalls(), (Calls{"DiskArray_BeginRebuildingMirror(100)", "DiskArray_AbortMirrorRebuilding(7)",
                                      "DiskArray_FindClose(1)"}));
}

// The copy is begun in the constructor, so a refusal surfaces there as an exception and no task
// exists to start or wait for.
TEST(MirrorTask, TheDriverRefusingTheCopyFailsConstruction) {
    FakeMirror m(kCapacity);
    m.fake.beginRebuildResult = DRIVER_HANDLE_NONE;
    EXPECT_THROW(MirrorTask(m.fake.driver(), m.mirror, m.log, m.clock), TaskThread::CreateFailed);
}

TEST(MirrorTask, StopRecordsThePositionOfTheBlockInWorkAndAbortsTheCopy) {
    FakeMirror m(10 + 4 * 64);
    // The callback is installed before the task exists, so it reaches the task through this
    // pointer, which must be set before Start.
    MirrorTask* running = nullptr;
    Latch paused;
    m.fake.rebuildBlock = [&](uint32_t first, uint32_t, int32_t) {
        if (first == 74) {
            // This runs on the worker's own thread, so Pause can only ask for the pause and must
            // return. The latch then tells the test thread that the request is in place.
            running->Pause();  // the worker sleeps at this block's checkpoint
            paused.Open();
        }
        return 1;
    };
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Duplicate);
    running = &task;
    ASSERT_TRUE(task.Start());
    ASSERT_TRUE(paused.Wait());
    // Stop has to end a worker that is paused, without a resume first.
    ASSERT_TRUE(task.Stop());
    EXPECT_TRUE(task.HasEnded());
    EXPECT_EQ(task.state(), TaskState::Stopped);
    // The block at 74 was copied, yet 74 is recorded and not 138, because the stop arrived before
    // the block counted as done. Going on from there repeats one block but skips none.
    EXPECT_EQ(m.DriverCalls(),
              (Calls{"DiskArray_BeginRebuildingMirror(100)", Rmb(0, 1, MirrorKind::Duplicate),
                     Rmb(10, 64, MirrorKind::Duplicate), Rmb(74, 64, MirrorKind::Duplicate),
                     "DiskArray_SetRebuiltSector(7,74)", "DiskArray_AbortMirrorRebuilding(7)",
                     "DiskArray_FindClose(1)"}));
    EXPECT_TRUE(m.log.entries().empty()) << "a stopped task logs nothing itself";
}

TEST(MirrorTask, ProgressLagsOneBlockWithRoundedFigures) {
    FakeMirror m(10 + 4 * 64);  // 266 sectors
    MirrorTask* running = nullptr;
    // Each pair was computed by the block before. The estimate counts that block's time but only
    // its first sector: for the block at 74, 2 seconds and 74 - 10 + 1 = 65 sectors of 266 - 10 +
    // 1 = 257.
    std::vector<std::pair<uint32_t, uint32_t>> seen;  // {percent, estimate} as each block starts
    m.fake.rebuildBlock = [&](uint32_t first, uint32_t, int32_t) {
        // Sector 0 is left out, so the list holds one pair for each of the four data blocks.
        if (first >= 10) {
            seen.emplace_back(running->percentComplete(), running->estimatedTotalSeconds());
            m.clock.Advance(1000);  // each block takes a second
        }
        return 1;
    };
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Rebuild);
    running = &task;
    RunToEnd(task);
    // Block at 10: 10*100/266 = 3.76 -> 4; estimate 257*1/1. Block at 74:
    // 27.8 -> 28; 257*2/65 = 7.9 -> 8. Block at 138: 51.9 -> 52; 257*3/129 = 5.98 -> 6.
    EXPECT_EQ(seen, (std::vector<std::pair<uint32_t, uint32_t>>{{0, 0}, {4, 257}, {28, 8}, {52, 6}}));
    // The last block started at 52 percent; the full figure appears only when the task finishes.
    EXPECT_EQ(task.percentComplete(), 100u);
}

TEST(MirrorTask, RevalidateMirrorOpensAFreshCopyAndValidatesIt) {
    FakeMirror m(kCapacity);
    MirrorTask::RevalidateMirror(m.fake.driver(), m.mirror);
    // No block is copied and no position stored: a new handle is opened just to validate the
    // mirror.
    EXPECT_EQ(m.DriverCalls(), (Calls{"DiskArray_BeginRebuildingMirror(100)", "DiskArray_ValidateMirror(7)"}));
    m.fake.calls.clear();
    m.fake.beginRebuildResult = DRIVER_HANDLE_NONE;
    MirrorTask::RevalidateMirror(m.fake.driver(), m.mirror);
    // Without a handle there is nothing to validate, and the refusal ends the call quietly, where
    // the constructor would throw.
    EXPECT_EQ(m.DriverCalls(), (Calls{"DiskArray_BeginRebuildingMirror(100)"}));
}

// ---- CreateDuplicate creation texts

struct CreationCase {
    bool withSpare;
    bool fail;
    // Makes the status of the second member, Disk B, unreadable. The spare's own status stays
    // readable.
    bool spareStatusFails;
    const char* creation;  // the creation's own entry, after the task's
};

class CreationTexts : public ::testing::TestWithParam<CreationCase> {};

// The task's outcome and the creation's are two entries, one line each,
// both at the outcome's kind.
TEST_P(CreationTexts, ListTheMembersLocations) {
    const CreationCase& c = GetParam();
    FakeMirror m(kCapacity, false, c.withSpare);
    // Fails the first data block, just after sector 0 went through.
    if (c.fail) m.fake.rebuildBlock = [](uint32_t first, uint32_t, int32_t) { return first == 10 ? 0 : 1; };
    if (c.spareStatusFails) m.fake.FailStatusOf(m.second);
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::CreateDuplicate);
    RunToEnd(task);
    const LogEntryKind kind = c.fail ? LogEntryKind::Warning : LogEntryKind::Information;
    // The order counts: the task's own outcome comes first, then the creation's entry.
    EXPECT_EQ(m.log.entries(),
              (LogEntries{{kind, c.fail ? "Array 'Data' duplicating failed." : "Array 'Data' duplicating succeeded."},
                          {kind, c.creation}}));
}

// Addresses are zero-based in the driver and one-based in the texts, so the spare at 0, 1, 1 reads
// as Controller 1, Channel 2, Device 2. Roles follow the order of the readable members, and a
// failed creation leaves out the array's name.
INSTANTIATE_TEST_SUITE_P(
    TwoOrThreeMembers, CreationTexts,
    ::testing::Values(
        CreationCase{false, false, false,
                     "Creating RAID 1 (Mirroring) Array 'Data' succeeded. "
                     "(Orignal disk:Controller 1, Channel 1, Device 1.,Mirror disk:Controller 1, Channel 2, "
                     "Device 1.)"},
        CreationCase{false, true, false,
                     "Creating RAID 1 (Mirroring) Array failed. (Orignal "
                     "disk:Controller 1, Channel 1, Device 1.,Mirror disk:Controller 1, Channel 2, Device 1.)"},
        CreationCase{true, false, false,
                     "Creating RAID 1 (Mirroring) Array 'Data' succeeded. "
                     "(Orignal disk:Controller 1, Channel 1, Device 1.,Mirror disk:Controller 1, Channel 2, "
                     "Device 1.,Spare disk:Controller 1, Channel 2, Device 2.)"},
        CreationCase{true, true, false,
                     "Creating RAID 1 (Mirroring) Array failed. (Orignal "
                     "disk:Controller 1, Channel 1, Device 1.,Mirror disk:Controller 1, Channel 2, Device 1.,"
                     "Spare disk:Controller 1, Channel 2, Device 2.)"},
        // The second member's status fails: it is skipped, the spare takes its place.
        CreationCase{true, false, true,
                     "Creating RAID 1 (Mirroring) Array 'Data' succeeded. "
                     "(Orignal disk:Controller 1, Channel 1, Device 1.,Mirror disk:Controller 1, Channel 2, "
                     "Device 2.)"}));

// ---- the self-copied path: a mirror inside another array

TEST(SelfCopiedMirror, CopiesSectorZeroAndBlocksBetweenTheMembersAndRecordsTheEndInSectorNine) {
    // The outer stripe is added first and takes device 100, so the mirror is 101 in the calls
    // below.
    FakeMirror m(kCapacity, /*insideStripe=*/true);
    m.GiveImages(kCapacity, 0xA1, 0xB2);
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Rebuild);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Finished);
    // The arguments are the three address parts, the first sector and the count. Each block is
    // read from the first member and written to the second. At the end sector 9 is read before it
    // is written on each member, so that only the position in it changes.
    EXPECT_EQ(m.SectorCalls(),
              (Calls{"Read(0,0,0,0,1)", "Write(0,1,0,0,1)", "Read(0,0,0,10,64)", "Write(0,1,0,10,64)",
                     "Read(0,0,0,74,64)", "Write(0,1,0,74,64)", "Read(0,0,0,138,5)", "Write(0,1,0,138,5)",
                     "Read(0,0,0,9,1)", "Write(0,0,0,9,1)", "Read(0,1,0,9,1)", "Write(0,1,0,9,1)"}));
    // No block or position calls go to the driver here, since the task does both through sectors.
    // The flag, the validation and the closing of search 1 follow as on the driver path.
    EXPECT_EQ(m.DriverCalls(),
              (Calls{"DiskArray_BeginRebuildingMirror(101)", "DiskArray_FindClose(2)", "DiskArray_SetValidFlag(7,0)",
                     "DiskArray_ValidateMirror(7)", "DiskArray_FindClose(1)"}));
    EXPECT_EQ(RebuildPositionIn(m.image(0)), kCapacity);
    EXPECT_EQ(RebuildPositionIn(m.image(1)), kCapacity);
    const auto& b = m.image(1);
    // Samples sector 0, the first data sector, one in the second block and sector 142, the last
    // one of the short block.
    for (uint32_t sector : {0u, 10u, 100u, kCapacity - 1}) EXPECT_EQ(b[size_t{sector} * SECTOR_SIZE], 0xA1);
    EXPECT_EQ(b[size_t{5} * SECTOR_SIZE], 0xB2) << "sectors 1 to 9 are not copied";
    EXPECT_EQ(m.log.texts(), (Calls{"Array '' rebuilding succeeded."}));
}

TEST(SelfCopiedMirror, InitializeCopiesSectorZeroZeroesFromTenAndLeavesOneToNine) {
    FakeMirror m(kCapacity, true);
    m.GiveImages(kCapacity, 0xA1, 0xB2);
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Initialize);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Finished);
    // The data blocks have no reads, since both members are written with zeroes. Sector 0 is still
    // copied from the first member to the second.
    EXPECT_EQ(m.SectorCalls(),
              (Calls{"Read(0,0,0,0,1)", "Write(0,1,0,0,1)", "Write(0,0,0,10,64)", "Write(0,1,0,10,64)",
                     "Write(0,0,0,74,64)", "Write(0,1,0,74,64)", "Write(0,0,0,138,5)", "Write(0,1,0,138,5)",
                     "Read(0,0,0,9,1)", "Write(0,0,0,9,1)", "Read(0,1,0,9,1)", "Write(0,1,0,9,1)"}));
    for (int channel : {0, 1}) {
        const auto& image = m.image(channel);
        const uint8_t own = channel == 0 ? 0xA1 : 0xB2;
        EXPECT_EQ(image[0], 0xA1);
        for (size_t at = SECTOR_SIZE; at < size_t{DATA_FIRST_SECTOR} * SECTOR_SIZE; ++at) {
            // For bytes before sector 9 this unsigned subtraction wraps to a huge value, so the
            // condition below tests the sector first.
            const size_t inSector9 = at - size_t{CONFIG_SECTOR} * SECTOR_SIZE;
            // Skips the four bytes of the stored position, the only ones in sectors 1 to 9 that
            // may change.
            if (at >= size_t{CONFIG_SECTOR} * SECTOR_SIZE && inSector9 >= CONFIG_REBUILD_POSITION_OFFSET &&
                inSector9 < CONFIG_REBUILD_POSITION_OFFSET + 4)
                continue;
            ASSERT_EQ(image[at], own) << "channel " << channel << " byte " << at;
        }
        for (size_t at = size_t{DATA_FIRST_SECTOR} * SECTOR_SIZE; at < image.size(); ++at)
            ASSERT_EQ(image[at], 0) << "channel " << channel << " byte " << at;
        EXPECT_EQ(RebuildPositionIn(image), kCapacity);
    }
}

TEST(SelfCopiedMirror, AFailingCopyRecordsTheBlockInBothMembers) {
    FakeMirror m(kCapacity, true);
    m.GiveImages(kCapacity, 0xA1, 0xB2);
    // With 100 sectors left, the block from 10 to 73 still fits and the one from 74 to 137 runs
    // past the end. Sector 9 also fits, so the position can still be stored on this member.
    m.image(1).resize(size_t{100} * SECTOR_SIZE);  // writes at 74..137 fail on B
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Duplicate);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    EXPECT_EQ(task.failedPosition(), 74u);
    EXPECT_EQ(RebuildPositionIn(m.image(0)), 74u);
    EXPECT_EQ(RebuildPositionIn(m.image(1)), 74u);
    const Calls calls = m.DriverCalls();
    EXPECT_EQ(calls.back(), "DiskArray_FindClose(1)");
    // Only the last two calls are checked: the copy is aborted first, then the search is closed.
    EXPECT_EQ(calls[calls.size() - 2], "DiskArray_AbortMirrorRebuilding(7)");
    EXPECT_EQ(m.log.texts(), (Calls{"Array '' duplicating failed."}));
}

TEST(SelfCopiedMirror, AMissingMemberFailsBeforeAnyBlock) {
    FakeMirror m(kCapacity, true);
    m.fake.FailStatusOf(m.second);
    MirrorTask task(m.fake.driver(), m.mirror, m.log, m.clock);
    task.SetKind(MirrorKind::Duplicate);
    RunToEnd(task);
    EXPECT_EQ(task.state(), TaskState::Failed);
    // Not even sector 0 is read, because the copy needs both members' addresses before it begins.
    EXPECT_TRUE(m.SectorCalls().empty());
    // The early failure must close its searches too.
    EXPECT_EQ(m.fake.openSearchesNow(), 0);
}

}  // namespace
}  // namespace arvenza::testing
