/*
 * Moves, clears and compares blocks of sectors on a mirror's two member disks through the driver's
 * physical reads and writes. ReadMemberAddresses supplies the two addresses, and the block
 * functions then take them together with buffers the caller keeps between calls. A failed copy, or
 * a CompareSectors call that does not find the halves equal, tries to write the block's first
 * sector into both members' configuration sector. Zeroing, plain comparison and the search for an
 * unreadable sector leave that record alone.
 */
#include "tasks/mirror_sectors.h"

#include <cstring>
#include <new>

#include "driver/device_enumerator.h"

namespace arvenza {

namespace {

int32_t Signed(uint32_t value) { return static_cast<int32_t>(value); }

bool ReadSectors(const Driver& driver, const DiskAddress& disk, uint32_t first, uint32_t count, void* buffer) {
    return driver->DiskArray_ReadPhysicalDiskSectors(Signed(disk.controller), Signed(disk.channel),
                                                     Signed(disk.device), first, count, buffer) != 0;
}

bool WriteSectors(const Driver& driver, const DiskAddress& disk, uint32_t first, uint32_t count, const void* buffer) {
    return driver->DiskArray_WritePhysicalDiskSectors(Signed(disk.controller), Signed(disk.channel),
                                                      Signed(disk.device), first, count, buffer) != 0;
}

// Sizes a block buffer; false when the memory cannot be had.
bool Reserve(std::vector<uint8_t>& buffer, uint32_t count) {
    try {
        // Widening the count first keeps the product from wrapping at 32 bits where size_t is
        // wider. A shorter last block reuses the memory already held.
        buffer.resize(size_t{count} * SECTOR_SIZE);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

// The whole sector is read first because only four of its bytes change and the rest must go back
// as they were. A value of 0x12345 is stored as 45 23 01 00.
bool WriteRebuildPositionOn(const Driver& driver, const DiskAddress& disk, uint32_t value) {
    uint8_t sector[SECTOR_SIZE];
    if (!ReadSectors(driver, disk, CONFIG_SECTOR, 1, sector)) return false;
    // Little-endian, whatever the host.
    for (int i = 0; i < 4; ++i) sector[CONFIG_REBUILD_POSITION_OFFSET + i] = static_cast<uint8_t>(value >> (8 * i));
    return WriteSectors(driver, disk, CONFIG_SECTOR, 1, sector);
}

}  // namespace

DiskAddress AddressOf(const DeviceStatus& status) {
    return DiskAddress{status.controller, status.channel, status.device, status.locationExtra};
}

// On false, first may already hold the new address while second is unchanged, so the pair is
// usable only after true.
bool ReadMemberAddresses(const Driver& driver, DeviceId array, DiskAddress& first, DiskAddress& second) {
    DeviceEnumerator members(driver, array);
    DeviceStatus status{};
    if (!members.IsValid() || !driver->DiskArray_GetStatus(members.Current()->id, &status)) return false;
    first = AddressOf(status);
    members.Next();
    if (!members.IsValid() || !driver->DiskArray_GetStatus(members.Current()->id, &status)) return false;
    second = AddressOf(status);
    return true;
}

// When B fails, A already holds the new value, so false can leave the two members with different
// positions.
bool WriteRebuildPosition(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t value) {
    return WriteRebuildPositionOn(driver, a, value) && WriteRebuildPositionOn(driver, b, value);
}

bool CopySectors(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t first, uint32_t count,
                 SectorBuffers& buffers) {
    const bool copied = Reserve(buffers.primary, count) && ReadSectors(driver, a, first, count, buffers.primary.data()) &&
                        WriteSectors(driver, b, first, count, buffers.primary.data());
    // This also runs when the buffer could not be had. Its own result is dropped, so false does
    // not promise that the position was stored.
    if (!copied) WriteRebuildPosition(driver, a, b, first);
    return copied;
}

bool ZeroSectors(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t first, uint32_t count,
                 SectorBuffers& buffers) {
    if (!Reserve(buffers.secondary, count)) return false;
    // Resizing keeps old bytes, so data from an earlier block would otherwise be written.
    std::memset(buffers.secondary.data(), 0, buffers.secondary.size());
    return WriteSectors(driver, a, first, count, buffers.secondary.data()) &&
           WriteSectors(driver, b, first, count, buffers.secondary.data());
}

SectorComparison CompareMemberSectors(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t first,
                                      uint32_t count, SectorBuffers& buffers) {
    const bool read = Reserve(buffers.primary, count) && Reserve(buffers.secondary, count) &&
                      ReadSectors(driver, a, first, count, buffers.primary.data()) &&
                      ReadSectors(driver, b, first, count, buffers.secondary.data());
    if (!read) return SectorComparison::Unreadable;
    return std::memcmp(buffers.primary.data(), buffers.secondary.data(), size_t{count} * SECTOR_SIZE) == 0
               ? SectorComparison::Equal
               : SectorComparison::Differ;
}

bool CompareSectors(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t first, uint32_t count,
                    SectorBuffers& buffers) {
    const bool equal = CompareMemberSectors(driver, a, b, first, count, buffers) == SectorComparison::Equal;
    if (!equal) WriteRebuildPosition(driver, a, b, first);
    return equal;
}

std::optional<uint32_t> FirstUnreadableSector(const Driver& driver, const DiskAddress& disk, uint32_t first,
                                              uint32_t count) {
    uint8_t sector[SECTOR_SIZE];
    // With first 100 and count 4, a failure at sector 102 returns 102 and leaves 103 untried.
    for (uint32_t i = 0; i < count; ++i)
        if (!ReadSectors(driver, disk, first + i, 1, sector)) return first + i;
    return std::nullopt;
}

}  // namespace arvenza
