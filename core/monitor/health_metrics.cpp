/*
 * Renders a health snapshot the caller has already read as one page of metrics text, built top to
 * bottom in a single string. Each metric gets its header and then its own pass over the arrays or
 * disks, because the format wants all samples of a metric in one group. Text that comes from
 * names, models or serials is escaped before it goes into a label. The health verdict and its
 * reason come from IsHealthy and UnhealthyReason, so the page agrees with the other front ends.
 * Event counters are kept up separately through Count and reach the page by pointer in the
 * context.
 */
#include "monitor/health_metrics.h"

#include "util/format.h"

namespace arvenza {

namespace {

// Label values: backslash, double quote and line feed escaped.
std::string LabelValue(const std::string& text) {
    // Each input byte is looked at once, so the backslashes added here are not escaped again:
    // a\b"c becomes a\\b\"c. Other bytes pass unchanged, which keeps multi-byte UTF-8 names
    // intact.
    std::string out;
    for (char c : text) {
        if (c == '\\') out += "\\\\";
        else if (c == '"') out += "\\\"";
        else if (c == '\n') out += "\\n";
        else out += c;
    }
    return out;
}

// The cast comes before the multiplication so that the product is not formed in 32 bits, where a
// large sector count would wrap. A double holds whole numbers exactly up to 2^53, and callers
// print it with %.0f.
double Bytes(uint32_t sectors) { return static_cast<double>(sectors) * SECTOR_SIZE; }

// Must run once per metric, before its first sample. The help text is written without escaping, so
// it must hold no backslash or line feed.
void Header(std::string& out, const char* name, const char* type, const char* help) {
    out += Format("# HELP %s %s\n# TYPE %s %s\n", name, help, name, type);
}

// `array="NAME",id="N"`: the array's labels on every series about it.
std::string ArrayLabels(const ArrayHealth& a) {
    // Gives the labels without braces, so a caller can add its own after a comma inside the same
    // pair. The temporary strings behind c_str() live until the full expression ends, which covers
    // the Format call.
    return Format("array=\"%s\",id=\"%d\"", LabelValue(a.name).c_str(), a.number);
}

// Brace-free like ArrayLabels. A disk without a serial gets serial="", which Prometheus treats as
// if the label were absent.
std::string DiskLabels(const DiskHealth& d) {
    return Format("disk=\"%s\",model=\"%s\",serial=\"%s\"", LabelValue(d.location).c_str(),
                  LabelValue(d.model).c_str(), LabelValue(d.serial).c_str());
}

}  // namespace

// The enum value is the index into the counters, and PrometheusText uses the same index for
// kMonitorEventLabels, so enum and labels must keep one order.
void MonitorEventCounts::Count(int32_t eventCode) {
    switch (eventCode) {
        case FailureEvent_DiskFailed: ++counts_[static_cast<size_t>(MonitorEventKind::DiskFailed)]; break;
        case FailureEvent_DiskPlugged: ++counts_[static_cast<size_t>(MonitorEventKind::DiskPlugged)]; break;
        case FailureEvent_DiskUnplugged: ++counts_[static_cast<size_t>(MonitorEventKind::DiskUnplugged)]; break;
        default: break;
    }
}

std::string PrometheusText(const AdapterHealth& health, const MetricsContext& context) {
    std::string out;
    Header(out, "arvenza_up", "gauge", "1 when the adapter could be read, 0 when the driver or adapter is unavailable.");
    out += Format("arvenza_up %d\n", health.available ? 1 : 0);
    // Left out when no read has succeeded yet, since a 0 would read as a real time in 1970.
    if (context.lastSuccessfulRead) {
        Header(out, "arvenza_last_successful_read_timestamp_seconds", "gauge",
               "Unix time of the last successful read of the adapter.");
        out += Format("arvenza_last_successful_read_timestamp_seconds %.3f\n", *context.lastSuccessfulRead);
    }
    if (context.events) {
        Header(out, "arvenza_monitor_events_total", "counter", "Failure and hot-plug events the monitor received.");
        // Kinds that have not occurred are printed with 0, so the series exist before the first
        // event. The label array sets the bound, which keeps the enum's closing Count out.
        for (size_t k = 0; k < kMonitorEventLabels.size(); ++k)
            out += Format("arvenza_monitor_events_total{event=\"%s\"} %llu\n", kMonitorEventLabels[k],
                          static_cast<unsigned long long>(context.events->Of(static_cast<MonitorEventKind>(k))));
    }
    // The metrics above do not need the lists, so they still go out after a failed read. From here
    // on not even headers are written.
    if (!health.available) return out;

    const auto& arrays = health.arrays;
    Header(out, "arvenza_array_state", "gauge",
           "State code of a top-level array: 0 Normal, 1 Critical, 2 Disabled, 3 Synchronizing, 4 NeedsRebuild.");
    // The state goes out as its raw number, so the codes in the help text must stay in step with
    // the driver's enum. An array whose status could not be read appears as Disabled.
    for (const ArrayHealth& a : arrays)
        out += Format("arvenza_array_state{%s,type=\"%s\"} %d\n", ArrayLabels(a).c_str(), LabelValue(a.type).c_str(),
                      a.state);
    Header(out, "arvenza_array_healthy", "gauge",
           "1 when the array and every array and disk below it are Normal and no copy runs on it.");
    for (const ArrayHealth& a : arrays)
        out += Format("arvenza_array_healthy{%s} %d\n", ArrayLabels(a).c_str(), IsHealthy(a) ? 1 : 0);
    // Only the arrays that are not healthy: the alert's annotation looks
    // the reason up, and a series whose label changed with every reason
    // would end and begin the alert anew.
    Header(out, "arvenza_array_unhealthy_reason", "gauge",
           "1 for an array that is not healthy, with the reason in the label `reason`.");
    for (const ArrayHealth& a : arrays)
        if (const std::string why = UnhealthyReason(a); !why.empty())
            out += Format("arvenza_array_unhealthy_reason{%s,reason=\"%s\"} 1\n", ArrayLabels(a).c_str(),
                          LabelValue(why).c_str());
    Header(out, "arvenza_array_capacity_bytes", "gauge", "Capacity of a top-level array.");
    for (const ArrayHealth& a : arrays)
        out += Format("arvenza_array_capacity_bytes{%s} %.0f\n", ArrayLabels(a).c_str(), Bytes(a.capacity));
    Header(out, "arvenza_mirror_spares", "gauge", "Spare disks of a mirror (the array itself or one inside it).");
    // The mirrors list includes the array itself when it is a mirror, so mirror_id can equal id.
    // An array without mirrors adds no line.
    for (const ArrayHealth& a : arrays)
        for (const InnerArrayHealth& m : a.mirrors)
            out += Format("arvenza_mirror_spares{%s,mirror_id=\"%d\"} %d\n", ArrayLabels(a).c_str(), m.number,
                          m.spares);
    Header(out, "arvenza_mirror_state", "gauge",
           "State code of a mirror (the array itself or one inside it; same codes as arvenza_array_state).");
    for (const ArrayHealth& a : arrays)
        for (const InnerArrayHealth& m : a.mirrors)
            out += Format("arvenza_mirror_state{%s,mirror_id=\"%d\"} %d\n", ArrayLabels(a).c_str(), m.number, m.state);
    Header(out, "arvenza_member_state", "gauge", "State code of a member disk (same codes as arvenza_array_state).");
    // The spare flag is a label, so a disk that changes between spare and member ends one series
    // and starts another.
    for (const ArrayHealth& a : arrays)
        for (const MemberHealth& m : a.members)
            out += Format("arvenza_member_state{%s,disk=\"%s\",serial=\"%s\",spare=\"%d\"} %d\n",
                          ArrayLabels(a).c_str(), LabelValue(m.location).c_str(), LabelValue(m.serial).c_str(),
                          m.spare ? 1 : 0, m.state);
    Header(out, "arvenza_disk_state", "gauge",
           "State code of every disk on the controllers, in an array or not (same codes as arvenza_array_state).");
    for (const DiskHealth& d : health.disks)
        out += Format("arvenza_disk_state{%s} %d\n", DiskLabels(d).c_str(), d.state);
    Header(out, "arvenza_disk_capacity_bytes", "gauge", "Capacity of a disk.");
    for (const DiskHealth& d : health.disks)
        out += Format("arvenza_disk_capacity_bytes{%s} %.0f\n", DiskLabels(d).c_str(), Bytes(d.capacity));
    Header(out, "arvenza_task_progress_ratio", "gauge", "Progress of a running mirror task or verification, 0 to 1.");
    for (const ArrayHealth& a : arrays)
        if (a.task)
            out += Format("arvenza_task_progress_ratio{%s,task=\"%s\"} %.4f\n", ArrayLabels(a).c_str(),
                          LabelValue(a.task->kind).c_str(), a.task->progress);
    Header(out, "arvenza_copy_progress_ratio", "gauge",
           "Stored position of a copy in progress on a mirror, whichever program runs it, 0 to 1.");
    for (const ArrayHealth& a : arrays)
        for (const InnerArrayHealth& m : a.mirrors)
            if (m.copy)
                out += Format("arvenza_copy_progress_ratio{%s,mirror_id=\"%d\"} %.4f\n", ArrayLabels(a).c_str(),
                              m.number, CopyProgress(*m.copy));
    Header(out, "arvenza_copy_owner_running", "gauge",
           "1 while the program that runs a mirror's copy still runs, 0 when it has ended (the copy is stuck).");
    // An owner whose state is Unknown gets no sample, because 0 would claim that the copy is
    // stuck. The test of m.copy must come first, as the optional may be empty.
    for (const ArrayHealth& a : arrays)
        for (const InnerArrayHealth& m : a.mirrors)
            if (m.copy && m.copy->ownerRunning != CopyOwnerRunning::Unknown)
                out += Format("arvenza_copy_owner_running{%s,mirror_id=\"%d\"} %d\n", ArrayLabels(a).c_str(),
                              m.number, m.copy->ownerRunning == CopyOwnerRunning::Yes ? 1 : 0);
    return out;
}

}  // namespace arvenza
