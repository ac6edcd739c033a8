/*
 * Turns a task's progress figures into display texts: an estimate of 0 yields the estimating
 * label, otherwise the remaining seconds are computed and formatted.
 */
#include "tasks/task_progress_text.h"

#include "util/format.h"

namespace arvenza {

namespace {
constexpr uint32_t kSecondsPerHour = 3600;
constexpr uint32_t kSecondsPerMinute = 60;
}  // namespace

uint32_t RemainingSeconds(uint32_t estimatedTotalSeconds, uint32_t elapsedSeconds) {
    // The estimate lags one block; an unsigned difference would wrap to
    // centuries when the elapsed time overtakes it.
    return estimatedTotalSeconds > elapsedSeconds ? estimatedTotalSeconds - elapsedSeconds : 0;
}

std::string TimeRemainingText(uint32_t r) {
    // 3725 seconds give 1 hour, 125 / 60 = 2 minutes and 3725 % 60 = 5 seconds, shown as 01:02:05;
    // from 100 hours on the hour field grows wider.
    return Format("Time remaining:  %02u:%02u:%02u", r / kSecondsPerHour, (r % kSecondsPerHour) / kSecondsPerMinute,
                  r % kSecondsPerMinute);
}

TaskProgressText DescribeProgress(const TaskThread& task) {
    TaskProgressText text;
    text.percent = task.percentComplete();
    const uint32_t estimate = task.estimatedTotalSeconds();
    if (estimate == 0) {
        text.timeLabel = "Estimating time ...";
        return text;
    }
    text.timeLabel = TimeRemainingText(RemainingSeconds(estimate, task.elapsedSeconds()));
    text.progressLabel = Format("%d%% Complete", static_cast<int>(text.percent));
    return text;
}

}  // namespace arvenza
