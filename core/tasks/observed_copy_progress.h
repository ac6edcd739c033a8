// The progress display of a copy this program watches but does not run
// (another program's rebuild): the percentage from the stored position, and
// the time remaining from how fast that position has moved since the
// watching began. The same texts as an own task's.
//
// The owner reads the stored copy from its own timer and passes each reading
// with the time it was taken; one thread uses it.
#pragma once

#include <cstdint>
#include <optional>

#include "driver/driver_api.h"
#include "driver/stored_copy.h"
#include "tasks/task_progress_text.h"

namespace arvenza {

// How long the position must have been watched before an estimate is given.
inline constexpr uint32_t kObservedCopyWarmUpMs = 1000;

class ObservedCopyProgress {
public:
    // One reading of `mirror`'s copy at `tickMs`. A new mirror, or a position
    // that went back (a new copy), starts the watching afresh.
    TaskProgressText Update(DeviceId mirror, const StoredCopy& copy, uint32_t tickMs);
    // Nothing watched any more.
    void Reset() { first_.reset(); }

private:
    struct Reading {
        DeviceId mirror;
        uint32_t position;
        uint32_t tickMs;
    };
    std::optional<Reading> first_;
    uint32_t lastPosition_ = 0;
};

}  // namespace arvenza
