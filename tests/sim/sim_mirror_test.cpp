// Mirror work on real image data: rebuilds that copy, verification that
// finds and repairs differences, the RAID 0/1 stripe mapping, initialization,
// and the stored rebuild position.
#include <gtest/gtest.h>

#include <cstring>
#include <chrono>
#include <filesystem>
#include <thread>

#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

// DeviceStatus fields at odd offsets (parent, state) are read by value,
// "+s.state", before a check binds a reference to them.

constexpr uint32_t kConfigSector = CONFIG_SECTOR;

// The mirror task's driver path: sector 0, then blocks from sector 10.
bool CopyMirror(const Driver& driver, DeviceId mirror, int32_t kind, uint32_t capacity) {
    const DriverHandle h = driver->DiskArray_BeginRebuildingMirror(mirror);
    if (h == DRIVER_HANDLE_NONE) return false;
    const uint32_t block = driver->DiskArray_QueryRebuildingBlockSize();
    bool ok = block != 0 && driver->DiskArray_RebuildMirrorBlock(h, 0, 1, kind);
    uint32_t position = DATA_FIRST_SECTOR;
    while (ok && position < capacity) {
        const uint32_t n = std::min(block, capacity - position);
        ok = driver->DiskArray_RebuildMirrorBlock(h, position, n, kind);
        position += n;
    }
    if (!ok) {
        driver->DiskArray_AbortMirrorRebuilding(h);
        return false;
    }
    driver->DiskArray_SetRebuiltSector(h, position);
    driver->DiskArray_SetValidFlag(h, 0);
    return driver->DiskArray_ValidateMirror(h) != 0;
}

// First sector of the first block that fails verification, or without fix
// differs, or 0 when all pass; the differing (with fix: repaired) blocks
// are counted in `differingBlocks`.
uint32_t VerifyMirror(const Driver& driver, DeviceId mirror, uint32_t capacity, bool fix, uint32_t* differingBlocks) {
    const uint32_t block = driver->DiskArray_QueryRebuildingBlockSize();
    if (differingBlocks) *differingBlocks = 0;
    uint32_t firstDiffering = 0;
    for (uint32_t p = DATA_FIRST_SECTOR; p < capacity; p += block) {
        int32_t differs = 0;
        if (!driver->DiskArray_VerifyMirrorBlock(mirror, p, std::min(block, capacity - p), fix ? 1 : 0, &differs))
            return firstDiffering ? firstDiffering : p;
        if (!differs) continue;
        if (differingBlocks) ++*differingBlocks;
        if (!fix && !firstDiffering) firstDiffering = p;
    }
    return firstDiffering;
}

std::vector<uint8_t> Pattern(uint32_t sectors, uint8_t seed) {
    std::vector<uint8_t> data(sectors * SECTOR_SIZE);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(seed + i * 13 + i / 512);
    return data;
}

uint32_t RebuildPositionIn(const std::vector<uint8_t>& sector) {
    uint32_t value;
    std::memcpy(&value, sector.data() + CONFIG_REBUILD_POSITION_OFFSET, sizeof value);
    return value;
}

TEST(SimMirror, FailedMemberIsReplacedBySpareAndTheRebuildCopiesTheSource) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Data the rebuild must carry over, somewhere in the middle.
    ASSERT_TRUE(sim.WriteImage("1:1:1", 5000, Pattern(64, 7)));
    // The adapter's metadata sectors are no data: a copy leaves them alone.
    ASSERT_TRUE(sim.WriteImage("1:1:2", 5, Pattern(1, 99)));
    ASSERT_EQ(0, sim.RunTool({"fail", "1:2:1"}));

    const DeviceId mirror = sim.FindArray("RAID_1_0");
    DeviceStatus status = sim.Status(mirror);
    EXPECT_EQ(DeviceState_NeedsRebuild, +status.state);
    EXPECT_EQ(0, status.spare);
    const auto members = sim.Members(mirror);
    ASSERT_EQ(3u, members.size());
    EXPECT_EQ(sim.FindByLocation("1:1:1"), members[0].id);
    EXPECT_EQ(sim.FindByLocation("1:1:2"), members[1].id);  // the spare, now the target
    EXPECT_EQ(DeviceState_Disabled, +sim.Status(members[2].id).state);
    EXPECT_EQ(mirror, +sim.Status(members[2].id).parent);  // still answers for the failure event

    ASSERT_TRUE(CopyMirror(sim.driver(), mirror, MirrorOperation_Rebuild, status.capacity));
    EXPECT_EQ(DeviceState_Normal, +sim.Status(mirror).state);
    EXPECT_EQ(2u, sim.Members(mirror).size());  // the failed disk left the mirror
    EXPECT_EQ(DEVICE_ID_NONE, +sim.Status(sim.FindByLocation("1:2:1")).parent);

    EXPECT_EQ(sim.ReadImage("1:1:1", 0, 1), sim.ReadImage("1:1:2", 0, 1));
    const uint32_t dataSectors = status.capacity - DATA_FIRST_SECTOR;
    EXPECT_EQ(sim.ReadImage("1:1:1", DATA_FIRST_SECTOR, dataSectors), sim.ReadImage("1:1:2", DATA_FIRST_SECTOR, dataSectors));
    EXPECT_EQ(Pattern(1, 99), sim.ReadImage("1:1:2", 5, 1));
    // The copy stays sparse.
    EXPECT_LT(sim.AllocatedBytes("1:1:2"), 1u << 20);
    EXPECT_EQ(status.capacity, RebuildPositionIn(sim.ReadImage("1:1:2", kConfigSector, 1)));
}

// The first member listed, by location.
std::string SourceOf(const SimAdapterFixture& sim, DeviceId mirror) {
    const auto members = sim.Members(mirror);
    if (members.empty()) return {};
    const DeviceStatus s = sim.Status(members.front().id);
    return std::to_string(s.controller + 1) + ":" + std::to_string(s.channel + 1) + ":" + std::to_string(s.device + 1);
}

// A spare copied only in part never becomes the source: while the disk
// with the whole data is out the mirror is Disabled, and once it is back
// it is the source again, whatever came and went in between.
TEST(SimMirror, APartlyCopiedSpareIsNeverASource) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    ASSERT_EQ(0, sim.RunTool({"fail", "1:1:1"}));  // 1:2:1 is the source, the spare 1:1:2 the target
    const DriverHandle copy = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, copy);
    EXPECT_TRUE(sim.driver()->DiskArray_RebuildMirrorBlock(copy, DATA_FIRST_SECTOR, 16, MirrorOperation_Rebuild));
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(0, sim.RunTool({"unplug", "1:2:1"}));
        EXPECT_EQ(DeviceState_Disabled, +sim.Status(mirror).state) << round;
        ASSERT_EQ(0, sim.RunTool({"plug", "1:2:1"}));
        EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state) << round;
        EXPECT_EQ("1:2:1", SourceOf(sim, mirror)) << round;
    }
    sim.driver()->DiskArray_AbortMirrorRebuilding(copy);
    // A disk that went while the other kept the mirror going is stale: it
    // comes back as a target, and alone it holds no data to copy from.
    ASSERT_EQ(0, sim.RunTool({"unplug", "1:1:2"}));
    ASSERT_EQ(0, sim.RunTool({"unplug", "1:2:1"}));
    ASSERT_EQ(0, sim.RunTool({"plug", "1:1:2"}));
    EXPECT_EQ(DeviceState_Disabled, +sim.Status(mirror).state);
    EXPECT_EQ(DRIVER_HANDLE_NONE, sim.driver()->DiskArray_BeginRebuildingMirror(mirror));
    ASSERT_EQ(0, sim.RunTool({"plug", "1:2:1"}));
    EXPECT_EQ("1:2:1", SourceOf(sim, mirror));
}

// Validation declares a target whole only after a copy that reached its
// end; a begun and at once validated copy (the revalidation after an
// abort) leaves a target still missing data as it was.
TEST(SimMirror, ATargetNotCopiedToTheEndIsNotValidated) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    ASSERT_EQ(0, sim.RunTool({"fail", "1:2:1"}));
    const DriverHandle revalidation = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, revalidation);
    EXPECT_FALSE(sim.driver()->DiskArray_ValidateMirror(revalidation));
    EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state);
    ASSERT_TRUE(CopyMirror(sim.driver(), mirror, MirrorOperation_Rebuild, sim.Status(mirror).capacity));
    EXPECT_EQ(DeviceState_Normal, +sim.Status(mirror).state);
}

// ThreadSanitizer's runtime starts a thread of its own when it first needs it.
#if defined(__SANITIZE_THREAD__)
constexpr size_t kRuntimeThreads = 1;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
constexpr size_t kRuntimeThreads = 1;
#else
constexpr size_t kRuntimeThreads = 0;
#endif
#else
constexpr size_t kRuntimeThreads = 0;
#endif

// The threads of this process now.
size_t ThreadCount() {
    size_t count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/task")) count += entry.is_directory();
    return count;
}

// A copy long enough for the writeback behind it to start (runs of 8 MiB):
// the halves agree after it, an adapter closed right after a second copy,
// while its writeback may still run, leaves whole data, and no thread stays.
TEST(SimMirror, ALongCopyIsWholeAndTheAdapterClosesWhileItsWritebackRuns) {
    const size_t threadsBefore = ThreadCount();
    {
        SimAdapterFixture sim("mirror", "48M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        const DeviceId mirror = sim.FindArray("RAID_1_0");
        const uint32_t capacity = sim.Status(mirror).capacity;
        const uint32_t dataSectors = capacity - DATA_FIRST_SECTOR;
        ASSERT_TRUE(sim.WriteImage("1:1:1", DATA_FIRST_SECTOR, Pattern(dataSectors, 3)));
        ASSERT_TRUE(sim.WriteImage("1:2:1", DATA_FIRST_SECTOR, Pattern(dataSectors, 4)));
        ASSERT_TRUE(CopyMirror(sim.driver(), mirror, MirrorOperation_Duplicate, capacity));
        EXPECT_EQ(sim.ReadImage("1:1:1", DATA_FIRST_SECTOR, dataSectors),
                  sim.ReadImage("1:2:1", DATA_FIRST_SECTOR, dataSectors));

        // Again onto a target made to differ everywhere, then closed at once.
        ASSERT_TRUE(sim.WriteImage("1:2:1", DATA_FIRST_SECTOR, Pattern(dataSectors, 9)));
        const DriverHandle h = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
        ASSERT_NE(h, DRIVER_HANDLE_NONE);
        const uint32_t block = sim.driver()->DiskArray_QueryRebuildingBlockSize();
        for (uint32_t at = DATA_FIRST_SECTOR; at < capacity; at += std::min(block, capacity - at))
            ASSERT_TRUE(sim.driver()->DiskArray_RebuildMirrorBlock(h, at, std::min(block, capacity - at),
                                                                   MirrorOperation_Duplicate));
        sim.driver()->DiskArray_AbortMirrorRebuilding(h);
        EXPECT_EQ(sim.ReadImage("1:1:1", DATA_FIRST_SECTOR, dataSectors),
                  sim.ReadImage("1:2:1", DATA_FIRST_SECTOR, dataSectors));
    }
    // The writeback thread ends once idle, whether or not the image stays open.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (ThreadCount() > threadsBefore + kRuntimeThreads && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_LE(ThreadCount(), threadsBefore + kRuntimeThreads) << "no writeback thread outlives its work";
    EXPECT_GE(ThreadCount(), threadsBefore);
}

TEST(SimMirror, VerifyFindsACorruptedSectorAndRepairsItOnlyWithFix) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    const uint32_t capacity = sim.Status(mirror).capacity;
    const uint32_t block = sim.driver()->DiskArray_QueryRebuildingBlockSize();
    ASSERT_GT(capacity, DATA_FIRST_SECTOR + block + 17);
    EXPECT_EQ(0u, VerifyMirror(sim.driver(), mirror, capacity, false, nullptr));

    const uint32_t corrupted = DATA_FIRST_SECTOR + block + 17;
    ASSERT_EQ(0, sim.RunTool({"corrupt", "1:2:1", std::to_string(corrupted)}));
    EXPECT_NE(sim.ReadImage("1:1:1", corrupted, 1), sim.ReadImage("1:2:1", corrupted, 1));
    uint32_t differing = 0;
    EXPECT_EQ(DATA_FIRST_SECTOR + block, VerifyMirror(sim.driver(), mirror, capacity, false, &differing));
    EXPECT_EQ(1u, differing) << "reported, every block still compared";
    EXPECT_NE(sim.ReadImage("1:1:1", corrupted, 1), sim.ReadImage("1:2:1", corrupted, 1));  // not fixed

    uint32_t repaired = 0;
    EXPECT_EQ(0u, VerifyMirror(sim.driver(), mirror, capacity, true, &repaired));
    EXPECT_EQ(1u, repaired);
    EXPECT_EQ(sim.ReadImage("1:1:1", corrupted, 1), sim.ReadImage("1:2:1", corrupted, 1));
    EXPECT_EQ(0u, VerifyMirror(sim.driver(), mirror, capacity, false, nullptr));
}

TEST(SimMirror, UnreadableSectorFailsVerificationAndCopies) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    const uint32_t capacity = sim.Status(mirror).capacity;
    const uint32_t block = sim.driver()->DiskArray_QueryRebuildingBlockSize();
    const uint32_t bad = DATA_FIRST_SECTOR + block + 5;
    ASSERT_LT(bad, capacity);
    ASSERT_EQ(0, sim.RunTool({"bad-sector", "1:1:1", std::to_string(bad)}));
    EXPECT_EQ(DATA_FIRST_SECTOR + block, VerifyMirror(sim.driver(), mirror, capacity, true, nullptr));
    EXPECT_FALSE(CopyMirror(sim.driver(), mirror, MirrorOperation_Duplicate, capacity));
    EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state);  // an aborted copy needs another
    std::vector<uint8_t> sector(SECTOR_SIZE);
    EXPECT_FALSE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(0, 0, 0, bad, 1, sector.data()));
    EXPECT_TRUE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(0, 0, 0, bad - 1, 1, sector.data()));
    ASSERT_EQ(0, sim.RunTool({"bad-sector", "1:1:1", std::to_string(bad), "--clear"}));
    EXPECT_TRUE(CopyMirror(sim.driver(), mirror, MirrorOperation_Duplicate, capacity));
}

// Where mirror sector `logical` of a two-disk stripe with 128-sector blocks
// lives: the member (0 or 1) and the sector on it.
std::pair<int, uint32_t> StripeSector(uint32_t logical) {
    if (logical < DATA_FIRST_SECTOR) return {0, logical};
    const uint32_t data = logical - DATA_FIRST_SECTOR;
    const uint32_t block = data / 128;
    return {static_cast<int>(block % 2), DATA_FIRST_SECTOR + (block / 2) * 128 + data % 128};
}

TEST(SimMirror, Raid01CopiesThroughTheStripeMapping) {
    SimAdapterFixture sim("raid01", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID01_0");
    const DeviceStatus status = sim.Status(mirror);
    ASSERT_EQ(ArrayLayout_Raid01, status.layout);
    const char* source[] = {"1:1:1", "1:1:2"};
    const char* target[] = {"1:2:1", "1:2:2"};
    // Mark single sectors on the source stripe's disks where the mapping
    // puts logical sectors: both members, a block edge, far out.
    const uint32_t logical[] = {10, 137, 138, 139, 265, 266, 4000, status.capacity - 1};
    for (uint32_t l : logical) {
        const auto [member, sector] = StripeSector(l);
        ASSERT_TRUE(sim.WriteImage(source[member], sector, Pattern(1, static_cast<uint8_t>(l))));
    }
    ASSERT_TRUE(CopyMirror(sim.driver(), mirror, MirrorOperation_Duplicate, status.capacity));
    for (uint32_t l : logical) {
        const auto [member, sector] = StripeSector(l);
        EXPECT_EQ(Pattern(1, static_cast<uint8_t>(l)), sim.ReadImage(target[member], sector, 1)) << "logical " << l;
    }
    // A difference on the second target disk is found in the right block.
    const auto [member, sector] = StripeSector(4000);
    ASSERT_EQ(1, member);
    ASSERT_EQ(0, sim.RunTool({"corrupt", target[member], std::to_string(sector)}));
    const uint32_t block = sim.driver()->DiskArray_QueryRebuildingBlockSize();
    EXPECT_EQ(DATA_FIRST_SECTOR + block * ((4000 - DATA_FIRST_SECTOR) / block),
              VerifyMirror(sim.driver(), mirror, status.capacity, false, nullptr));
}

TEST(SimMirror, InitializeZeroesBothHalvesButKeepsTheMetadata) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    const uint32_t capacity = sim.Status(mirror).capacity;
    const auto metadata = sim.ReadImage("1:1:1", 1, 9);
    ASSERT_TRUE(CopyMirror(sim.driver(), mirror, MirrorOperation_Initialize, capacity));
    const std::vector<uint8_t> zeros((capacity - DATA_FIRST_SECTOR) * SECTOR_SIZE, 0);
    EXPECT_EQ(zeros, sim.ReadImage("1:1:1", DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR));
    EXPECT_EQ(zeros, sim.ReadImage("1:2:1", DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR));
    EXPECT_EQ(std::vector<uint8_t>(SECTOR_SIZE, 0), sim.ReadImage("1:1:1", 0, 1));
    const auto after = sim.ReadImage("1:1:1", 1, 9);
    EXPECT_EQ(std::vector<uint8_t>(metadata.begin(), metadata.begin() + 8 * SECTOR_SIZE),
              std::vector<uint8_t>(after.begin(), after.begin() + 8 * SECTOR_SIZE));
    EXPECT_LT(sim.AllocatedBytes("1:1:1"), 64u << 10);
}

TEST(SimMirror, CopyStatesAndTheStoredPositionSurviveTheProcess) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    const DriverHandle h = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, h);
    EXPECT_EQ(DeviceState_Synchronizing, +sim.Status(mirror).state);
    EXPECT_EQ(DRIVER_HANDLE_NONE, sim.driver()->DiskArray_BeginRebuildingMirror(mirror));  // one copy at a time
    EXPECT_FALSE(sim.driver()->DiskArray_RebuildMirrorBlock(h, 10, 16, 3));               // no such kind
    EXPECT_TRUE(sim.driver()->DiskArray_RebuildMirrorBlock(h, 10, 16, MirrorOperation_Duplicate));
    sim.driver()->DiskArray_SetRebuiltSector(h, 4242);
    sim.driver()->DiskArray_AbortMirrorRebuilding(h);
    EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state);
    EXPECT_FALSE(sim.driver()->DiskArray_RebuildMirrorBlock(h, 10, 16, MirrorOperation_Duplicate));  // closed

    EXPECT_EQ(4242u, RebuildPositionIn(sim.ReadImage("1:1:1", kConfigSector, 1)));
    EXPECT_EQ(4242u, RebuildPositionIn(sim.ReadImage("1:2:1", kConfigSector, 1)));
    auto other = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(other->ok()) << other->error();
    EXPECT_EQ(4242u, other->driver()->DiskArray_GetRebuiltSectorEx(mirror));
    other->driver()->DiskArray_SetRebuiltSectorEx(mirror, 0);
    EXPECT_EQ(0u, sim.driver()->DiskArray_GetRebuiltSectorEx(mirror));
    // The other process sees the state too, and may revalidate.
    const DriverHandle again = other->driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, again);
    EXPECT_EQ(DRIVER_HANDLE_NONE, sim.driver()->DiskArray_BeginRebuildingMirror(mirror));
    EXPECT_TRUE(other->driver()->DiskArray_ValidateMirror(again));
    EXPECT_EQ(DeviceState_Normal, +sim.Status(mirror).state);
}

TEST(SimMirror, AStaleCopyLeavesTheCopyBegunAgainElsewhereAlone) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto other = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(other->ok()) << other->error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");

    // Our copy loses its target; the spare takes over and the other
    // instance begins the rebuild onto it. Our late abort must not end it.
    const DriverHandle stale = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, stale);
    ASSERT_EQ(0, sim.RunTool({"fail", "1:2:1"}));
    const DriverHandle fresh = other->driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, fresh);
    // Nor may its late records land on the spare, which holds none of its data.
    other->driver()->DiskArray_SetRebuiltSector(fresh, 64);
    sim.driver()->DiskArray_SetRebuiltSector(stale, 4242);
    sim.driver()->DiskArray_SetValidFlag(stale, 0);
    EXPECT_EQ(64u, other->driver()->DiskArray_GetRebuiltSectorEx(mirror));
    EXPECT_EQ(64u, RebuildPositionIn(sim.ReadImage("1:1:2", kConfigSector, 1)));
    sim.driver()->DiskArray_AbortMirrorRebuilding(stale);
    EXPECT_EQ(DeviceState_Synchronizing, +sim.Status(mirror).state);
    EXPECT_TRUE(other->driver()->DiskArray_RebuildMirrorBlock(fresh, 10, 16, MirrorOperation_Rebuild));
    // (Only the ownership is under test: the copy calls itself complete.)
    other->driver()->DiskArray_SetValidFlag(fresh, 0);
    ASSERT_TRUE(other->driver()->DiskArray_ValidateMirror(fresh));

    // The same with a late validation: it must not pass off the other's
    // unfinished copy as a whole mirror.
    ASSERT_TRUE(sim.driver()->DiskArray_AddSpareDisk(mirror, sim.FindByLocation("1:2:2")));
    const DriverHandle late = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, late);
    ASSERT_EQ(0, sim.RunTool({"fail", "1:1:2"}));
    const DriverHandle again = other->driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, again);
    EXPECT_FALSE(sim.driver()->DiskArray_ValidateMirror(late));
    EXPECT_EQ(DeviceState_Synchronizing, +sim.Status(mirror).state);
    EXPECT_TRUE(other->driver()->DiskArray_RebuildMirrorBlock(again, 10, 16, MirrorOperation_Rebuild));
    other->driver()->DiskArray_SetValidFlag(again, 0);
    EXPECT_TRUE(other->driver()->DiskArray_ValidateMirror(again));
    EXPECT_EQ(DeviceState_Normal, +sim.Status(mirror).state);
}

TEST(SimMirror, RenamingKeepsTheRestOfTheConfigurationSector) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    sim.driver()->DiskArray_SetRebuiltSectorEx(mirror, 4242);
    // The console's mark on a member, as WM_MARK_FAILED_MEMBERS writes it.
    std::vector<uint8_t> sector(SECTOR_SIZE);
    ASSERT_TRUE(sim.driver()->DiskArray_ReadPhysicalDiskSectors(0, 0, 0, kConfigSector, 1, sector.data()));
    sector[CONFIG_MEMBER_FLAGS_OFFSET] |= CONFIG_MEMBER_FLAG_MARKED;
    ASSERT_TRUE(sim.driver()->DiskArray_WritePhysicalDiskSectors(0, 0, 0, kConfigSector, 1, sector.data()));

    ASSERT_TRUE(sim.driver()->DiskArray_SetArrayName(mirror, "Renamed"));
    EXPECT_EQ(4242u, sim.driver()->DiskArray_GetRebuiltSectorEx(mirror));
    for (const char* disk : {"1:1:1", "1:2:1"}) {
        const auto after = sim.ReadImage(disk, kConfigSector, 1);
        ASSERT_EQ(SECTOR_SIZE, after.size()) << disk;
        EXPECT_EQ(4242u, RebuildPositionIn(after)) << disk;
        EXPECT_EQ(std::string("Renamed"), reinterpret_cast<const char*>(after.data() + CONFIG_NAME_AREA_OFFSET))
            << disk;
    }
    EXPECT_EQ(CONFIG_MEMBER_FLAG_MARKED, sim.ReadImage("1:1:1", kConfigSector, 1)[CONFIG_MEMBER_FLAGS_OFFSET]);
}

}  // namespace
}  // namespace arvenza::testing
