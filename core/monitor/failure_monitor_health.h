// The health of every top-level array, for scripts and fleet monitoring:
// `arvenzactl status` prints it (text or JSON), `arvenzactl metrics` and
// `arvenzactl monitor --metrics FILE` write it in the Prometheus text
// exposition format for node_exporter's textfile collector.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver_binding.h"

namespace arvenza {

struct MemberHealth {
    std::string location;  // "1:2:1", 1-based as shown
    int32_t state = DeviceState_Disabled;
    bool spare = false;
    bool readable = true;
};

struct TaskHealth {
    std::string kind;        // "rebuilding", "duplicating", "initializing", "verifying"
    double progress = 0;     // 0..1
};

struct ArrayHealth {
    DeviceId id = DEVICE_ID_NONE;
    std::string name;        // display name
    std::string type;        // "RAID 1", "RAID 0/1", ...
    int32_t state = DeviceState_Disabled;
    bool readable = true;    // false: the status could not be read (counted as Disabled)
    uint32_t capacity = 0;   // sectors
    std::vector<MemberHealth> members;  // disks at any depth, in enumeration order
    std::optional<TaskHealth> task;
};

// Running tasks of this process, by mirror.
using RunningTaskHealth = std::map<DeviceId, TaskHealth>;

// Reads every top-level array (disks in no array are left out).
std::vector<ArrayHealth> ReadArrayHealth(const Driver& driver, const RunningTaskHealth& tasks = {});

// Critical, Disabled or unreadable.
bool IsUnhealthy(const ArrayHealth& array);
bool AnyUnhealthy(const std::vector<ArrayHealth>& arrays);

// The state's word as the trees show it ("Normal", "Critical", ...).
std::string StateWord(int32_t state);

std::string HealthText(const std::vector<ArrayHealth>& arrays);
std::string HealthJson(const std::vector<ArrayHealth>& arrays);
std::string PrometheusText(const std::vector<ArrayHealth>& arrays);

// Writes `text` to a temporary file beside `path` and renames it over
// `path`, so a reader sees the old or the new file, never a part.
bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error);

}  // namespace arvenza
