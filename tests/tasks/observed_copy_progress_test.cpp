// Another program's copy as the console shows it: the percentage from the
// stored position at once, the time remaining once the position has been
// seen moving for a second, and a fresh start for a new copy or mirror.
#include <gtest/gtest.h>

#include "tasks/observed_copy_progress.h"

namespace arvenza {
namespace {

constexpr DeviceId kMirror = 7;
constexpr DeviceId kOther = 8;

StoredCopy At(uint32_t position) { return StoredCopy{position, 100000, CopyOwnerRunning::Yes, false}; }

TEST(ObservedCopyProgress, EstimatesFromHowFastThePositionMoves) {
    struct Step {
        const char* what;
        DeviceId mirror;
        uint32_t position;
        uint32_t tickMs;
        uint32_t percent;
        const char* timeLabel;
    };
    const Step steps[] = {
        {"first reading", kMirror, 10000, 5000, 10, "Estimating time ..."},
        {"not yet a second", kMirror, 15000, 5900, 15, "Estimating time ..."},
        // 10000 sectors in 2 s: the 80000 left take 16 s.
        {"two seconds on", kMirror, 20000, 7000, 20, "Time remaining:  00:00:16"},
        {"a new copy started over", kMirror, 1000, 8000, 1, "Estimating time ..."},
        {"a second later, moved", kMirror, 2000, 9000, 2, "Time remaining:  00:01:38"},
        {"another mirror", kOther, 50000, 10000, 50, "Estimating time ..."},
        {"standing still", kOther, 50000, 12000, 50, "Estimating time ..."},
    };
    ObservedCopyProgress progress;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        const TaskProgressText text = progress.Update(step.mirror, At(step.position), step.tickMs);
        EXPECT_EQ(text.percent, step.percent);
        EXPECT_EQ(text.timeLabel, step.timeLabel);
        if (text.timeLabel == "Estimating time ...")
            EXPECT_FALSE(text.progressLabel);
        else
            EXPECT_EQ(text.progressLabel, std::to_string(step.percent) + "% Complete");
    }
}

}  // namespace
}  // namespace arvenza
