// The status records of one pass over the devices, such as a fill of both
// device trees: each device's status is read from the driver once, however
// many parts of the pass ask for it (the node, its property lines, the
// "Member of" line of every member below an array). A cache lives only as
// long as its pass; the next pass reads afresh. One thread uses it.
//
// A pass over thousands of devices asks the cache several times per device,
// so the records sit in blocks that never move and the index is one flat
// open-addressed table: no allocation per device, no pointer chase per ask.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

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
    const DeviceStatus* Find(DeviceId id);
    // As the driver's call: true with the record copied, false when unreadable.
    bool Read(DeviceId id, DeviceStatus& status) {
        const DeviceStatus* known = Find(id);
        if (known) status = *known;
        return known != nullptr;
    }

private:
    struct Record {
        DeviceId id;
        bool readable;
        DeviceStatus status;
    };
    static constexpr size_t kBlockRecords = 256;
    static constexpr size_t kFirstTableSize = 1024;  // a power of two

    Record& NewRecord();
    void Grow();
    size_t Slot(DeviceId id) const;

    const Driver& driver_;
    std::vector<std::unique_ptr<Record[]>> blocks_;
    size_t records_ = 0;
    // Open addressing, linear probing; null: free slot. Kept at most half full.
    std::vector<Record*> table_;
};

}  // namespace arvenza
