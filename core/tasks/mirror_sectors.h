// The sector work of a mirror that is itself a member of another array:
// the driver cannot copy such a mirror, so the task moves the data between
// its two member disks with physical reads and writes and keeps its
// progress in the members' configuration sector.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "driver/driver_binding.h"

namespace arvenza {

// The first 16 bytes of a member's status; the sector calls pass the three
// location numbers.
struct DiskAddress {
    uint32_t controller = 0;
    uint32_t channel = 0;
    uint32_t device = 0;
    uint32_t locationExtra = 0;
};

DiskAddress AddressOf(const DeviceStatus& status);

// A and B: the addresses of the first and second member of `array`.
// False when a member is missing or its status cannot be read; the member
// search is closed on every path.
bool ReadMemberAddresses(const Driver& driver, DeviceId array, DiskAddress& first, DiskAddress& second);

// The reusable block buffers of one task (one block each).
struct SectorBuffers {
    std::vector<uint8_t> primary;
    std::vector<uint8_t> secondary;
};

// Sets rebuildPosition in sector 9 of A, then of B. Stops at the first
// failing read or write and returns false.
bool WriteRebuildPosition(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t value);

// Reads `count` sectors from `first` on A and writes them at `first` on B.
// On failure records `first` as the rebuild position and returns false.
bool CopySectors(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t first, uint32_t count,
                 SectorBuffers& buffers);

// Writes `count` zero sectors at `first` on A, then on B.
bool ZeroSectors(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t first, uint32_t count,
                 SectorBuffers& buffers);

enum class SectorComparison { Equal, Differ, Unreadable };
// Reads `count` sectors from `first` on A and on B and compares them byte
// for byte; records nothing. Unreadable also stands for a buffer that
// cannot be had.
SectorComparison CompareMemberSectors(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t first,
                                      uint32_t count, SectorBuffers& buffers);

// True when both reads succeed and the halves are equal byte for byte;
// otherwise records `first` as the rebuild position and returns false.
bool CompareSectors(const Driver& driver, const DiskAddress& a, const DiskAddress& b, uint32_t first, uint32_t count,
                    SectorBuffers& buffers);

// The first of `count` sectors from `first` that `disk` cannot read, read
// one at a time (after a block failed, to say where); none when all read.
std::optional<uint32_t> FirstUnreadableSector(const Driver& driver, const DiskAddress& disk, uint32_t first,
                                              uint32_t count);

}  // namespace arvenza
