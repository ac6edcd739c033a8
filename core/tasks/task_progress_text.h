// The texts of the progress display shared by mirror tasks and
// verifications: the bar's percentage, the time label and the percentage
// label.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tasks/task_thread.h"

namespace arvenza {

struct TaskProgressText {
    uint32_t percent = 0;
    // "Estimating time ..." or "Time remaining:  hh:mm:ss".
    std::string timeLabel;
    // "%d%% Complete"; none while estimating (the label keeps its text).
    std::optional<std::string> progressLabel;
};

// Seconds still to go: the estimate less the elapsed time, 0 once the
// elapsed time has passed the estimate.
uint32_t RemainingSeconds(uint32_t estimatedTotalSeconds, uint32_t elapsedSeconds);

std::string TimeRemainingText(uint32_t remainingSeconds);

TaskProgressText DescribeProgress(const TaskThread& task);

}  // namespace arvenza
