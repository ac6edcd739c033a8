#include "util/local_time.h"

#include <cstdint>

#include "util/iso8601.h"

namespace arvenza {

namespace {

constexpr int kMonths = 12, kLastDay = 31, kLastHour = 23, kLastMinute = 59, kLastSecond = 60;
constexpr int kFirstYear = 1, kLastYear = 9999;
constexpr int64_t kSecondsPerDay = 86400;
// No zone moves its offset twice within this span either side of a time,
// so the offsets found at its ends and at the time itself are every offset
// the time can have.
constexpr int64_t kOffsetProbeSpan = kSecondsPerDay;

}  // namespace

bool InCivilRange(const CivilTime& c) {
    return c.year >= kFirstYear && c.year <= kLastYear && c.month >= 1 && c.month <= kMonths && c.day >= 1 &&
           c.day <= kLastDay && c.hour >= 0 && c.hour <= kLastHour && c.minute >= 0 && c.minute <= kLastMinute &&
           c.second >= 0 && c.second <= kLastSecond;
}

long UtcOffsetAt(std::time_t instant) {
    std::tm local{};
    if (!localtime_r(&instant, &local)) return 0;
    return local.tm_gmtoff;
}

long UtcOffsetCache::At(std::time_t instant) {
    const int64_t t = instant;
    const int64_t number = t >= 0 ? t / kSecondsPerDay : -((-t - 1) / kSecondsPerDay) - 1;
    Day& day = days_[static_cast<size_t>(number) & (kDays - 1)];
    if (day.number != number) {
        const int64_t start = number * kSecondsPerDay;
        day.number = number;
        day.offset = UtcOffsetAt(static_cast<std::time_t>(start));
        day.steady = UtcOffsetAt(static_cast<std::time_t>(start + kSecondsPerDay - 1)) == day.offset;
    }
    return day.steady ? day.offset : UtcOffsetAt(instant);
}

namespace {

template <typename OffsetAt>
std::optional<std::time_t> CivilToTime(const CivilTime& c, OffsetAt&& offsetAt) {
    if (!InCivilRange(c)) return std::nullopt;
    // The wall-clock reading as if it were UTC; the instant is this minus
    // the offset in force then.
    const int64_t wall = UtcSecondsOf(c.year, c.month, c.day, c.hour, c.minute, c.second);
    const auto at = [](int64_t t) { return static_cast<std::time_t>(t); };
    const long before = offsetAt(at(wall - kOffsetProbeSpan));
    const long offsets[] = {before, offsetAt(at(wall)), offsetAt(at(wall + kOffsetProbeSpan))};
    std::optional<int64_t> earliest;
    for (const long offset : offsets) {
        const int64_t candidate = wall - offset;
        // A candidate is right when its own offset is the one assumed.
        if (offsetAt(at(candidate)) == offset && (!earliest || candidate < *earliest)) earliest = candidate;
    }
    // None: the reading falls into a gap and goes on from before it.
    return at(earliest ? *earliest : wall - before);
}

}  // namespace

std::optional<std::time_t> LocalCivilToTime(const CivilTime& c) { return CivilToTime(c, UtcOffsetAt); }

std::optional<std::time_t> LocalCivilToTime(const CivilTime& c, UtcOffsetCache& offsets) {
    return CivilToTime(c, [&offsets](std::time_t t) { return offsets.At(t); });
}

}  // namespace arvenza
