/*
 * Reports how far a mirror copy has come and whether its owner still runs, from state the driver
 * keeps. ReadStoredCopy joins status, position and owner for one mirror; CopiedByAnotherProgram
 * applies it to an array and the mirrors inside it, and words a message for the first one that
 * another running program is copying.
 */
#include "driver/stored_copy.h"

#include <algorithm>
#include <vector>

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "util/format.h"

namespace arvenza {

namespace {
constexpr uint64_t kPercent = 100;

CopyOwnerRunning OwnerOf(const Driver& driver, DeviceId mirror, bool& ownedHere) {
    ownedHere = false;
    if (!driver->DiskArray_QueryCopyOwner) return CopyOwnerRunning::Unknown;
    switch (driver->DiskArray_QueryCopyOwner(mirror)) {
        case CopyOwner_ThisProcess: ownedHere = true; return CopyOwnerRunning::Yes;
        case CopyOwner_OtherProcess: return CopyOwnerRunning::Yes;
        case CopyOwner_None: return CopyOwnerRunning::No;
        default: return CopyOwnerRunning::Unknown;
    }
}
}  // namespace

uint32_t StoredCopy::Percent() const {
    if (totalSectors == 0) return 0;
    const uint64_t done = std::min(position, totalSectors);
    // The product is 64-bit, as 32 bits would overflow past 42,949,672 sectors. Division rounds
    // down: 1999 of 2000 gives 99.
    return static_cast<uint32_t>(done * kPercent / totalSectors);
}

std::optional<StoredCopy> ReadStoredCopy(const Driver& driver, DeviceId mirror) {
    DeviceStatus status{};
    if (!driver->DiskArray_GetStatus(mirror, &status)) return std::nullopt;
    if (status.type != DeviceKind_Raid1 || status.state != DeviceState_Synchronizing) return std::nullopt;
    StoredCopy copy;
    copy.totalSectors = status.capacity;
    // Clamped, so a stored position beyond the capacity reads as the end of the mirror.
    copy.position = std::min(driver->DiskArray_GetRebuiltSectorEx(mirror), status.capacity);
    copy.ownerRunning = OwnerOf(driver, mirror, copy.ownedHere);
    return copy;
}

std::optional<std::string> CopiedByAnotherProgram(const Driver& driver, DeviceId array) {
    DeviceStatus status{};
    if (!driver->DiskArray_GetStatus(array, &status)) return std::nullopt;
    // The array itself goes first, which covers a plain mirror; for other kinds ReadStoredCopy
    // returns none.
    std::vector<DeviceId> mirrors{array};
    // A stripe of mirrors is copied through its mirrors.
    for (DeviceEnumerator members(driver, array); members.IsValid(); members.Next())
        if (members.Current()->kind == DeviceKind_Raid1) mirrors.push_back(members.Current()->id);
    for (DeviceId mirror : mirrors) {
        const std::optional<StoredCopy> copy = ReadStoredCopy(driver, mirror);
        // An Unknown owner does not block the caller. The message names the outer array, but the
        // percentage is that of the one mirror found.
        if (copy && copy->ownerRunning == CopyOwnerRunning::Yes && !copy->ownedHere)
            return Format(kCopiedByAnotherProgramFormat, ArrayDisplayName(status).c_str(), copy->Percent());
    }
    return std::nullopt;
}

}  // namespace arvenza
