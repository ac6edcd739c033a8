#include "monitor/failed_member_marker.h"

#include <array>
#include <cstdint>

#include "driver/device_enumerator.h"

namespace arvenza {

namespace {

bool IsSingleDevice(uint16_t type) {
    return type == DeviceKind_HardDisk || type == DeviceKind_Tape || type == DeviceKind_CdRom;
}

bool MarkDisk(const Driver& driver, const DeviceStatus& disk) {
    if (disk.state != DeviceState_Normal) return true;  // skipped, not a failure
    std::array<uint8_t, SECTOR_SIZE> sector{};
    const auto c = static_cast<int32_t>(disk.controller);
    const auto ch = static_cast<int32_t>(disk.channel);
    const auto d = static_cast<int32_t>(disk.device);
    if (!driver->DiskArray_ReadPhysicalDiskSectors(c, ch, d, CONFIG_SECTOR, 1, sector.data())) return false;
    // memberFlags: 16 bits little-endian.
    sector[CONFIG_MEMBER_FLAGS_OFFSET] |= static_cast<uint8_t>(CONFIG_MEMBER_FLAG_MARKED & 0xFFu);
    return driver->DiskArray_WritePhysicalDiskSectors(c, ch, d, CONFIG_SECTOR, 1, sector.data()) != 0;
}

bool MarkDevice(const Driver& driver, DeviceId id, const DeviceStatus& status) {
    if (status.type == DeviceKind_HardDisk) return MarkDisk(driver, status);
    if (IsSingleDevice(status.type)) return true;
    for (DeviceEnumerator member(driver, id); member.IsValid(); member.Next()) {
        const DeviceId memberId = member.Current()->id;
        DeviceStatus memberStatus{};
        if (!driver->DiskArray_GetStatus(memberId, &memberStatus)) return false;
        if (!MarkDevice(driver, memberId, memberStatus)) return false;
    }
    return true;
}

}  // namespace

MarkOutcome MarkFailedMembers(const Driver& driver, DeviceId device) {
    if (device == DEVICE_ID_NONE) return MarkOutcome::NothingToDo;
    DeviceId id = device;
    DeviceStatus status{};
    if (!driver->DiskArray_GetStatus(id, &status)) return MarkOutcome::WalkFailed;
    // The parent chain is at most a few levels deep; the bound only guards
    // against a driver that reports a cycle.
    constexpr int kMaxDepth = 16;
    for (int depth = 0; status.parent != DEVICE_ID_NONE; ++depth) {
        if (depth == kMaxDepth) return MarkOutcome::WalkFailed;
        id = status.parent;
        if (!driver->DiskArray_GetStatus(id, &status)) return MarkOutcome::WalkFailed;
    }
    // A disk in no array has no members to mark; its sector stays untouched.
    if (IsSingleDevice(status.type)) return MarkOutcome::NothingToDo;
    return MarkDevice(driver, id, status) ? MarkOutcome::Marked : MarkOutcome::MarkFailed;
}

}  // namespace arvenza
