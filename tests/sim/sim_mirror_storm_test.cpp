// Seeded storms of faults on a small mirror with known data: disks fail,
// are unplugged and plugged back, free disks are added to a degraded mirror
// with a rebuild or without, the spare is taken away and given again,
// rebuilds are started by hand and by the failure monitor's rules, copies
// advance block by block, and the host writes to the mirror in between, so
// a member that was away misses data. Whatever the order, the adapter never
// calls the mirror Normal unless both halves hold the mirror's current
// data, and the half it copies from always does.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dialog_recorders.h"
#include "driver/device_text.h"
#include "monitor/failed_member_marker.h"
#include "monitor/failure_monitor_events.h"
#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

// DeviceStatus fields at odd offsets (parent, state) are read by value.

constexpr const char* kMirrorName = "RAID_1_0";
constexpr uint32_t kBlockSectors = 256;  // several blocks per copy on a 1M disk
constexpr int kStepsPerSeed = 120;
constexpr unsigned kDefaultSeeds = 40;
constexpr uint32_t kWriteSectors = 4;  // one host write
// More seeds for a longer hunt: ARVENZA_STORM_SEEDS=500; one seed again,
// as a failure names it: ARVENZA_STORM_SEED=17.
constexpr const char* kSeedsVariable = "ARVENZA_STORM_SEEDS";
constexpr const char* kSeedVariable = "ARVENZA_STORM_SEED";
// Members, spare and the two free disks of the preset.
const std::vector<std::string> kDisks{"1:1:1", "1:2:1", "1:1:2", "1:2:2", "1:3:1"};

std::string LocationOf(const DeviceStatus& s) {
    return std::to_string(s.controller + 1) + ":" + std::to_string(s.channel + 1) + ":" + std::to_string(s.device + 1);
}

// One copy opened on the mirror, advanced a block per step as the mirror
// task does it.
struct OpenCopy {
    DriverHandle handle = DRIVER_HANDLE_NONE;
    uint32_t next = 0;  // 0: the boot sector is still to do
};

class Storm : public FailureEventHooks {
public:
    Storm(SimAdapterFixture& sim, unsigned seed)
        : sim_(sim), driver_(sim.driver()), random_(seed), handler_(sim.driver(), log_, *this) {}

    // Runs the storm; the first broken promise, or nothing.
    std::optional<std::string> Run() {
        mirror_ = sim_.FindArray(kMirrorName);
        capacity_ = sim_.Status(mirror_).capacity;
        current_ = sim_.ReadImage("1:1:1", 0, capacity_);
        monitor_ = driver_->DiskArray_OpenFailureMonitor();
        if (mirror_ == DEVICE_ID_NONE || current_.empty() || monitor_ == DRIVER_HANDLE_NONE) return "no set-up";
        for (int step = 0; step < kStepsPerSeed; ++step) {
            trace_ += " " + std::to_string(step) + ":";
            Act();
            if (auto broken = Check()) return "step " + std::to_string(step) + " (" + trace_ + "): " + *broken;
        }
        // Calm after the storm: every disk back, events handled, copies run.
        for (const std::string& disk : kDisks) {
            if (failed(disk)) Tool("unplug", disk);
            if (!present(disk)) Tool("plug", disk);
        }
        for (int step = 0; step < 4 * static_cast<int>(capacity_ / kBlockSectors) + 8; ++step) {
            HandleEvents();
            if (copy_.handle == DRIVER_HANDLE_NONE && state() == DeviceState_Normal) break;
            if (copy_.handle == DRIVER_HANDLE_NONE) BeginCopy();
            Advance();
            if (auto broken = Check()) return "settling (" + trace_ + "): " + *broken;
        }
        if (auto broken = Check()) return broken;
        if (state() != DeviceState_Normal) {
            std::string shown;
            sim_.RunTool({"show"}, &shown);
            return "the mirror did not come back Normal (" + trace_ + ")\n" + shown;
        }
        return std::nullopt;
    }

    // ---- FailureEventHooks: the monitor's automatic rebuilds, and Yes to
    // the rebuild question (rebuild on plug).
    void StartRebuild(DeviceId mirror) override {
        if (mirror == mirror_ && copy_.handle == DRIVER_HANDLE_NONE) BeginCopy();
    }
    void AskRebuild(DeviceId mirror) override { StartRebuild(mirror); }
    void MarkFailedMembers(DeviceId disk) override { arvenza::MarkFailedMembers(driver_, disk); }

private:
    bool present(const std::string& d) const { return !unplugged_.count(d); }
    bool failed(const std::string& d) const { return failed_.count(d) != 0; }
    int32_t state() const { return sim_.Status(mirror_).state; }

    void Tool(const std::string& verb, const std::string& disk) {
        trace_ += " " + verb + " " + disk;
        if (sim_.RunTool({verb, disk}) != 0) return;
        if (verb == "fail") failed_.insert(disk);
        if (verb == "unplug") unplugged_.insert(disk), failed_.erase(disk);
        if (verb == "plug") unplugged_.erase(disk);
    }

    void Act() {
        const std::string& disk = kDisks[std::uniform_int_distribution<size_t>(0, kDisks.size() - 1)(random_)];
        // About half the steps move a copy on, so copies end as often as
        // faults cut them.
        switch (std::uniform_int_distribution<int>(0, 19)(random_)) {
            case 0: if (present(disk) && !failed(disk)) Tool("fail", disk); break;
            case 1: if (present(disk)) Tool("unplug", disk); break;
            case 2: if (!present(disk)) Tool("plug", disk); break;
            case 3:  // out and straight back in: stale, though it holds what it held
                if (present(disk)) Tool("unplug", disk), Tool("plug", disk);
                break;
            case 4: trace_ += " rebuild"; if (copy_.handle == DRIVER_HANDLE_NONE) BeginCopy(); break;
            case 5: trace_ += " events"; HandleEvents(); break;
            case 6: trace_ += " abort"; Abort(); break;
            case 7: AddDisk(disk, true); break;
            case 8: AddDisk(disk, false); break;
            case 9: RemoveSpare(); break;
            case 10: AddSpare(disk); break;
            case 11:
            case 12: Write(); break;
            default: Advance(); break;
        }
    }

    // As `arvenzactl add-disk`, with its rebuild or with --no-rebuild.
    void AddDisk(const std::string& disk, bool rebuild) {
        trace_ += std::string(" add-disk") + (rebuild ? "" : " --no-rebuild") + " " + disk;
        if (!driver_->DiskArray_AddMirrorDisk(mirror_, sim_.FindByLocation(disk))) return;
        if (!rebuild) return;
        Abort();
        BeginCopy();
    }

    void RemoveSpare() {
        for (const DeviceEntry& e : sim_.Members(mirror_))
            if (e.isSpare) {
                trace_ += " remove-spare " + LocationOf(sim_.Status(e.id));
                driver_->DiskArray_RemoveSpareDisk(e.id);
                return;
            }
    }

    void AddSpare(const std::string& disk) {
        trace_ += " add-spare " + disk;
        driver_->DiskArray_AddSpareDisk(mirror_, sim_.FindByLocation(disk));
    }

    // The host writes a few sectors to the mirror in service: they reach
    // every member that is there, and a member away misses them.
    void Write() {
        if (state() == DeviceState_Disabled) return;
        const uint32_t first =
            std::uniform_int_distribution<uint32_t>(DATA_FIRST_SECTOR, capacity_ - kWriteSectors)(random_);
        std::vector<uint8_t> data(size_t{kWriteSectors} * SECTOR_SIZE);
        for (auto& b : data) b = static_cast<uint8_t>(random_());
        trace_ += " write " + std::to_string(first);
        for (const DeviceEntry& e : sim_.Members(mirror_)) {
            const DeviceStatus s = sim_.Status(e.id);
            if (e.isSpare || s.state != DeviceState_Normal) continue;
            driver_->DiskArray_WritePhysicalDiskSectors(s.controller, s.channel, s.device, first, kWriteSectors,
                                                        data.data());
        }
        std::copy(data.begin(), data.end(), current_.begin() + size_t{first} * SECTOR_SIZE);
    }

    void BeginCopy() {
        // As the automatic rebuild does: from the start.
        driver_->DiskArray_SetRebuiltSectorEx(mirror_, 0);
        copy_ = OpenCopy{driver_->DiskArray_BeginRebuildingMirror(mirror_), 0};
    }

    void Abort() {
        if (copy_.handle == DRIVER_HANDLE_NONE) return;
        driver_->DiskArray_SetRebuiltSector(copy_.handle, copy_.next);
        driver_->DiskArray_AbortMirrorRebuilding(copy_.handle);
        copy_ = {};
    }

    void Advance() {
        if (copy_.handle == DRIVER_HANDLE_NONE) return;
        const uint32_t first = copy_.next == 0 ? 0 : copy_.next;
        const uint32_t count = copy_.next == 0 ? 1 : std::min(kBlockSectors, capacity_ - copy_.next);
        if (!driver_->DiskArray_RebuildMirrorBlock(copy_.handle, first, count, MirrorOperation_Rebuild)) {
            Abort();
            return;
        }
        copy_.next = copy_.next == 0 ? DATA_FIRST_SECTOR : copy_.next + count;
        if (copy_.next < capacity_) return;
        driver_->DiskArray_SetRebuiltSector(copy_.handle, capacity_);
        driver_->DiskArray_SetValidFlag(copy_.handle, 0);
        driver_->DiskArray_ValidateMirror(copy_.handle);
        trace_ += " validated";
        copy_ = {};
    }

    // The monitor's rules on every event that has come in. The stop event
    // is signalled already, so a wait only takes what is there.
    void HandleEvents() {
        FailureEvent record{};
        for (int taken = 0; taken < 64 && driver_->DiskArray_WaitForFailure(monitor_, &record, stop_.handle()); ++taken)
            handler_.Handle(record);
    }

    bool HoldsCurrent(DeviceId member) const {
        const DeviceStatus s = sim_.Status(member);
        const auto image = sim_.ReadImage(LocationOf(s), 0, capacity_);
        if (image.size() != current_.size()) return false;
        // Sectors 1 to 9 are the adapter's own, never copied.
        const size_t dataStart = size_t{DATA_FIRST_SECTOR} * SECTOR_SIZE;
        return std::equal(image.begin(), image.begin() + SECTOR_SIZE, current_.begin()) &&
               std::equal(image.begin() + dataStart, image.end(), current_.begin() + dataStart);
    }

    std::optional<std::string> Check() const {
        const DeviceStatus mirror = sim_.Status(mirror_);
        std::vector<DeviceId> members;
        for (const DeviceEntry& e : sim_.Members(mirror_))
            if (!e.isSpare) members.push_back(e.id);
        if (members.size() < 2) return "fewer than two members listed";
        switch (mirror.state) {
            case DeviceState_Normal:
                for (DeviceId m : {members[0], members[1]})
                    if (!HoldsCurrent(m)) return "Normal, but " + LocationOf(sim_.Status(m)) + " lost the data";
                break;
            case DeviceState_Critical:
            case DeviceState_NeedsRebuild:
            case DeviceState_Synchronizing:
                // The half every copy starts from.
                if (!HoldsCurrent(members[0]))
                    return "the source " + LocationOf(sim_.Status(members[0])) + " does not hold the data";
                break;
            default: break;
        }
        return std::nullopt;
    }

    class SignalledStop {
    public:
        SignalledStop() {
            if (::pipe(fds_) == 0) [[maybe_unused]] auto n = ::write(fds_[1], "x", 1);
        }
        ~SignalledStop() { ::close(fds_[0]), ::close(fds_[1]); }
        DriverStopEvent handle() const { return fds_[0]; }

    private:
        int fds_[2] = {-1, -1};
    };

    SimAdapterFixture& sim_;
    const Driver& driver_;
    std::mt19937 random_;
    dialogs::RecordingLog log_;
    FailureEventHandler handler_;
    SignalledStop stop_;
    DeviceId mirror_ = DEVICE_ID_NONE;
    uint32_t capacity_ = 0;
    std::vector<uint8_t> current_;  // what the mirror holds: the data and every write since
    DriverHandle monitor_ = DRIVER_HANDLE_NONE;
    OpenCopy copy_;
    std::set<std::string> unplugged_, failed_;
    std::string trace_;
};

std::vector<uint8_t> RandomData(size_t bytes, unsigned seed) {
    std::vector<uint8_t> data(bytes);
    std::mt19937 random(seed);
    for (auto& b : data) b = static_cast<uint8_t>(random());
    return data;
}

TEST(SimMirrorStorm, NoOrderOfFaultsAndRebuildsLosesTheMirrorsData) {
    unsigned first = 1, last = kDefaultSeeds;
    if (const char* more = std::getenv(kSeedsVariable)) last = static_cast<unsigned>(std::strtoul(more, nullptr, 10));
    if (const char* one = std::getenv(kSeedVariable)) first = last = static_cast<unsigned>(std::strtoul(one, nullptr, 10));
    for (unsigned seed = first; seed <= last; ++seed) {
        SimAdapterFixture sim("mirror", "1M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        ASSERT_TRUE(sim.SetRebuildBlockSectors(kBlockSectors));
        const DeviceStatus mirror = sim.Status(sim.FindArray(kMirrorName));
        ASSERT_EQ(DeviceState_Normal, +mirror.state);
        // Known data on both halves, the spare blank.
        const auto data = RandomData(size_t{mirror.capacity} * SECTOR_SIZE, seed);
        const std::vector<uint8_t> boot(data.begin(), data.begin() + SECTOR_SIZE);
        const std::vector<uint8_t> rest(data.begin() + size_t{DATA_FIRST_SECTOR} * SECTOR_SIZE, data.end());
        for (const char* half : {"1:1:1", "1:2:1"}) {
            ASSERT_TRUE(sim.WriteImage(half, 0, boot));
            ASSERT_TRUE(sim.WriteImage(half, DATA_FIRST_SECTOR, rest));
        }
        Storm storm(sim, seed);
        const auto broken = storm.Run();
        // The steps by number; a number alone moved the copy on by a block.
        EXPECT_FALSE(broken) << "seed " << seed << " (again: " << kSeedVariable << "=" << seed << "), "
                             << *broken;
    }
}

}  // namespace
}  // namespace arvenza::testing
