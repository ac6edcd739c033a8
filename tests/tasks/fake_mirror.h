// A mirror on the fake driver for the call-sequence tests: a top-level
// RAID 1 "Data" (or a mirror inside a RAID 1/0) with two member disks at
// Controller 1, Channel 1/2, Device 1, and optionally a spare.
#pragma once

#include <string>
#include <vector>

#include "fake_driver.h"
#include "task_test_support.h"

namespace arvenza::testing {

struct FakeMirror {
    explicit FakeMirror(uint32_t capacity, bool insideStripe = false, bool withSpare = false) {
        if (insideStripe) {
            stripe = fake.Add(ArrayStatus(DeviceKind_Raid0, ArrayLayout_Raid01Alt7, "Outer", capacity * 2));
            mirror = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "", capacity), stripe);
        } else {
            mirror = fake.Add(ArrayStatus(DeviceKind_Raid1, ArrayLayout_PlainMirror, "Data", capacity));
        }
        first = fake.Add(DiskStatus("Disk A", capacity, DeviceState_Normal, 0, 0, 0), mirror);
        second = fake.Add(DiskStatus("Disk B", capacity, DeviceState_Normal, 0, 1, 0), mirror);
        if (withSpare) spare = fake.Add(DiskStatus("Disk S", capacity, DeviceState_Normal, 0, 1, 1), mirror, true);
    }

    // Gives both members sector images filled with `a` and `b`.
    void GiveImages(uint32_t capacity, uint8_t a, uint8_t b) {
        fake.disks[{0, 0, 0}] = std::vector<uint8_t>(size_t{capacity} * SECTOR_SIZE, a);
        fake.disks[{0, 1, 0}] = std::vector<uint8_t>(size_t{capacity} * SECTOR_SIZE, b);
    }
    std::vector<uint8_t>& image(int channel) { return fake.disks[{0, channel, 0}]; }

    // The calls other than reads and writes of sectors.
    std::vector<std::string> DriverCalls() const {
        std::vector<std::string> out;
        for (const auto& c : fake.calls)
            if (c.rfind("Read(", 0) != 0 && c.rfind("Write(", 0) != 0) out.push_back(c);
        return out;
    }
    std::vector<std::string> SectorCalls() const {
        std::vector<std::string> out;
        for (const auto& c : fake.calls)
            if (c.rfind("Read(", 0) == 0 || c.rfind("Write(", 0) == 0) out.push_back(c);
        return out;
    }

    FakeDriver fake;
    DeviceId stripe = DEVICE_ID_NONE;
    DeviceId mirror = DEVICE_ID_NONE;
    DeviceId first = DEVICE_ID_NONE;
    DeviceId second = DEVICE_ID_NONE;
    DeviceId spare = DEVICE_ID_NONE;
    RecordingLog log;
    ManualTickClock clock;
};

inline uint32_t RebuildPositionIn(const std::vector<uint8_t>& image) {
    const size_t at = size_t{CONFIG_SECTOR} * SECTOR_SIZE + CONFIG_REBUILD_POSITION_OFFSET;
    return uint32_t(image[at]) | uint32_t(image[at + 1]) << 8 | uint32_t(image[at + 2]) << 16 |
           uint32_t(image[at + 3]) << 24;
}

}  // namespace arvenza::testing
