#include "util/iso8601.h"

#include "util/format.h"

namespace arvenza {

namespace {

constexpr long kSecondsPerMinute = 60;
constexpr long kSecondsPerHour = 60 * kSecondsPerMinute;
constexpr long kSecondsPerDay = 24 * kSecondsPerHour;
constexpr int kMonthsPerYear = 12;
constexpr long kLastFourDigitYear = 9999;

// Days from 1970-01-01 to the given proleptic Gregorian date (month 1..12).
long long DaysFromCivil(long long year, int month, int day) {
    year -= month <= 2;
    const long long era = (year >= 0 ? year : year - 399) / 400;
    const long long yearOfEra = year - era * 400;
    const int shiftedMonth = month > 2 ? month - 3 : month + 9;
    const long long dayOfYear = (153 * shiftedMonth + 2) / 5 + day - 1;
    const long long dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    return era * 146097 + dayOfEra - 719468;
}

}  // namespace

std::time_t UtcSecondsOf(int year, int month, int day, int hour, int minute, int second) {
    long long y = year;
    long long m = month - 1;
    y += m / kMonthsPerYear;
    m %= kMonthsPerYear;
    if (m < 0) {
        m += kMonthsPerYear;
        --y;
    }
    const long long days = DaysFromCivil(y, static_cast<int>(m) + 1, 1) + (day - 1);
    return static_cast<std::time_t>(days * kSecondsPerDay + hour * kSecondsPerHour + minute * kSecondsPerMinute +
                                    second);
}

std::string Iso8601Text(std::time_t time, long utcOffsetSeconds) {
    const std::time_t local = time + utcOffsetSeconds;
    std::tm fields{};
    if (!gmtime_r(&local, &fields)) return {};  // UTC arithmetic only: no zone file
    const long offset = utcOffsetSeconds < 0 ? -utcOffsetSeconds : utcOffsetSeconds;
    const long year = fields.tm_year + 1900L;
    if (year < 0 || year > kLastFourDigitYear) {
        return Format("%ld-%02d-%02dT%02d:%02d:%02d%c%02ld:%02ld", year, fields.tm_mon + 1, fields.tm_mday,
                      fields.tm_hour, fields.tm_min, fields.tm_sec, utcOffsetSeconds < 0 ? '-' : '+',
                      offset / kSecondsPerHour, offset % kSecondsPerHour / kSecondsPerMinute);
    }
    // Written digit by digit: a log of a million entries formats a million times.
    char text[] = "0000-00-00T00:00:00+00:00";
    const auto put = [&text](size_t at, long value, int digits) {
        for (int i = digits - 1; i >= 0; --i, value /= 10) text[at + static_cast<size_t>(i)] = static_cast<char>('0' + value % 10);
    };
    put(0, year, 4);
    put(5, fields.tm_mon + 1, 2);
    put(8, fields.tm_mday, 2);
    put(11, fields.tm_hour, 2);
    put(14, fields.tm_min, 2);
    put(17, fields.tm_sec, 2);
    text[19] = utcOffsetSeconds < 0 ? '-' : '+';
    put(20, offset / kSecondsPerHour % 100, 2);
    put(23, offset % kSecondsPerHour / kSecondsPerMinute, 2);
    return text;
}

}  // namespace arvenza
