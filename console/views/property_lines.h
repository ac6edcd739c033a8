// The property texts of a tree node as the information panel shows them:
// a kind word, a title, then label/value pairs. Built from what a tree fill
// or a node refresh read, so painting never has to ask the driver.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "driver/device_description.h"
#include "common/running_tasks.h"
#include "driver/driver_binding.h"

namespace arvenza::console {

// Kind words of line 0; the panel picks its kind icon by exact match.
inline constexpr const char* kKindController = "Controller";
inline constexpr const char* kKindChannel = "channel";
inline constexpr const char* kKindDevice = "Device";
inline constexpr const char* kKindArray = "Array";

// The adapter reports its own controller texts; the console shows these.
inline constexpr const char* kControllerProductName = "Vantrel ATA RAID K740 Controller";
inline constexpr const char* kControllerManufacturer = "Vantrel, Inc.";
// Every channel of the adapter is an ATA/100 bus.
inline constexpr const char* kChannelBusType = "ATA/100";

class PropertyLines {
public:
    // Position of the first label; values follow their label.
    static constexpr std::size_t kFirstLabel = 2;

    void Add(std::string text) { texts_.push_back(std::move(text)); }
    void Clear() { texts_.clear(); }

    bool empty() const { return texts_.empty(); }
    std::size_t size() const { return texts_.size(); }
    const std::string& operator[](std::size_t i) const { return texts_[i]; }
    const std::vector<std::string>& texts() const { return texts_; }

    // Line 0 and line 1, empty when missing.
    std::string Kind() const { return texts_.empty() ? std::string() : texts_[0]; }
    std::string Title() const { return texts_.size() < 2 ? std::string() : texts_[1]; }

    // Label/value pairs; the last label may stand without a value.
    std::size_t PairCount() const {
        return texts_.size() <= kFirstLabel ? 0 : (texts_.size() - kFirstLabel + 1) / 2;
    }
    const std::string& Label(std::size_t pair) const { return texts_[kFirstLabel + 2 * pair]; }
    std::optional<std::string> Value(std::size_t pair) const {
        const std::size_t at = kFirstLabel + 2 * pair + 1;
        if (at >= texts_.size()) return std::nullopt;
        return texts_[at];
    }
    // The value of the first pair whose label is `label`, if any.
    std::optional<std::string> ValueOf(const std::string& label) const;
    bool HasLabel(const std::string& label) const;

    bool operator==(const PropertyLines&) const = default;

private:
    std::vector<std::string> texts_;
};

// The lines of a node that stands for an enumerated device or array
// (ListKind 1-4 and 9-12). Reads the device's status (and, for a member
// disk, its parent's and grandparent's) through the driver. The "Status"
// line of a mirror names the task that runs on it; `tasks` may be null: no
// task runs.
PropertyLines BuildPropertyLines(const Driver& driver, ListKind listKind, const DeviceEntry& entry,
                                 const RunningTasks* tasks = nullptr);
// The same with every status taken from a pass's cache (a tree fill).
PropertyLines BuildPropertyLines(StatusCache& statuses, ListKind listKind, const DeviceEntry& entry,
                                 const RunningTasks* tasks = nullptr);

// What a mirror's "Status" line says of the tasks on it, taken when the
// node is described (the lines themselves may be built later).
struct MirrorTaskState {
    int mirrorKind = 0;  // MirrorKind of the first mirror task, 0 for none
    bool verifying = false;
};
MirrorTaskState TaskStateOf(const RunningTasks* tasks, const DeviceEntry& entry);
PropertyLines BuildPropertyLines(StatusCache& statuses, ListKind listKind, const DeviceEntry& entry,
                                 MirrorTaskState tasks);

// The lines of a controller (ListKind 6) or channel (ListKind 8) node,
// from the controller's record. Any other kind gives "" / "Unknown".
PropertyLines BuildPropertyLines(ListKind listKind, const ControllerInfo& controller);

}  // namespace arvenza::console
