// One reading of the machine: the ATA topology, the md arrays built on its
// disks, and the driver records (handles, entries, statuses) made from
// them. Built whole from sysfs and /proc/mdstat and never changed after;
// the adapter replaces it after each change or rescan.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ata_topology.h"
#include "driver/driver_api.h"
#include "md_arrays.h"
#include "md_paths.h"

namespace arvenza::md {

// Handles: a disk's from its place, an array's from its md minor number,
// so a handle stays valid as long as the thing it names is there.
inline constexpr DeviceId kDiskIdBase = 0x00010000u;
inline constexpr DeviceId kArrayIdBase = 0x00100000u;
inline constexpr int kMaxControllers = 255;
// Sector counts in the records are 32-bit: larger sizes are shown capped
// and carry this flag (the bits above the console's own are the library's).
inline constexpr uint32_t kCapacityCap = 0xFFFFFFFFu;
inline constexpr uint32_t kDeviceFlagCapacityCapped = 1u << 8;
inline constexpr const char* kCappedModelMark = " [>2TiB]";

DeviceId DiskIdAt(int controller, int channel, int device);
DeviceId ArrayIdOf(int minor);

struct DiskNode {
    DeviceId id = DEVICE_ID_NONE;
    int controller = 0, channel = 0;
    AtaDisk disk;
    DeviceId parent = DEVICE_ID_NONE;  // the array it is a member or spare of
    bool spare = false;
    int32_t state = DeviceState_Normal;
};

struct ArrayNode {
    DeviceId id = DEVICE_ID_NONE;
    MdArray md;
    uint16_t type = 0;    // enum DeviceKind
    uint16_t layout = 0;  // enum ArrayLayout
    DeviceId parent = DEVICE_ID_NONE;
    std::string name;     // superblock name without a host part
    std::vector<DeviceId> members;  // members in slot order, then failed ones, then spares
    bool hasSpare = false;
    int32_t state = DeviceState_Normal;
    bool IsMirror() const { return type == DeviceKind_Raid1; }
};

// The superblock name of an array ("" when it has none), by block name.
using NameLookup = std::function<std::string(const std::string& blockName)>;

class Snapshot {
public:
    // `mdPresent` is false when the kernel has no md (no /proc/mdstat): the
    // disks are still read, no arrays.
    static Snapshot Read(const MdPaths& paths, const NameLookup& names);

    bool mdPresent() const { return mdPresent_; }
    const std::vector<AtaController>& controllers() const { return controllers_; }
    const std::map<DeviceId, DiskNode>& disks() const { return disks_; }
    const std::map<DeviceId, ArrayNode>& arrays() const { return arrays_; }

    // The entries below a parent (DEVICE_ID_TOP_LEVEL: top-level arrays, then
    // the disks in no array); nothing for an unknown parent.
    std::optional<std::vector<DeviceEntry>> Children(DeviceId parent) const;
    bool Status(DeviceId id, DeviceStatus* status) const;
    bool ControllerInfoOf(int index, ControllerInfo* info) const;

    const DiskNode* Disk(DeviceId id) const;
    const DiskNode* DiskAt(int controller, int channel, int device) const;
    const DiskNode* DiskByBlock(const std::string& blockName) const;
    const ArrayNode* Array(DeviceId id) const;
    const ArrayNode* ArrayByBlock(const std::string& blockName) const;
    // The top of the array tree a device belongs to (itself when top-level).
    DeviceId TopOf(DeviceId id) const;

private:
    void AddArrays(const MdPaths& paths, const NameLookup& names);
    void Settle(ArrayNode& array);

    bool mdPresent_ = false;
    std::vector<AtaController> controllers_;
    std::map<DeviceId, DiskNode> disks_;
    std::map<DeviceId, ArrayNode> arrays_;
};

// The array name without the "host:" mdadm puts before it, and nothing when
// the name is only the array's number (mdadm's name for an unnamed array).
std::string DisplayName(const std::string& superblockName, int minor);

}  // namespace arvenza::md
