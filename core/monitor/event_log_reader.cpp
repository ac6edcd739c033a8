#include "monitor/event_log_reader.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "monitor/event_log_format.h"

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

LogReadResult ParseLogText(const std::string& text, const LogFilter& filter) {
    LogReadResult result;
    result.opened = true;
    size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();

        const size_t firstTab = line.find('\t');
        if (firstTab == std::string::npos) {
            result.damagedLine = number;
            break;
        }
        const size_t secondTab = line.find('\t', firstTab + 1);
        LogRecord record;
        record.kind = LogRecordKindOfLetter(firstTab > 0 ? line[0] : '\0');
        record.lineNumber = number;
        if (secondTab == std::string::npos) {
            record.timeText = line.substr(firstTab + 1);
        } else {
            record.timeText = line.substr(firstTab + 1, secondTab - firstTab - 1);
            record.description = line.substr(secondTab + 1);
        }
        if (!filter.Shows(record.kind)) continue;
        if (!ParseLogTime(record.timeText, record.time)) continue;
        if (filter.from && record.time < *filter.from) continue;
        if (filter.to && record.time > *filter.to) continue;
        result.records.push_back(std::move(record));
    }
    return result;
}

LogReadResult ReadLogFile(const std::string& path, const LogFilter& filter) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    std::string text;
    char chunk[65536];
    bool failed = false;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) failed = true;
        if (n <= 0) break;
        text.append(chunk, static_cast<size_t>(n));
    }
    ::close(fd);
    if (failed) {
        // What was read still lists, up to its last whole line.
        const size_t lastLineEnd = text.rfind('\n');
        text.resize(lastLineEnd == std::string::npos ? 0 : lastLineEnd + 1);
    }
    LogReadResult result = ParseLogText(text, filter);
    result.readFailed = failed;
    return result;
}

std::string SavedLogLine(const LogRecord& record) {
    return std::string(LogRecordKindSavedWord(record.kind)) + "\t" + record.timeText + "\t" + record.description;
}

}  // namespace arvenza
