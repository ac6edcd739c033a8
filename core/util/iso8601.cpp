/*
 * Converts between epoch seconds and calendar fields by arithmetic and writes times as ISO 8601
 * text with a UTC offset. Iso8601Of shifts the instant by the offset, splits it into fields and
 * passes years 0 to 9999 to Iso8601OfFields, which checks and writes them digit by digit; other
 * years go through snprintf. UtcSecondsOf goes the opposite way and carries out-of-range fields
 * instead of refusing them.
 */
#include "util/iso8601.h"

#include <algorithm>
#include <cstdio>

namespace arvenza {

namespace {

constexpr long kSecondsPerMinute = 60;
constexpr long kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr long kSecondsPerDay = 24 * kSecondsPerHour;
constexpr int kMonthsPerYear = 12;
constexpr int kHoursPerDay = 24;
constexpr int kMinutesPerHour = 60;
constexpr int kLastFourDigitYear = 9999;
constexpr int kTmYearBase = 1900;

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
long long DaysFromCivil(long long year, int month, int day) {
    // January and February count as the end of the previous year, so the leap day comes last and
    // shifts no later month.
    year -= month <= 2;
    // Division truncates toward zero, so a negative year is lowered first to round down: -1 gives
    // era -1 and year 399 of it.
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    // Days before the month, counted from March: April has shiftedMonth 1, and (153 + 2) / 5 = 31.
    const long long dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // 400 years hold 146097 days; 719468 is the distance from 0000-03-01 to 1970-01-01.
    return era * 146097 + dayOfEra - 719468;
}

bool IsLeapYear(long long year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

int DaysInMonth(long long year, int month) {
    static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

// "+HH:MM" of an offset east of UTC, seconds dropped.
void PutOffset(char* at, long offset) {
    at[0] = offset < 0 ? '-' : '+';
    const long magnitude = offset < 0 ? -offset : offset;
    const long hours = magnitude / kSecondsPerHour % 100, minutes = magnitude % kSecondsPerHour / kSecondsPerMinute;
    at[1] = static_cast<char>('0' + hours / 10);
    at[2] = static_cast<char>('0' + hours % 10);
    at[3] = ':';
    at[4] = static_cast<char>('0' + minutes / 10);
    at[5] = static_cast<char>('0' + minutes % 10);
}

}  // namespace

std::time_t UtcSecondsOf(int year, int month, int day, int hour, int minute, int second) {
    long long y = year;
    long long m = month - 1LL;
    y += m / kMonthsPerYear;
    m %= kMonthsPerYear;
    // The remainder keeps the sign: month 0 gives -1, which becomes 11 with the year lowered,
    // December of the year before.
    if (m < 0) {
        m += kMonthsPerYear;
        --y;
    }
    // The day is added after the conversion, so day 0 or 32 runs into the neighbouring month.
    const long long days = DaysFromCivil(y, static_cast<int>(m) + 1, 1) + (day - 1LL);
    return static_cast<std::time_t>(days * kSecondsPerDay + hour * static_cast<long long>(kSecondsPerHour) +
                                    minute * static_cast<long long>(kSecondsPerMinute) + second);
}

Iso8601Text Iso8601OfFields(int year, int month, int day, int hour, int minute, int second, long utcOffsetSeconds) {
    Iso8601Text out;
    // The month is tested before DaysInMonth indexes its table with it. Second 60 is refused.
    if (year < 0 || year > kLastFourDigitYear || month < 1 || month > kMonthsPerYear || day < 1 ||
        day > DaysInMonth(year, month) || hour < 0 || hour >= kHoursPerDay || minute < 0 ||
        minute >= kMinutesPerHour || second < 0 || second >= kMinutesPerHour)
        return out;
    // Written digit by digit: a log of a million entries formats a million times.
    static constexpr char kPattern[] = "0000-00-00T00:00:00";
    for (size_t i = 0; i < sizeof kPattern - 1; ++i) out.text[i] = kPattern[i];
    const auto put = [&out](size_t at, int value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10)
            out.text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    put(5, month, 2);
    put(8, day, 2);
    put(11, hour, 2);
    put(14, minute, 2);
    put(17, second, 2);
    PutOffset(out.text + sizeof kPattern - 1, utcOffsetSeconds);
    out.length = sizeof kPattern - 1 + 6;
    return out;
}

Iso8601Text Iso8601Of(std::time_t time, long utcOffsetSeconds) {
    const std::time_t local = time + utcOffsetSeconds;
    std::tm f{};
    if (!gmtime_r(&local, &f)) return {};  // UTC arithmetic only: no zone file
    const long long year = f.tm_year + static_cast<long long>(kTmYearBase);
    if (year >= 0 && year <= kLastFourDigitYear)
        return Iso8601OfFields(static_cast<int>(year), f.tm_mon + 1, f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec,
                               utcOffsetSeconds);
    Iso8601Text out;
    // Years beyond four digits: rare enough for printf.
    char offset[7] = {};
    PutOffset(offset, utcOffsetSeconds);
    const int n = std::snprintf(out.text, sizeof out.text, "%lld-%02d-%02dT%02d:%02d:%02d%s", year, f.tm_mon + 1,
                                f.tm_mday, f.tm_hour, f.tm_min, f.tm_sec, offset);
    // snprintf returns the length the full text needs, so it is capped at what the buffer holds.
    out.length = n > 0 ? std::min(static_cast<size_t>(n), sizeof out.text - 1) : 0;
    return out;
}

}  // namespace arvenza
