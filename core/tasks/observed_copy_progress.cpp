/*
 * Turns successive readings of a copy's position into a percentage and a time-remaining text,
 * scaling the sectors left by the time taken for the sectors moved since the first reading.
 */
#include "tasks/observed_copy_progress.h"

#include "tasks/mul_div.h"
#include "util/format.h"

namespace arvenza {

TaskProgressText ObservedCopyProgress::Update(DeviceId mirror, const StoredCopy& copy, uint32_t tickMs) {
    if (!first_ || first_->mirror != mirror || copy.position < lastPosition_)
        first_ = Reading{mirror, copy.position, tickMs};
    lastPosition_ = copy.position;

    TaskProgressText text;
    text.percent = copy.Percent();
    const uint32_t watchedMs = tickMs - first_->tickMs;
    const uint32_t moved = copy.position - first_->position;
    if (watchedMs < kObservedCopyWarmUpMs || moved == 0) {
        text.timeLabel = "Estimating time ...";
        return text;
    }
    // A position past the total counts as nothing left. With 20000 sectors left and 4000 moved in
    // 2000 ms, the estimate is 10000 ms.
    const uint32_t left = copy.totalSectors > copy.position ? copy.totalSectors - copy.position : 0;
    const uint32_t remainingMs = MulDiv(left, watchedMs, moved);
    text.timeLabel = TimeRemainingText(remainingMs / kMillisecondsPerSecond);
    text.progressLabel = Format("%d%% Complete", static_cast<int>(text.percent));
    return text;
}

}  // namespace arvenza
