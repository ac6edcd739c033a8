// Local wall-clock time to a time_t without asking the system each time.
// With TZ unset the C library's mktime looks at /etc/localtime again on
// every call (a stat each time, which dominated reading a long log), while
// localtime_r reads the zone once per process; so the conversion here is
// arithmetic plus localtime_r. Pure functions, any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>

namespace arvenza {

// A local time as its fields: month 1-12, day 1-31, hour 0-23, minute
// 0-59, second 0-60; year 1-9999.
struct CivilTime {
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

// True when every field is in the range above (a day past its month's end,
// "02/30", counts on into the next month as mktime does).
bool InCivilRange(const CivilTime& civil);

// The instant whose local time is `civil`, in the process's time zone.
// A time that occurs twice (the hour repeated when clocks go back) is the
// earlier one; a time that never occurs (the hour skipped when they go
// forward) is read with the offset before the change, so 02:30 in a gap
// from 02:00 to 03:00 is 03:30. Nothing when a field is out of range.
std::optional<std::time_t> LocalCivilToTime(const CivilTime& civil);

// The offset from UTC, in seconds, that the zone has at `instant`.
long UtcOffsetAt(std::time_t instant);

// UtcOffsetAt for a pass over many times (a listing of a long log): the
// offset kept per day, asked of the system only for a day not seen yet
// and for a day the offset changes in. Past the zone file's last change
// the C library works the offset out from the zone's rule text on every
// call, which cost a listing of a log from after 2037 ten times its
// reading. A day whose ends have one offset has it throughout: no zone
// moves its offset twice within a day. One owner, one thread; made for
// one pass, it does not follow a change of the process's zone.
class UtcOffsetCache {
public:
    long At(std::time_t instant);

private:
    struct Day {
        int64_t number = INT64_MIN;
        long offset = 0;
        bool steady = false;
    };
    static constexpr size_t kDays = 256;  // a power of two
    Day days_[kDays];
};

// LocalCivilToTime with the offsets taken from `offsets`.
std::optional<std::time_t> LocalCivilToTime(const CivilTime& civil, UtcOffsetCache& offsets);

}  // namespace arvenza
