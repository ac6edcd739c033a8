#include "monitor/event_log_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <limits>
#include <vector>

#include "monitor/event_log_format.h"
#include "util/local_time.h"

namespace arvenza {

namespace {

constexpr int kTimeFields = 6;
constexpr int kTmYearBase = 1900;

}  // namespace

const char* LogRecordKindWord(LogRecordKind kind) {
    switch (kind) {
        case LogRecordKind::Regular: return "Regular";
        case LogRecordKind::Warning: return "Warning";
        case LogRecordKind::Critical: return "Critical";
    }
    return "";
}

const char* LogRecordKindSavedWord(LogRecordKind kind) {
    switch (kind) {
        case LogRecordKind::Regular: return "Regular ";
        case LogRecordKind::Warning: return "Warning ";
        case LogRecordKind::Critical: return "Critical";
    }
    return "";
}

LogRecordKind LogRecordKindOfLetter(char letter) {
    if (letter == kLetterInformation) return LogRecordKind::Regular;
    if (letter == kLetterWarning) return LogRecordKind::Warning;
    return LogRecordKind::Critical;
}

bool LogFilter::Shows(LogRecordKind kind) const {
    switch (kind) {
        case LogRecordKind::Regular: return showRegular;
        case LogRecordKind::Warning: return showWarning;
        case LogRecordKind::Critical: return showCritical;
    }
    return false;
}

bool ParseLogTime(const std::string& timeText, std::time_t& time) {
    int month = 0, day = 0, year = 0, hour = 0, minute = 0, second = 0;
    if (std::sscanf(timeText.c_str(), "%d/%d/%d %d:%d:%d", &month, &day, &year, &hour, &minute, &second) !=
        kTimeFields)
        return false;
    // The year and month are shifted below; numbers at the edge of int
    // would overflow there, and no real entry holds them.
    if (month == std::numeric_limits<int>::min() || year < std::numeric_limits<int>::min() + kTmYearBase)
        return false;
    // Fields in their ranges, what every written entry holds, convert
    // without a system call; the odd rest is normalised as mktime does.
    if (const auto converted = LocalCivilToTime({year, month, day, hour, minute, second})) {
        time = *converted;
        return true;
    }
    std::tm local{};
    local.tm_mon = month - 1;
    local.tm_mday = day;
    local.tm_year = year - kTmYearBase;
    local.tm_hour = hour;
    local.tm_min = minute;
    local.tm_sec = second;
    local.tm_isdst = -1;  // the platform decides daylight saving
    time = std::mktime(&local);
    return true;
}

namespace {

// A piece of the file per read: large enough that reading costs next to
// nothing beside the parsing.
constexpr size_t kReadPieceBytes = 256 * 1024;
// Numbers of more digits go through ParseLogTime, as do fields out of their
// ranges: the hand parser never has to think about overflow.
constexpr int kFastDigits = 9;
constexpr int kSecondsPerMinute = 60;
// An hour is converted by arithmetic when the zone's offset is the same two
// hours before its start, at its start and two hours after.
constexpr std::time_t kSteadySpanSeconds = 2 * 60 * 60;

bool IsCSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

enum class Number { Read, Absent, TooLong };

// One "%d" of sscanf: white space, an optional sign, digits.
Number ScanNumber(const char*& p, const char* end, int& value) {
    while (p < end && IsCSpace(*p)) ++p;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    const char* digits = p;
    int v = 0;
    while (p < end && *p >= '0' && *p <= '9') {
        if (p - digits == kFastDigits) return Number::TooLong;
        v = v * 10 + (*p++ - '0');
    }
    if (p == digits) return Number::Absent;
    value = negative ? -v : v;
    return Number::Read;
}

enum class TimeFields { Read, NotATime, SlowPath };

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The form the writer uses, "MM/DD/YYYY HH:MM:SS" and nothing else, read
// by position; false for anything else, which the general scanner reads.
bool ScanWrittenTime(std::string_view text, int (&fields)[6]) {
    static constexpr size_t kFormLength = 19;
    static constexpr size_t kDigitsAt[] = {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18};
    if (text.size() != kFormLength || text[2] != '/' || text[5] != '/' || text[10] != ' ' || text[13] != ':' ||
        text[16] != ':')
        return false;
    for (const size_t at : kDigitsAt)
        if (!IsDigit(text[at])) return false;
    const auto two = [&text](size_t at) { return (text[at] - '0') * 10 + (text[at + 1] - '0'); };
    fields[0] = two(0);
    fields[1] = two(3);
    fields[2] = two(6) * 100 + two(8);
    fields[3] = two(11);
    fields[4] = two(14);
    fields[5] = two(17);
    return true;
}

// "%d/%d/%d %d:%d:%d" as sscanf reads it (a space matches any white space,
// none included; the rest of the text is ignored).
TimeFields ScanTimeFields(std::string_view text, int (&fields)[6]) {
    if (ScanWrittenTime(text, fields)) return TimeFields::Read;
    static constexpr char kAfter[] = {'/', '/', ' ', ':', ':', '\0'};
    const char* p = text.data();
    const char* end = p + text.size();
    for (int i = 0; i < 6; ++i) {
        switch (ScanNumber(p, end, fields[i])) {
            case Number::Read: break;
            case Number::Absent: return TimeFields::NotATime;
            case Number::TooLong: return TimeFields::SlowPath;
        }
        if (kAfter[i] == ' ') {
            while (p < end && IsCSpace(*p)) ++p;
        } else if (kAfter[i] != '\0') {
            if (p == end || *p != kAfter[i]) return TimeFields::NotATime;
            ++p;
        }
    }
    return TimeFields::Read;
}

}  // namespace

LogTextScanner::LogTextScanner(const LogFilter& filter, LogRecordVisitor visit)
    : filter_(filter), visit_(std::move(visit)) {}

bool LogTextScanner::ToLocalTime(std::string_view timeText, std::time_t& time) {
    int f[6];
    switch (ScanTimeFields(timeText, f)) {
        case TimeFields::NotATime: return false;
        case TimeFields::SlowPath: return ParseLogTime(std::string(timeText), time);
        case TimeFields::Read: break;
    }
    const CivilTime civil{f[2], f[0], f[1], f[3], f[4], f[5]};
    if (!InCivilRange(civil)) return ParseLogTime(std::string(timeText), time);
    const HourKey key{civil.year, civil.month, civil.day, civil.hour};
    if (!(key == cachedHour_)) {
        const std::time_t start = *LocalCivilToTime({civil.year, civil.month, civil.day, civil.hour, 0, 0}, offsets_);
        cachedHour_ = key;
        cachedHourStart_ = start;
        // Near a change of the zone's offset (daylight saving, including
        // the half-hour kinds) each line gets its own conversion.
        const long offset = offsets_.At(start - kSteadySpanSeconds);
        cachedHourSteady_ = offsets_.At(start) == offset && offsets_.At(start + kSteadySpanSeconds) == offset;
    }
    if (!cachedHourSteady_) {
        time = *LocalCivilToTime(civil, offsets_);
        return true;
    }
    time = cachedHourStart_ + civil.minute * kSecondsPerMinute + civil.second;
    return true;
}

bool LogTextScanner::Line(std::string_view line) {
    ++number_;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const size_t firstTab = line.find('\t');
    if (firstTab == std::string_view::npos) {
        damagedLine_ = number_;
        return false;
    }
    const LogRecordKind kind = LogRecordKindOfLetter(firstTab > 0 ? line[0] : '\0');
    if (!filter_.Shows(kind)) return true;
    const size_t secondTab = line.find('\t', firstTab + 1);
    const std::string_view timeText =
        secondTab == std::string_view::npos ? line.substr(firstTab + 1) : line.substr(firstTab + 1, secondTab - firstTab - 1);
    std::time_t time = 0;
    if (!ToLocalTime(timeText, time)) return true;
    if (filter_.from && time < *filter_.from) return true;
    if (filter_.to && time > *filter_.to) return true;
    record_.kind = kind;
    record_.lineNumber = number_;
    record_.time = time;
    record_.timeText.assign(timeText);
    if (secondTab == std::string_view::npos)
        record_.description.clear();
    else
        record_.description.assign(line.substr(secondTab + 1));
    return visit_(record_);
}

bool LogTextScanner::Feed(std::string_view bytes) {
    while (!stopped_ && !bytes.empty()) {
        const size_t end = bytes.find('\n');
        if (end == std::string_view::npos) {
            partial_.append(bytes);
            return true;
        }
        if (partial_.empty()) {
            stopped_ = !Line(bytes.substr(0, end));
        } else {
            partial_.append(bytes.substr(0, end));
            stopped_ = !Line(partial_);
            partial_.clear();
        }
        bytes.remove_prefix(end + 1);
    }
    return !stopped_;
}

void LogTextScanner::End(bool wholeLinesOnly) {
    if (!stopped_ && !wholeLinesOnly && !partial_.empty()) stopped_ = !Line(partial_);
    partial_.clear();
    stopped_ = true;
}

LogReadResult ParseLogText(const std::string& text, const LogFilter& filter) {
    LogReadResult result;
    result.opened = true;
    LogTextScanner scanner(filter, [&result](const LogRecord& record) {
        result.records.push_back(record);
        return true;
    });
    scanner.Feed(text);
    scanner.End();
    result.damagedLine = scanner.damagedLine();
    return result;
}

LogScanSummary ScanLogFile(const std::string& path, const LogFilter& filter, const LogRecordVisitor& visit) {
    LogScanSummary summary;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return summary;
    summary.opened = true;
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
    LogTextScanner scanner(filter, visit);
    std::vector<char> piece(kReadPieceBytes);
    for (;;) {
        const ssize_t n = ::read(fd, piece.data(), piece.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) summary.readFailed = true;
        if (n <= 0) break;
        if (!scanner.Feed(std::string_view(piece.data(), static_cast<size_t>(n)))) break;
    }
    ::close(fd);
    // What was read before a failure still lists, up to its last whole line.
    scanner.End(summary.readFailed);
    summary.damagedLine = scanner.damagedLine();
    return summary;
}

LogReadResult ReadLogFile(const std::string& path, const LogFilter& filter) {
    LogReadResult result;
    const LogScanSummary summary = ScanLogFile(path, filter, [&result](const LogRecord& record) {
        result.records.push_back(record);
        return true;
    });
    result.opened = summary.opened;
    result.damagedLine = summary.damagedLine;
    result.readFailed = summary.readFailed;
    return result;
}

std::string SavedLogLine(const LogRecord& record) {
    return std::string(LogRecordKindSavedWord(record.kind)) + "\t" + record.timeText + "\t" + record.description;
}

}  // namespace arvenza
