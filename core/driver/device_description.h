// What a device looks like on screen: its label, the information list that
// belongs to it and its picture in the shared image list.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "driver/driver_binding.h"
#include "driver/status_cache.h"

namespace arvenza {

enum class ListKind : int32_t {
    None = -1,
    Disk = 1,
    SpareDisk = 2,
    Mirror = 3,
    Stripe = 4,
    Controller = 6,
    Channel = 8,
    ChannelDevice = 9,
    Jbod = 10,
    Tape = 11,
    CdRom = 12,
};

// Index into the shared 32 x 32 device image list, in the list's order.
enum class IconClass : int32_t {
    None = -1,
    Blank = 0,
    PhysicalDisk = 1,
    SpareDisk = 2,
    Raid1 = 3,
    Raid0 = 4,
    Bitmap5 = 5,
    Controller = 6,
    Bitmap7 = 7,
    AtaChannel = 8,
    PhysicalDisk2 = 9,
    Jbod = 10,
    Tape = 11,
    CdRom = 12,
    Raid1Critical = 13,
    Raid1SpareCritical = 14,
    JbodDisabled = 15,
    Raid0Disabled = 16,
    DiskDegraded = 17,
    DiskDisabled = 18,
    Blank19 = 19,
    Raid1Locked = 20,
    Raid1Disabled = 21,
    Raid1Spare = 22,
    Raid1SpareLocked = 23,
    Raid01 = 24,
    Raid01Critical = 25,
    Raid01Locked = 26,
    Raid01Disabled = 27,
    Raid0Locked = 28,
    JbodLocked = 29,
};
inline constexpr int kDeviceImageCount = 30;

// Top-level mirrors that need duplication, appended to while devices are
// described and emptied before each refill of the array tree.
class DuplicationList {
public:
    static DuplicationList& Process();
    void Append(DeviceId mirror);
    void Clear();
    bool Empty() const;
    std::vector<DeviceId> Items() const;

private:
    mutable std::mutex mutex_;
    std::vector<DeviceId> mirrors_;
};

struct DeviceDescription {
    std::string name;
    ListKind listKind = ListKind::None;
    IconClass iconClass = IconClass::None;
};

// Reads the status of `entry.id` and describes the device by the entry's
// kind. When the status cannot be read only listKind changes (to None).
// `statusCopy`, when given, receives the full status record.
void DescribeDevice(const Driver& driver, const DeviceEntry& entry, DeviceDescription& description,
                    DeviceStatus* statusCopy = nullptr,
                    DuplicationList& duplications = DuplicationList::Process());
// The same with the status taken from a pass's cache (read there once).
void DescribeDevice(StatusCache& statuses, const DeviceEntry& entry, DeviceDescription& description,
                    DeviceStatus* statusCopy = nullptr,
                    DuplicationList& duplications = DuplicationList::Process());

}  // namespace arvenza
