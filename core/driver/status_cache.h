// The status records of one pass over the devices, such as a fill of both
// device trees: each device's status is read from the driver once, however
// many parts of the pass ask for it (the node, its property lines, the
// "Member of" line of every member below an array). A cache lives only as
// long as its pass; the next pass reads afresh. One thread uses it.
#pragma once

#include <optional>
#include <unordered_map>

#include "driver/driver_binding.h"

namespace arvenza {

class StatusCache {
public:
    explicit StatusCache(const Driver& driver) : driver_(driver) {}
    StatusCache(const StatusCache&) = delete;
    StatusCache& operator=(const StatusCache&) = delete;

    const Driver& driver() const { return driver_; }
    // The device's status, read once; null when the driver could not read
    // it (that answer is kept as well). The record stays valid as long as
    // the cache.
    const DeviceStatus* Find(DeviceId id) {
        auto [it, added] = known_.try_emplace(id);
        if (added) {
            DeviceStatus status{};
            if (driver_->DiskArray_GetStatus(id, &status)) it->second = status;
        }
        return it->second ? &*it->second : nullptr;
    }
    // As the driver's call: true with the record copied, false when unreadable.
    bool Read(DeviceId id, DeviceStatus& status) {
        const DeviceStatus* known = Find(id);
        if (known) status = *known;
        return known != nullptr;
    }

private:
    const Driver& driver_;
    std::unordered_map<DeviceId, std::optional<DeviceStatus>> known_;
};

}  // namespace arvenza
