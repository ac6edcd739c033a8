// Times for scripts: "2026-03-07T10:00:00+01:00", local time with its
// offset from UTC, without asking the C library for the zone (that would
// read the zone file again on each call). Written into a small value, not
// the heap: a log listing writes one per entry.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <string_view>

namespace arvenza {

struct Iso8601Text {
    char text[40] = {};  // room for any year time_t holds
    size_t length = 0;
    std::string_view view() const { return {text, length}; }
    std::string str() const { return std::string(view()); }
};

// Seconds since the epoch of a broken-down time read as UTC; fields out of
// their range carry over (month 13 is January of the next year).
std::time_t UtcSecondsOf(int year, int month, int day, int hour, int minute, int second);

// `time` as local time at `utcOffsetSeconds` east of UTC.
Iso8601Text Iso8601Of(std::time_t time, long utcOffsetSeconds);

// A local time already broken down, each field in its range (month 1-12,
// a day the month has, hour 0-23, minute and second 0-59), at
// `utcOffsetSeconds`; a field out of range gives an empty text.
Iso8601Text Iso8601OfFields(int year, int month, int day, int hour, int minute, int second, long utcOffsetSeconds);

}  // namespace arvenza
