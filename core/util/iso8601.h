// Times for scripts: "2026-03-07T10:00:00+01:00", local time with its
// offset from UTC, without asking the C library for the zone (that would
// read the zone file again on each call).
#pragma once

#include <ctime>
#include <string>

namespace arvenza {

// Seconds since the epoch of a broken-down time read as UTC; fields out of
// their range carry over (month 13 is January of the next year).
std::time_t UtcSecondsOf(int year, int month, int day, int hour, int minute, int second);

// `time` as local time at `utcOffsetSeconds` east of UTC.
std::string Iso8601Text(std::time_t time, long utcOffsetSeconds);

}  // namespace arvenza
