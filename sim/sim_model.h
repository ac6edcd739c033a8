// The simulated adapter's configuration as data: controllers, devices,
// arrays and settings, exactly what adapter.json holds. No behaviour beyond
// lookups lives here; the rules that change it are in array_rules.h.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "driver/driver_api.h"

namespace arvenza::sim {

// Devices and arrays share one id space; 0 means none.
using Uid = uint32_t;
inline constexpr Uid kNoUid = 0;

// Handles carry the uid in the low bits and the device's stamp above it.
inline constexpr uint32_t kUidBits = 20;
inline constexpr Uid kMaxUid = (1u << kUidBits) - 2;
inline constexpr uint32_t kStampMask = (1u << (32 - kUidBits)) - 1;

// The most controllers a state may hold: room for the largest preset.
inline constexpr int kMaxControllers = 128;

inline constexpr int kStateVersion = 1;
inline constexpr const char* kStateFormatName = "arvenza-sim-adapter";
inline constexpr uint32_t kDefaultRebuildBlockSectors = 8192;  // 4 MiB: fewer calls per copy
inline constexpr uint32_t kMaxRebuildBlockSectors = 65536;     // 32 MiB

enum class DeviceClass { HardDisk, Tape, CdRom };

struct Location {
    int controller = 0;  // all 0-based, as the status record gives them
    int channel = 0;
    int device = 0;
    bool operator==(const Location&) const = default;
    auto operator<=>(const Location&) const = default;
};

struct TransferSettings {
    int32_t transferClass = TransferClass_UltraDma;
    int32_t mode = ULTRA_DMA_MODE_MAX;
    int32_t maxPio = PIO_MODE_MAX;
    int32_t maxMwDma = MW_DMA_MODE_MAX;
    int32_t maxUltraDma = ULTRA_DMA_MODE_MAX;  // -1: no Ultra DMA
};

struct FaultSettings {
    std::vector<uint32_t> badSectors;  // reads of these sectors fail
    uint32_t slowMbps = 0;             // 0: full speed
    bool empty() const { return badSectors.empty() && slowMbps == 0; }
};

struct SimDevice {
    Uid uid = kNoUid;
    DeviceClass deviceClass = DeviceClass::HardDisk;
    Location location;
    std::string model;
    std::string serial;     // disk_serial.h
    uint32_t capacity = 0;  // sectors
    std::string image;      // relative to the adapter folder; disks only
    int32_t state = DeviceState_Normal;
    bool present = true;  // false: unplugged
    bool bootable = false;
    TransferSettings transfer;
    FaultSettings faults;
    uint32_t stamp = 0;
    // Moves with every write to the disk's data (sector 0, 10 on) that no
    // copy onto its mirror made: what tells an interrupted copy whether its
    // halves still hold what it left (metadata_sectors.h, CopyRecord).
    uint32_t dataWrites = 0;
};

enum class ArrayKind { Stripe, Mirror, Span };

struct SimArray {
    Uid uid = kNoUid;
    ArrayKind kind = ArrayKind::Mirror;
    uint16_t layout = 0;
    int32_t number = 0;
    std::string name;
    int32_t blockSizeCode = 0;  // stripes only
    uint32_t capacity = 0;      // sectors
    int32_t state = DeviceState_Normal;
    bool locked = false;
    bool bootable = false;
    // Member order is meaningful: for a mirror the first usable member is
    // the source half, the second the target; unusable members follow.
    std::vector<Uid> members;
    Uid spare = kNoUid;
    // Mirror members that do not hold the whole data: targets of a copy not
    // yet finished, and members that went while another kept the mirror
    // going (stale). Never a copy's source.
    std::vector<Uid> incomplete;
    Uid parent = kNoUid;
    bool pendingCreation = false;  // created, never validated yet
    int32_t syncOwnerPid = 0;      // process holding the open copy, if any
    uint32_t syncOwnerToken = 0;   // which driver instance in that process
    uint64_t syncOwnerStart = 0;   // that process's start stamp (0: not recorded)
    uint32_t stamp = 0;
};

struct SimController {
    std::string name;
    std::string manufacturer;
    int32_t interruptLevel = 0;
    int channelCount = 0;
};

struct AdapterSettings {
    uint32_t rebuildBlockSectors = kDefaultRebuildBlockSectors;
};

struct AdapterState {
    int version = kStateVersion;
    uint64_t generation = 0;
    Uid nextUid = 1;
    int32_t nextArrayNumber = 1;
    AdapterSettings settings;
    std::vector<SimController> controllers;
    std::vector<SimDevice> devices;
    std::vector<SimArray> arrays;

    // Lookups take constant time: a decode or a fill looks up every member
    // of thousands of arrays. They keep positions in a cache of their own
    // that any change of the lists may leave behind: a position found is
    // checked against the list, one that no longer holds the uid (or a
    // uid the cache does not know) is looked for in the lists and the
    // cache rebuilt, so a change made straight to the lists is always seen.
    // One thread at a time, the const lookups included (they fill it).
    SimDevice* FindDevice(Uid uid);
    const SimDevice* FindDevice(Uid uid) const;
    SimArray* FindArray(Uid uid);
    const SimArray* FindArray(Uid uid) const;
    const SimDevice* DeviceAt(const Location& location) const;
    SimDevice* DeviceAt(const Location& location);
    // The array `uid` is a member or the spare of, or kNoUid.
    Uid ParentOf(Uid uid) const;
    bool IsSpare(Uid uid) const;
    // Leaf disks below an array (or the disk itself), members first.
    std::vector<Uid> LeafDisks(Uid uid) const;
    Uid TakeUid() { return nextUid++; }
    // A new stamp for a device whose handle must change.
    void Restamp(uint32_t& stamp);

private:
    struct Position {
        bool array = false;  // in `arrays`, else in `devices`
        size_t at = 0;
    };
    // Where the uid is now, or null when neither list holds it.
    const Position* Locate(Uid uid) const;
    bool Holds(const Position& p, Uid uid) const;
    void Rebuild() const;
    mutable std::unordered_map<Uid, Position> positions_;
    mutable std::map<Location, size_t> locations_;
};

// Handle of a device or array: its uid mixed with its stamp.
DeviceId HandleOf(Uid uid, uint32_t stamp);
Uid UidOfHandle(DeviceId id);

DeviceKind KindOf(const SimDevice& device);
DeviceKind KindOf(const SimArray& array);

// A member (disk or array) that still holds its data and answers.
bool IsUsable(const AdapterState& state, Uid uid);

std::string LocationName(const Location& location);  // "1:2:1"
std::optional<Location> ParseLocation(const std::string& text);

}  // namespace arvenza::sim
