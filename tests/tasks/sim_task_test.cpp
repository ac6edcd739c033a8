// The mirror tasks on real data: the simulated adapter's disk images are
// read and written through the driver, and the tests look straight into
// the image files afterwards.
#include <gtest/gtest.h>

#include <random>

#include "sim_fixture.h"
#include "task_test_support.h"
#include "tasks/task_list.h"
#include "util/format.h"

namespace arvenza::testing {
namespace {

using Texts = std::vector<std::string>;
using Bytes = std::vector<uint8_t>;

// Disk locations as the image helpers and the simulator tool take them. The tests put the data to
// be kept on kSource and expect kTarget to end up equal to it.
constexpr const char* kSource = "1:1:1";
constexpr const char* kTarget = "1:2:1";
constexpr const char* kMirrorName = "RAID_1_0";

// The bytes depend on the seed alone, so a failing run can be repeated, and different seeds keep
// two buffers from matching by accident. Each generator word gives four bytes, lowest first; the i
// + k < size test cuts the last word short when size is not a multiple of four.
Bytes RandomBytes(size_t size, uint32_t seed) {
    std::mt19937 generator(seed);
    Bytes bytes(size);
    for (size_t i = 0; i < size; i += 4) {
        const uint32_t word = generator();
        for (size_t k = 0; k < 4 && i + k < size; ++k) bytes[i + k] = static_cast<uint8_t>(word >> (8 * k));
    }
    return bytes;
}

// Disks large enough for several blocks of any block size the adapter
// chooses (the tests read it from the driver); images are sparse.
constexpr const char* kDiskSize = "32M";
// With capacity above 10 + 3 * block, three whole blocks lie inside the data, so a copy has to go
// through several steps and the third block can be used for a planted difference.
constexpr uint32_t kBlocksWanted = 3;

// Records the request to synchronize without starting a copy, so a test can check that the request
// came and then start the Duplicate itself.
struct RecordingHooks : TaskOwnerHooks {
    void StartSynchronization(DeviceId mirror) override { synchronize.push_back(mirror); }
    std::vector<DeviceId> synchronize;
};

// One simulated adapter with a task list working on it. The list uses the log, user and hooks held
// here, so it is declared after them and destroyed before them; keep that order when adding
// members.
struct SimTasks {
    explicit SimTasks(const std::string& preset = "mirror", const std::string& diskSize = kDiskSize)
        : sim(preset, diskSize) {}

    // Must succeed before list or block is used: the constructor creates neither. A block size of
    // 0 counts as failure, since the tests compute their sector positions from it.
    bool Ready() {
        if (!sim.ok()) return false;
        list = std::make_unique<TaskList>(sim.driver(), log, user, hooks);
        block = sim.driver()->DiskArray_QueryRebuildingBlockSize();
        return block != 0;
    }
    // Polls both kinds of task between checks, so the same helper ends copies as well as
    // verifications. The tests assert its result, because what they check afterwards holds only
    // once the list is empty.
    bool RunToEmpty() {
        return PollUntil([&] { return list->Empty(); },
                         [&] {
                             list->PollMirrorTasks();
                             list->PollVerifyTasks();
                         });
    }
    uint32_t Capacity(DeviceId mirror) const { return sim.Status(mirror).capacity; }
    // The data area as it stands in the image file, without going through the driver. Sectors 0 to
    // 9 are left out, so a capacity of 522 sectors gives 512 sectors of data; sector 0 has to be
    // compared separately.
    Bytes Data(const std::string& location, uint32_t capacity) const {
        return sim.ReadImage(location, DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR);
    }

    SimAdapterFixture sim;
    RecordingLog log;
    ScriptedUser user;
    RecordingHooks hooks;
    std::unique_ptr<TaskList> list;
    uint32_t block = 0;
};

TEST(SimMirrorTasks, RebuildAndDuplicateMakeTheHalvesIdenticalAtSectorZeroAndFromTenOn) {
    // Each kind gets a new adapter, so the second round does not start with halves the first has
    // already made equal, nor with its log entries.
    for (MirrorKind kind : {MirrorKind::Rebuild, MirrorKind::Duplicate}) {
        SimTasks t;
        ASSERT_TRUE(t.Ready()) << t.sim.error();
        const DeviceId mirror = t.sim.FindArray(kMirrorName);
        ASSERT_NE(mirror, DEVICE_ID_NONE);
        const uint32_t capacity = t.Capacity(mirror);
        ASSERT_GT(capacity, DATA_FIRST_SECTOR + kBlocksWanted * t.block);
        // Sector 0 and the data are written separately to step over sectors 1 to 9, where the
        // adapter keeps its own records, among them the configuration sector.
        ASSERT_TRUE(t.sim.WriteImage(kSource, 0, RandomBytes(SECTOR_SIZE, 1)));
        ASSERT_TRUE(t.sim.WriteImage(kSource, DATA_FIRST_SECTOR,
                                     RandomBytes(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 2)));
        // Without this the comparison after the task could pass although nothing was copied.
        ASSERT_NE(t.Data(kSource, capacity), t.Data(kTarget, capacity));

        ASSERT_EQ(t.list->StartMirrorTask(kind, mirror), TaskStartResult::Started);
        ASSERT_TRUE(t.RunToEmpty());

        EXPECT_EQ(t.sim.ReadImage(kSource, 0, 1), t.sim.ReadImage(kTarget, 0, 1));
        EXPECT_EQ(t.Data(kSource, capacity), t.Data(kTarget, capacity));
        const std::string verb = MirrorKindVerb(kind);
        EXPECT_EQ(t.log.texts(), (Texts{Format("Array 'RAID_1_0' %s started.", verb.c_str()),
                                        Format("Array 'RAID_1_0' %s succeeded.", verb.c_str())}));
        EXPECT_EQ(int32_t(t.sim.Status(mirror).state), DeviceState_Normal);
        // A finished copy leaves the capacity as the stored position, one past the last sector,
        // and not 0.
        EXPECT_EQ(t.sim.driver()->DiskArray_GetRebuiltSectorEx(mirror), capacity);
    }
}

TEST(SimMirrorTasks, InitializeZeroesFromSectorTenOnBothMembersAndLeavesOneToNine) {
    SimTasks t;
    ASSERT_TRUE(t.Ready()) << t.sim.error();
    const DeviceId mirror = t.sim.FindArray(kMirrorName);
    const uint32_t capacity = t.Capacity(mirror);
    ASSERT_TRUE(t.sim.WriteImage(kSource, DATA_FIRST_SECTOR,
                                 RandomBytes(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 3)));
    ASSERT_TRUE(t.sim.WriteImage(kTarget, DATA_FIRST_SECTOR,
                                 RandomBytes(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 4)));
    // Taken before the task starts, in the same order as the disks in the loop below, which pairs
    // them by index.
    const Bytes metadataBefore[] = {t.sim.ReadImage(kSource, 1, 9), t.sim.ReadImage(kTarget, 1, 9)};

    ASSERT_EQ(t.list->StartMirrorTask(MirrorKind::Initialize, mirror), TaskStartResult::Started);
    ASSERT_TRUE(t.RunToEmpty());
    EXPECT_EQ(t.user.texts(), (Texts{"Mirror disk initializing succeeded!"}));

    const Bytes zeros(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 0);
    int i = 0;
    for (const char* disk : {kSource, kTarget}) {
        SCOPED_TRACE(disk);
        EXPECT_TRUE(t.Data(disk, capacity) == zeros);
        Bytes after = t.sim.ReadImage(disk, 1, 9);
        Bytes before = metadataBefore[i++];
        ASSERT_EQ(after.size(), before.size());
        // Only the copy's record in sector 9 may change: the rebuild position,
        // and the adapter's bytes of the copy (the halves it copies between
        // and their write counts at 48 to 63, the unfinished flag at 472).
        const size_t config = size_t{CONFIG_SECTOR - 1} * SECTOR_SIZE;
        // The buffers begin at sector 1, so sector 9 starts eight sectors in. Each pair is an
        // offset within that sector and a length in bytes.
        for (const auto [offset, size] : {std::pair<size_t, size_t>{CONFIG_REBUILD_POSITION_OFFSET, 4},
                                          std::pair<size_t, size_t>{48, 16}, std::pair<size_t, size_t>{472, 1}}) {
            // Both buffers are zeroed over the same ranges, so the comparison below covers the
            // remaining bytes of the nine sectors. A range added here is one the test no longer
            // guards.
            std::fill(after.begin() + config + offset, after.begin() + config + offset + size, 0);
            std::fill(before.begin() + config + offset, before.begin() + config + offset + size, 0);
        }
        EXPECT_TRUE(after == before) << "sectors 1 to 9 are left alone";
    }
}

TEST(SimVerify, OneDifferingByteIsCountedAtTheFirstSectorOfItsBlockAndFixRepairsIt) {
    SimTasks t;
    ASSERT_TRUE(t.Ready()) << t.sim.error();
    const DeviceId mirror = t.sim.FindArray(kMirrorName);
    const uint32_t capacity = t.Capacity(mirror);
    const uint32_t block = t.block;
    ASSERT_GT(capacity, DATA_FIRST_SECTOR + kBlocksWanted * block);
    // Equal halves first, then one byte off in the third block.
    ASSERT_TRUE(t.sim.WriteImage(kSource, DATA_FIRST_SECTOR,
                                 RandomBytes(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 5)));
    ASSERT_TRUE(t.sim.WriteImage(kTarget, DATA_FIRST_SECTOR, t.Data(kSource, capacity)));
    // With blocks of 128 sectors the third block runs from 266 to 393 and the odd sector is 366.
    // The offset of 100 stays inside the third block as long as a block has more than 100 sectors.
    const uint32_t blockStart = DATA_FIRST_SECTOR + 2 * block;
    const uint32_t odd = blockStart + 100;
    ASSERT_LT(odd, capacity);
    Bytes sector = t.sim.ReadImage(kTarget, odd, 1);
    // Flipping a bit changes the byte whatever it held; storing a fixed value might by chance
    // leave it as it was.
    sector[321] ^= 0x40;
    ASSERT_TRUE(t.sim.WriteImage(kTarget, odd, sector));

    // Verify only: the whole mirror compared, the differing block counted
    // and its first sector recorded, nothing changed.
    t.user.answers = {PromptAnswer::No};
    // The callback answers whether to fix: false compares and reports, true also repairs.
    ASSERT_EQ(t.list->StartVerify(mirror, [] { return std::optional<bool>(false); }), TaskStartResult::Started);
    ASSERT_TRUE(t.RunToEmpty());
    EXPECT_EQ(t.user.texts(), (Texts{"Verifying found 1 block mismatched. Do you want to synchronize it?"}));
    EXPECT_EQ(t.log.texts(), (Texts{"Array 'RAID_1_0' started verifying.",
                                    "Array 'RAID_1_0' verifying found 1 block mismatched."}));
    // The position is that of the block, not of the differing sector: 266 in the example above,
    // not 366. It is read from the same place where a copy stores its progress.
    EXPECT_EQ(t.sim.driver()->DiskArray_GetRebuiltSectorEx(mirror), blockStart);
    EXPECT_NE(t.Data(kSource, capacity), t.Data(kTarget, capacity)) << "verify only changes nothing";

    // With fix: repaired, counted in blocks, and the halves agree.
    t.user.prompts.clear();
    ASSERT_EQ(t.list->StartVerify(mirror, [] { return std::optional<bool>(true); }), TaskStartResult::Started);
    ASSERT_TRUE(t.RunToEmpty());
    EXPECT_EQ(t.user.texts(), (Texts{"Verifying mirror succeeded. 1 block fixed."}));
    // The log still holds the entries of the first run, so the last one is checked; the prompts
    // were cleared and can be compared whole.
    EXPECT_EQ(t.log.texts().back(), "Array 'RAID_1_0' verifying succeeded, 1 block fixed.");
    EXPECT_EQ(t.Data(kSource, capacity), t.Data(kTarget, capacity));
}

TEST(SimVerify, YesToTheSynchronizationQuestionLeadsToADuplicateThatRepairs) {
    SimTasks t;
    ASSERT_TRUE(t.Ready()) << t.sim.error();
    const DeviceId mirror = t.sim.FindArray(kMirrorName);
    const uint32_t capacity = t.Capacity(mirror);
    ASSERT_TRUE(t.sim.WriteImage(kSource, DATA_FIRST_SECTOR,
                                 RandomBytes(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 6)));
    t.user.answers = {PromptAnswer::Yes};
    ASSERT_EQ(t.list->StartVerify(mirror, [] { return std::optional<bool>(false); }), TaskStartResult::Started);
    ASSERT_TRUE(t.RunToEmpty());
    // Yes reaches the owner as one request for this mirror. The list is already empty here, so the
    // halves still differ until the Duplicate below is started.
    ASSERT_EQ(t.hooks.synchronize, (std::vector<DeviceId>{mirror}));
    ASSERT_EQ(t.list->StartMirrorTask(MirrorKind::Duplicate, mirror), TaskStartResult::Started);
    ASSERT_TRUE(t.RunToEmpty());
    EXPECT_EQ(t.Data(kSource, capacity), t.Data(kTarget, capacity));
    EXPECT_EQ(t.user.texts().back(), "Mirror disk duplication succeeded!");
}

TEST(SimMirrorTasks, AnAbortRecordsThePositionReachedAndRevalidatesTheMirror) {
    SimTasks t;
    ASSERT_TRUE(t.Ready()) << t.sim.error();
    const DeviceId mirror = t.sim.FindArray(kMirrorName);
    const uint32_t capacity = t.Capacity(mirror);
    ASSERT_TRUE(t.sim.WriteImage(kSource, DATA_FIRST_SECTOR,
                                 RandomBytes(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 7)));
    ASSERT_EQ(t.sim.RunTool({"slow", kTarget, "8"}), 0);  // seconds for the whole copy
    ASSERT_EQ(t.list->StartMirrorTask(MirrorKind::Duplicate, mirror), TaskStartResult::Started);
    // The pointer is used up to the abort and just after it, while the list is not being polled.
    // RunToEmpty takes the task out of the list, so it must not be used after that.
    MirrorTask* task = t.list->FindMirrorTask(mirror);
    // No polling step is passed: the copy moves on by itself. Waiting until it is past sector 10
    // makes sure some data has been copied before the abort.
    ASSERT_TRUE(PollUntil([&] { return task->position() > DATA_FIRST_SECTOR; }));
    t.user.answers = {PromptAnswer::Yes};
    ASSERT_TRUE(t.list->AbortMirrorTask(mirror));
    // Read after the abort has returned and the task is Stopped, so it no longer moves and can be
    // compared exactly with what the driver stored.
    const uint32_t recorded = task->position();
    EXPECT_EQ(task->state(), TaskState::Stopped);
    EXPECT_GT(recorded, DATA_FIRST_SECTOR);
    EXPECT_LT(recorded, t.Capacity(mirror));
    EXPECT_EQ(t.sim.driver()->DiskArray_GetRebuiltSectorEx(mirror), recorded);
    EXPECT_EQ(t.log.texts().back(), "Array 'RAID_1_0' duplicating aborted.");
    ASSERT_TRUE(t.RunToEmpty());
    EXPECT_EQ(int32_t(t.sim.Status(mirror).state), DeviceState_Normal) << "started on a Normal mirror: revalidated";
}

TEST(SimMirrorTasks, TwoTasksRunAtOnceOnTwoMirrors) {
    SimTasks t("large");
    ASSERT_TRUE(t.Ready()) << t.sim.error();
    const DeviceId first = t.sim.FindArray("C1R1_0");
    const DeviceId second = t.sim.FindArray("C1R1_1");
    ASSERT_NE(first, DEVICE_ID_NONE);
    ASSERT_NE(second, DEVICE_ID_NONE);
    const char* sources[] = {"1:1:1", "1:1:3"};
    const char* targets[] = {"1:1:2", "1:1:4"};
    // Used for both mirrors, so the two must be of equal size.
    const uint32_t capacity = t.Capacity(first);
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(t.sim.WriteImage(sources[i], DATA_FIRST_SECTOR,
                                     RandomBytes(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 10 + i)));
        // Slowing the targets keeps the first copy from ending before the second is under way.
        ASSERT_EQ(t.sim.RunTool({"slow", targets[i], "16"}), 0);  // two seconds each
    }
    ASSERT_EQ(t.list->StartMirrorTask(MirrorKind::Duplicate, first), TaskStartResult::Started);
    ASSERT_EQ(t.list->StartMirrorTask(MirrorKind::Duplicate, second), TaskStartResult::Started);
    bool bothRunning = false;
    ASSERT_TRUE(PollUntil([&] { return t.list->Empty(); },
                          [&] {
                              // Looked at before polling, which may take an ended task out of the
                              // list; from then on the search gives null, hence the checks on a
                              // and b.
                              const MirrorTask* a = t.list->FindMirrorTask(first);
                              const MirrorTask* b = t.list->FindMirrorTask(second);
                              // Both positions past sector 10 in one look show that both copies
                              // are moving data, not merely started. Once set, bothRunning stays
                              // true, so a single such moment is enough.
                              if (a && b && a->state() == TaskState::Running && b->state() == TaskState::Running &&
                                  a->position() > DATA_FIRST_SECTOR && b->position() > DATA_FIRST_SECTOR)
                                  bothRunning = true;
                              t.list->PollMirrorTasks();
                          }));
    EXPECT_TRUE(bothRunning) << "both copies were under way at the same time";
    for (int i = 0; i < 2; ++i) EXPECT_EQ(t.Data(sources[i], capacity), t.Data(targets[i], capacity));
    EXPECT_EQ(t.user.texts(), (Texts{"Mirror disk duplication succeeded!", "Mirror disk duplication succeeded!"}));
}

TEST(SimVerify, AbortAllWithTwoVerificationsAsksOnceAndResumesOrStopsBoth) {
    for (PromptAnswer answer : {PromptAnswer::No, PromptAnswer::Yes}) {
        SimTasks t("large", "16M");
        ASSERT_TRUE(t.Ready()) << t.sim.error();
        const DeviceId mirrors[] = {t.sim.FindArray("C1R1_0"), t.sim.FindArray("C1R1_1")};
        // Seconds each: both are still at work when the question comes.
        for (const char* disk : {"1:1:2", "1:1:4"}) ASSERT_EQ(t.sim.RunTool({"slow", disk, "4"}), 0);
        for (DeviceId m : mirrors)
            ASSERT_EQ(t.list->StartVerify(m, [] { return std::optional<bool>(true); }), TaskStartResult::Started);
        t.user.answers = {answer};
        // Runs while the question is open, which is the moment when both verifications have to be
        // Paused; after the answer they are Running or Stopped.
        t.user.onAsk = [&](const Prompt&) {
            for (DeviceId m : mirrors) EXPECT_EQ(t.list->FindVerifyTask(m)->state(), TaskState::Paused);
        };
        EXPECT_EQ(t.list->AbortAllVerifyTasks(), answer == PromptAnswer::No ? false : true);
        // The check belongs to the abort question alone. Prompts that come later, such as the
        // success messages, find the tasks in other states.
        t.user.onAsk = nullptr;
        ASSERT_EQ(t.user.prompts.size(), 1u);
        EXPECT_EQ(t.user.prompts[0].text,
                  "There are more rebuilding processes.\nAre you sure you want to abort  all rebuilding?");
        for (DeviceId m : mirrors)
            EXPECT_EQ(t.list->FindVerifyTask(m)->state(),
                      answer == PromptAnswer::No ? TaskState::Running : TaskState::Stopped);
        ASSERT_TRUE(t.RunToEmpty());
        if (answer == PromptAnswer::No) {
            // The abort question and one success message for each of the two verifications.
            EXPECT_EQ(t.user.texts().size(), 3u) << "both verifications went on to succeed";
        } else {
            const Texts log = t.log.texts();
            // Counted and not compared as a list, so the order in which the two verifications end
            // does not matter.
            EXPECT_EQ(std::count(log.begin(), log.end(), "Array 'C1R1_0' verifying aborted."), 1);
            EXPECT_EQ(std::count(log.begin(), log.end(), "Array 'C1R1_1' verifying aborted."), 1);
        }
    }
}

}  // namespace
}  // namespace arvenza::testing

namespace arvenza::testing {
namespace {

// A mirror inside a RAID 1/0 (a stripe over two mirrors) has a parent, so
// the task copies it itself between its member disks.
struct InnerMirror {
    // The large preset provides the two mirrors that Make joins. The mirror and capacity below are
    // valid only after Make has returned true.
    SimTasks t{"large"};
    DeviceId mirror = DEVICE_ID_NONE;
    uint32_t capacity = 0;
    const char* first = "1:1:1";
    const char* second = "1:1:2";

    // Builds the stripe, then looks for the mirror again among its members instead of keeping an
    // id from halves, and picks the one that contains the disk named by first.
    bool Make() {
        if (!t.Ready()) return false;
        const DeviceId halves[] = {t.sim.FindArray("C1R1_0"), t.sim.FindArray("C1R1_1")};
        const DeviceId stripe = t.sim.driver()->DiskArray_CreateRAID10(halves, 2, BLOCK_SIZE_CODE_64K, "R10");
        if (stripe == DEVICE_ID_NONE) return false;
        for (const DeviceEntry& e : t.sim.Members(t.sim.FindArray("R10"))) {
            const DeviceStatus s = t.sim.Status(e.id);
            if (s.type != DeviceKind_Raid1) continue;
            for (const DeviceEntry& disk : t.sim.Members(e.id)) {
                const DeviceStatus d = t.sim.Status(disk.id);
                // Status counts from 0 while locations count from 1, so controller 0, channel 0,
                // device 0 is the disk "1:1:1". This ties the mirror id to the images the tests
                // read and write.
                if (d.controller == 0 && d.channel == 0 && d.device == 0) mirror = e.id;
            }
        }
        // Without a parent the mirror would be copied the ordinary way and the tests would pass
        // without covering the copy between member disks.
        if (mirror == DEVICE_ID_NONE || t.sim.Status(mirror).parent == DEVICE_ID_NONE) return false;
        capacity = t.sim.Status(mirror).capacity;
        return capacity > DATA_FIRST_SECTOR + kBlocksWanted * t.block;
    }
    // Reads the position from the disk's image, as each member holds its own. The four bytes are
    // stored lowest first, so the loop starts at the highest: 0A 01 00 00 gives 1 * 256 + 10 =
    // 266. A short read makes at() throw.
    uint32_t RebuildPosition(const char* disk) const {
        const Bytes sector = t.sim.ReadImage(disk, CONFIG_SECTOR, 1);
        uint32_t value = 0;
        for (int i = 3; i >= 0; --i) value = value << 8 | sector.at(CONFIG_REBUILD_POSITION_OFFSET + i);
        return value;
    }
};

TEST(SimSelfCopiedMirror, DuplicateCopiesBetweenTheMemberDisksAndRecordsTheEndInSectorNine) {
    InnerMirror m;
    ASSERT_TRUE(m.Make()) << m.t.sim.error();
    ASSERT_TRUE(m.t.sim.WriteImage(m.first, 0, RandomBytes(SECTOR_SIZE, 20)));
    ASSERT_TRUE(m.t.sim.WriteImage(m.first, DATA_FIRST_SECTOR,
                                   RandomBytes(size_t{m.capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 21)));
    ASSERT_EQ(m.t.list->StartMirrorTask(MirrorKind::Duplicate, m.mirror), TaskStartResult::Started);
    ASSERT_TRUE(m.t.RunToEmpty());
    EXPECT_EQ(m.t.user.texts(), (Texts{"Mirror disk duplication succeeded!"}));
    EXPECT_EQ(m.t.sim.ReadImage(m.first, 0, 1), m.t.sim.ReadImage(m.second, 0, 1));
    EXPECT_EQ(m.t.Data(m.first, m.capacity), m.t.Data(m.second, m.capacity));
    // Both members must carry the end position, not just the disk that was written to.
    EXPECT_EQ(m.RebuildPosition(m.first), m.capacity);
    EXPECT_EQ(m.RebuildPosition(m.second), m.capacity);
    // The mirror inside the stripe has an empty name, and the entries show it as such.
    EXPECT_EQ(m.t.log.texts(), (Texts{"Array '' duplicating started.", "Array '' duplicating succeeded."}));
}

TEST(SimSelfCopiedMirror, AVerificationOfADifferingByteFailsAtItsBlockAndRecordsItInSectorNine) {
    InnerMirror m;
    ASSERT_TRUE(m.Make()) << m.t.sim.error();
    const uint32_t block = m.t.block;
    const Bytes data = RandomBytes(size_t{m.capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE, 22);
    ASSERT_TRUE(m.t.sim.WriteImage(m.first, DATA_FIRST_SECTOR, data));
    ASSERT_TRUE(m.t.sim.WriteImage(m.second, DATA_FIRST_SECTOR, data));
    // The second block: with blocks of 128 sectors it starts at 138 and the changed sector is 145.
    const uint32_t blockStart = DATA_FIRST_SECTOR + block;
    Bytes sector = m.t.sim.ReadImage(m.second, blockStart + 7, 1);
    sector[0] ^= 1;
    ASSERT_TRUE(m.t.sim.WriteImage(m.second, blockStart + 7, sector));
    m.t.user.answers = {PromptAnswer::No};
    // A fix is asked for, yet on a mirror with a parent the run ends at the differing block with
    // the question, where a mirror without one is repaired and its blocks counted.
    ASSERT_EQ(m.t.list->StartVerify(m.mirror, [] { return std::optional<bool>(true); }), TaskStartResult::Started);
    ASSERT_TRUE(m.t.RunToEmpty());
    // The number in the message is the first sector of the block, 138 in the example, not the
    // block's index.
    EXPECT_EQ(m.t.user.texts(),
              (Texts{Format("Verifying failed at block %u. Do you want to synchronize it?", blockStart)}));
    EXPECT_EQ(m.RebuildPosition(m.first), blockStart);
    EXPECT_EQ(m.RebuildPosition(m.second), blockStart);
}

}  // namespace
}  // namespace arvenza::testing
