/*
 * Turns the words and times a user gives as log options into a LogFilter. BuildLogFilter drives
 * the other two functions: it looks up each kind word, then parses the two time bounds, and stops
 * with an error text at the first one it cannot read.
 */
#include "monitor/log_filter_options.h"

#include <cctype>
#include <cstdio>

#include "util/format.h"

namespace arvenza {

namespace {

constexpr int kTmYearBase = 1900;
constexpr int kLastMonth = 12, kLastDay = 31;
constexpr int kLastHour = 23, kLastMinute = 59, kLastSecond = 59;
constexpr int kDateFields = 3;
constexpr int kHourMinuteFields = 2;

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

std::optional<LogRecordKind> LogKindOfWord(const std::string& word) {
    const std::string w = Lower(word);
    if (w == "i" || w == "regular") return LogRecordKind::Regular;
    if (w == "w" || w == "warning") return LogRecordKind::Warning;
    if (w == "e" || w == "critical") return LogRecordKind::Critical;
    return std::nullopt;
}

bool ParseLogTimeOption(const std::string& text, bool endOfDay, std::time_t& time) {
    // Only text with a slash may be settled by ParseLogTime; anything else must pass the stricter
    // parsing below.
    if (ParseLogTime(text, time) && text.find('/') != std::string::npos) return true;
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0, used = 0;
    if (std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &used) != kDateFields) return false;
    std::string rest = text.substr(static_cast<size_t>(used));
    if (rest.empty()) {
        // A bare date as upper bound means its last second, so "2024-03-05" becomes 23:59:59 and
        // the whole day is included.
        if (endOfDay) hour = kLastHour, minute = kLastMinute, second = kLastSecond;
    } else {
        if (rest[0] != 'T' && rest[0] != ' ') return false;
        rest.erase(0, 1);
        int timeUsed = 0;
        // %n stores the characters read so far and is not counted in the result. "14:30" gives 2
        // fields and 5 characters, "14:30:15" gives 3 and 8. "14:30:" stops at 5 of 6 and is
        // refused.
        const int fields = std::sscanf(rest.c_str(), "%2d:%2d%n:%2d%n", &hour, &minute, &timeUsed, &second, &timeUsed);
        if (fields < kHourMinuteFields || static_cast<size_t>(timeUsed) != rest.size()) return false;
    }
    // Second 60 is let through for leap seconds; mktime carries it into the next minute.
    if (month < 1 || month > kLastMonth || day < 1 || day > kLastDay || hour > kLastHour || minute > kLastMinute ||
        second > kLastSecond + 1)
        return false;
    std::tm local{};
    local.tm_year = year - kTmYearBase;
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    // Lets mktime work out whether daylight saving applies on that date; the 0 from the
    // initializer would assert standard time.
    local.tm_isdst = -1;
    time = std::mktime(&local);
    return true;
}

bool BuildLogFilter(const std::vector<std::string>& kinds, const std::string& since, const std::string& until,
                    LogFilter& filter, std::string& error) {
    // Starts from the defaults, so nothing of an earlier filter survives. After a false return it
    // may be partly filled.
    filter = LogFilter{};
    if (!kinds.empty()) {
        // Naming any kind switches all off first, so "W" alone shows warnings only; without words
        // the defaults stay.
        filter.showRegular = filter.showWarning = filter.showCritical = false;
        for (const auto& word : kinds) {
            const auto kind = LogKindOfWord(word);
            if (!kind) {
                error = Format("unknown kind \"%s\" (use I, W, E or regular, warning, critical)", word.c_str());
                return false;
            }
            if (*kind == LogRecordKind::Regular) filter.showRegular = true;
            if (*kind == LogRecordKind::Warning) filter.showWarning = true;
            if (*kind == LogRecordKind::Critical) filter.showCritical = true;
        }
    }
    // Pairs each text with the bound it fills. An empty text leaves its bound unset, and the
    // bound's address tells the parser which one is the upper.
    const std::pair<const std::string*, std::optional<std::time_t>*> bounds[] = {{&since, &filter.from},
                                                                                  {&until, &filter.to}};
    for (const auto& [text, bound] : bounds) {
        if (text->empty()) continue;
        std::time_t time = 0;
        if (!ParseLogTimeOption(*text, bound == &filter.to, time)) {
            error = Format("cannot read the time \"%s\" (use YYYY-MM-DD[ HH:MM[:SS]] or MM/DD/YYYY HH:MM:SS)",
                           text->c_str());
            return false;
        }
        *bound = time;
    }
    return true;
}

}  // namespace arvenza
