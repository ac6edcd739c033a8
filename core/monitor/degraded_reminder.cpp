#include "monitor/degraded_reminder.h"

#include "util/format.h"

namespace arvenza {

namespace {

// A mirror that no spare disk can take the rebuild onto.
bool WithoutSpare(const ArrayHealth& array) {
    if (array.mirrors.empty()) return false;
    for (const InnerArrayHealth& mirror : array.mirrors)
        if (mirror.spares > 0) return false;
    return true;
}

}  // namespace

std::vector<DegradedArray> DescribeDegraded(const std::vector<ArrayHealth>& arrays) {
    const int hours = static_cast<int>(kDegradedReminderInterval.count());
    std::vector<DegradedArray> out;
    for (const ArrayHealth& a : arrays) {
        if (IsHealthy(a)) continue;
        DegradedArray d;
        d.text = Format(kStillDegradedFormat, a.name.c_str(), UnhealthyReason(a).c_str(), WithoutSpare(a) ? kNoSpareSuffix : "",
                        hours);
        d.facts.array = a.name;
        d.facts.state = StateWord(a.state);
        // The disk to look at: the first member that is not Normal.
        for (const MemberHealth& m : a.members)
            if (m.state != DeviceState_Normal || !m.readable) {
                d.facts.disk = m.location;
                d.facts.serial = m.serial;
                break;
            }
        out.push_back(std::move(d));
    }
    return out;
}

DegradedReminder::DegradedReminder(const Driver& driver, LogSink& log, std::function<bool()> ownsAlerting,
                                   Clock clock)
    : driver_(driver), log_(log), ownsAlerting_(std::move(ownsAlerting)), clock_(std::move(clock)) {}

void DegradedReminder::Start() {
    started_ = true;
    next_ = clock_() + kDegradedReminderInterval;
}

void DegradedReminder::Poll() {
    if (!started_ || clock_() < next_) return;
    // Counted from now, not from when it was due: a suspended machine
    // reminds once on waking, not once per missed day.
    next_ = clock_() + kDegradedReminderInterval;
    Say();
}

void DegradedReminder::Say() {
    lastSaid_.clear();
    if (ownsAlerting_ && !ownsAlerting_()) return;
    const AdapterHealth health = ReadAdapterHealth(driver_);
    if (!health.available) return;
    lastSaid_ = DescribeDegraded(health.arrays);
    for (const DegradedArray& d : lastSaid_) {
        log_.AppendAlertEntry(d.text, d.facts);
        if (said_) said_(d);
    }
}

}  // namespace arvenza
