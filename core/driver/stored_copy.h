// What the driver keeps of a mirror copy in progress, whoever runs it: the
// mirror reads "Synchronizing", and the position reached is stored with the
// mirror. Lets a program that did not start the copy (the console watching
// another program's rebuild, `status`, the metrics) show it.
//
// Plain reads of the driver's state, on any thread that may call the driver.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "driver/driver_binding.h"

namespace arvenza {

// Whether the program that opened a copy still runs. Unknown: the driver
// cannot tell (it lacks DiskArray_QueryCopyOwner).
enum class CopyOwnerRunning { Unknown, Yes, No };

struct StoredCopy {
    uint32_t position = 0;      // first sector not yet copied, as last stored
    uint32_t totalSectors = 0;  // the mirror's capacity
    CopyOwnerRunning ownerRunning = CopyOwnerRunning::Unknown;
    // True when the copy is this process's own (only known with an owner query).
    bool ownedHere = false;

    // 0..100, rounded down so an unfinished copy never reads 100.
    uint32_t Percent() const;
};

// The copy in progress on `mirror`, or none when the mirror is not being
// copied (any state but Synchronizing) or its status cannot be read.
std::optional<StoredCopy> ReadStoredCopy(const Driver& driver, DeviceId mirror);

inline constexpr const char* kCopiedByAnotherProgramFormat =
    "Array '%s' is being rebuilt by another program (%u%% copied); try again when its copy has ended.";

// Why `array` must not be deleted, verified or copied now: another running
// program copies it or a mirror inside it. None when no other program does
// (or the driver cannot tell who copies).
std::optional<std::string> CopiedByAnotherProgram(const Driver& driver, DeviceId array);

}  // namespace arvenza
