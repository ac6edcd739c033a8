// The adapter's health in the Prometheus text exposition format, for
// node_exporter's textfile collector (`monitor --metrics`, `metrics`) and
// the monitor's own /metrics endpoint (`monitor --listen`).
//
// Series carry the array's name for people and its number (`id`) for
// rules and dashboards, so a rename keeps the id; disks are named by their
// location. Plain functions over data the caller read.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "monitor/failure_monitor_health.h"

namespace arvenza {

// The kinds of event a failure monitor counts, with their label values.
enum class MonitorEventKind { DiskFailed, DiskPlugged, DiskUnplugged, Count };
inline constexpr std::array<const char*, static_cast<size_t>(MonitorEventKind::Count)> kMonitorEventLabels = {
    "disk_failed", "disk_plugged", "disk_unplugged"};

// A running monitor's event counters (only its loop thread counts).
class MonitorEventCounts {
public:
    // Counts a failure record by its event code; other codes are ignored.
    void Count(int32_t eventCode);
    uint64_t Of(MonitorEventKind kind) const { return counts_[static_cast<size_t>(kind)]; }

private:
    std::array<uint64_t, static_cast<size_t>(MonitorEventKind::Count)> counts_{};
};

struct MetricsContext {
    // Unix time of the last read of the adapter that succeeded, if any.
    std::optional<double> lastSuccessfulRead;
    // A running monitor's counters; none for a one-off `metrics`.
    const MonitorEventCounts* events = nullptr;
};

// arvenza_up is 1 when `health` was read; 0 (and no array or disk series,
// rather than an old picture) when the adapter could not be read.
std::string PrometheusText(const AdapterHealth& health, const MetricsContext& context = {});

}  // namespace arvenza
