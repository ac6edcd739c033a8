// Reminders of arrays that stay degraded: every kDegradedReminderInterval
// after the monitor's start, each top-level array that is still not
// healthy gets a critical entry (mailed when mail is on) saying why, and
// "no spare" when no spare disk can take its rebuild. What is degraded at
// the start itself is said by the take-up of tasks/redundancy_at_start.h.
// Only the monitor that owns the adapter's alerting reminds: the owner
// asks `ownsAlerting` when a reminder is due.
//
// Threads: the owner's loop calls Start and Poll; the clock is read there.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "driver/driver_binding.h"
#include "monitor/failure_monitor_health.h"
#include "monitor/log_sink.h"

namespace arvenza {

inline constexpr std::chrono::hours kDegradedReminderInterval{24};

inline constexpr const char* kStillDegradedFormat = "Array '%s' still degraded: %s%s (reminder every %d hours)";
inline constexpr const char* kNoSpareSuffix = "; no spare";

// One array the reminder names, with what its entry and mail say.
struct DegradedArray {
    std::string text;  // the entry
    AlertFacts facts;
};

// The degraded top-level arrays in `arrays` (not healthy by IsHealthy),
// worded as kStillDegradedFormat.
std::vector<DegradedArray> DescribeDegraded(const std::vector<ArrayHealth>& arrays);

class DegradedReminder {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    DegradedReminder(const Driver& driver, LogSink& log, std::function<bool()> ownsAlerting,
                     Clock clock = [] { return std::chrono::steady_clock::now(); });

    // At the monitor's start: the first reminder is due one interval later.
    void Start();
    // Reminds when the interval has passed (asking for the alerting then).
    void Poll();

    // Each degraded array the last reminder named; the event program gets
    // each as it is said.
    const std::vector<DegradedArray>& lastSaid() const { return lastSaid_; }
    using Said = std::function<void(const DegradedArray& array)>;
    void SetSaidHandler(Said said) { said_ = std::move(said); }

private:
    void Say();

    const Driver& driver_;
    LogSink& log_;
    std::function<bool()> ownsAlerting_;
    Clock clock_;
    std::chrono::steady_clock::time_point next_{};
    bool started_ = false;
    std::vector<DegradedArray> lastSaid_;
    Said said_;
};

inline constexpr const char* kEventStillDegraded = "still-degraded";

}  // namespace arvenza
