// Which commands can be chosen: a pure function of the adapter's top level,
// the selected node of the array tree and the tasks that run on it. The
// record is recomputed after each refill of the array tree, each RefreshNode
// and each change of its selection; the commands read the last picture.
#pragma once

#include <cstdint>
#include <optional>

#include "common/running_tasks.h"
#include "driver/driver_binding.h"

namespace arvenza::console {

struct CommandAvailability {
    int32_t freeDisks = 0;      // top-level hard disks, not spare, Normal
    int32_t bootableDisks = 0;  // top-level hard disks with the Bootable flag, any state
    int32_t plainMirrors = 0;   // top-level RAID 1 with layout 1
    int32_t otherMirrors = 0;   // top-level RAID 1 with another layout (RAID 0/1, named mirrors)
    int32_t selectedType = -1;  // status type of the selected node; -1: no node with an entry
    int32_t selectedLayout = 0;
    DeviceId selectedId = DEVICE_ID_NONE;
    int32_t taskKinds = 0;  // MirrorKind of the task on the selected array, else 0
    bool verifying = false;

    bool createRaid0 = false;
    bool createRaid1 = false;
    bool createJbod = false;
    bool createRaid01 = false;
    bool createRaid10 = false;
    bool deleteArray = false;  // rule D
    bool editSpare = false;    // rule S
    bool duplicate = false;    // rule C (also synchronize)
    bool initialize = false;   // rule I
    bool verify = false;       // rule V
    bool abortTask = false;
    bool abortVerify = false;
    bool rename = false;   // rule R
    bool addDisk = false;  // rule A
    bool rescan = false;
    bool transferMode = false;  // a hard disk is selected

    bool operator==(const CommandAvailability&) const = default;
};

CommandAvailability ComputeCommandAvailability(const Driver& driver, const std::optional<DeviceEntry>& selected,
                                               const RunningTasks& tasks);

// The flag of a command of the availability table; commands the table does
// not govern (help, about, event log, ...) are always available: nullopt.
std::optional<bool> AvailabilityOf(const CommandAvailability& availability, int commandId);

// The error a create command shows instead of its dialog, or nothing when
// the dialog may open ("You must have at least two non-bootable disks ...").
std::optional<const char*> CreatePreconditionError(const CommandAvailability& availability, int commandId);

// Item texts that follow the selection.
const char* DuplicateItemText(const CommandAvailability& availability);  // "&Build" / "D&uplicate"
const char* AbortItemText(const CommandAvailability& availability);      // "Abort &Initializing", ...

}  // namespace arvenza::console
