// The health of the adapter, for scripts and fleet monitoring:
// `arvenzactl status` prints it (text or JSON), `arvenzactl metrics` and
// `arvenzactl monitor --metrics FILE / --listen ADDR:PORT` give it in the
// Prometheus text exposition format (health_metrics.h).
//
// One rule decides whether an array is healthy (IsHealthy); every front end
// that reports health asks it. Plain data and free functions: the caller
// owns the driver and calls from the thread that uses it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver_binding.h"
#include "driver/stored_copy.h"

namespace arvenza {

struct MemberHealth {
    std::string location;  // "1:2:1", 1-based as shown
    std::string serial;    // empty when the driver gives none
    int32_t state = DeviceState_Disabled;
    bool spare = false;
    bool readable = true;
};

// An array below a top-level one (the mirrors of a RAID 1/0, the stripes
// of a RAID 0/1), or the top-level array itself in `mirrors`.
struct InnerArrayHealth {
    int32_t number = 0;  // the driver's array number
    int32_t kind = 0;    // enum DeviceKind
    int32_t state = DeviceState_Disabled;
    bool readable = true;
    int spares = 0;      // spare disks directly below it
    // The copy in progress on a Synchronizing mirror, whichever program
    // runs it, from the driver's stored state and position.
    std::optional<StoredCopy> copy;
};

// The task kind of a verification: the one task that leaves a mirror whole.
inline constexpr const char* kVerifyingTaskKind = "verifying";

struct TaskHealth {
    std::string kind;        // "rebuilding", "duplicating", "initializing", "verifying"
    double progress = 0;     // 0..1
};

struct ArrayHealth {
    DeviceId id = DEVICE_ID_NONE;  // handle: changes with a rescan
    int32_t number = 0;            // the driver's array number: kept across renames
    std::string name;        // display name
    std::string type;        // "RAID 1", "RAID 0/1", ...
    int32_t state = DeviceState_Disabled;
    bool readable = true;    // false: the status could not be read (counted as Disabled)
    uint32_t capacity = 0;   // sectors
    std::vector<MemberHealth> members;     // disks at any depth, in enumeration order
    std::vector<InnerArrayHealth> inner;   // arrays at any depth below this one
    std::vector<InnerArrayHealth> mirrors; // this array and those below it that are mirrors
    std::optional<TaskHealth> task;
    // A stripe an interrupted RAID 0/1 creation left (creation_leftover.h):
    // no array anyone asked for, and `check` offers it for deletion.
    bool creationLeftover = false;
};

// Every disk the controllers report, in an array or not, failed or not.
struct DiskHealth {
    std::string location;  // "1:2:1"
    std::string model;
    std::string serial;  // empty when the driver gives none
    int32_t state = DeviceState_Disabled;
    uint32_t capacity = 0;  // sectors
};

struct AdapterHealth {
    // False: the driver reports no controller (adapter missing, damaged or
    // unreadable); the lists are then empty and mean nothing.
    bool available = false;
    std::vector<ArrayHealth> arrays;  // top-level arrays
    std::vector<DiskHealth> disks;
};

inline constexpr const char* kCreationLeftoverReason = "left by an unfinished RAID 0/1 creation";

// Running tasks of this process, by mirror.
using RunningTaskHealth = std::map<DeviceId, TaskHealth>;

// What the front ends say when the adapter cannot be read.
inline constexpr const char* kAdapterUnavailableText =
    "the driver or adapter is unavailable: There is no Controller detected!";

// True when the driver reports at least one controller.
bool AdapterReadable(const Driver& driver);

// Reads every top-level array and every disk of every controller.
AdapterHealth ReadAdapterHealth(const Driver& driver, const RunningTaskHealth& tasks = {});
// Only the top-level arrays (disks in no array are left out).
std::vector<ArrayHealth> ReadArrayHealth(const Driver& driver, const RunningTaskHealth& tasks = {});

// Healthy means redundant and whole: the array, every array and every disk
// below it read Normal, no copy (rebuild, duplication, initialization)
// runs on it, and it is not what an interrupted creation left. A
// verification leaves a Normal mirror healthy.
bool IsHealthy(const ArrayHealth& array);
// Why IsHealthy is false ("NeedsRebuild", "disk 1:1:1 is Disabled",
// kCreationLeftoverReason, ...);
// empty when healthy.
std::string UnhealthyReason(const ArrayHealth& array);
bool AnyUnhealthy(const std::vector<ArrayHealth>& arrays);

// A stored copy's position as a part of the whole, 0..1.
double CopyProgress(const StoredCopy& copy);

// The state's word as the driver names it ("Normal", "Critical",
// "NeedsRebuild", ...): the `state` of the JSON documents.
std::string StateWord(int32_t state);
// The state for people to read: the trees' word, and the driver's where the
// two differ (the trees call a mirror that needs a rebuild "Critical"):
// "Critical (NeedsRebuild)".
std::string StateForPeople(int32_t state);

std::string HealthText(const std::vector<ArrayHealth>& arrays);
std::string HealthJson(const AdapterHealth& health);

// The mode of a file other users read (the metrics textfile, read by
// node_exporter's user): rw-r--r--, whatever the umask.
inline constexpr unsigned kPublishedFileMode = 0644;

// Writes `text` to a temporary file beside `path` with kPublishedFileMode
// and renames it over `path`, so a reader sees the old or the new file,
// never a part.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);

}  // namespace arvenza
