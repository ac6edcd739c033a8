// Reads the event log back the way the Event Log viewer does: each line is
// kind, TAB, time, TAB, description; lines whose time does not read as six
// numbers (the rotation notice) are left out; a line without any TAB is
// damage, and reading stops there with the entries read so far.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace arvenza {

enum class LogRecordKind { Regular = 0, Warning = 1, Critical = 2 };

// The viewer's word for a kind: "Regular", "Warning", "Critical".
const char* LogRecordKindWord(LogRecordKind kind);
// The same padded to eight characters, as a saved copy writes it.
const char* LogRecordKindSavedWord(LogRecordKind kind);
// "I" is Regular, "W" Warning, anything else Critical.
LogRecordKind LogRecordKindOfLetter(char letter);

struct LogRecord {
    LogRecordKind kind = LogRecordKind::Critical;
    std::string timeText;     // the line's time field, unchanged
    std::string description;  // the line's text field, unchanged
    std::time_t time = 0;     // timeText as local time
    int lineNumber = 0;       // 1-based line of the file
};

struct LogFilter {
    bool showRegular = true;
    bool showWarning = true;
    bool showCritical = true;
    std::optional<std::time_t> from;  // inclusive
    std::optional<std::time_t> to;    // inclusive

    bool Shows(LogRecordKind kind) const;
};

struct LogReadResult {
    bool opened = false;     // false: no log file (an empty list, no message)
    std::vector<LogRecord> records;
    int damagedLine = 0;     // 1-based line where reading stopped; 0 when none
    bool readFailed = false; // the file could not be read to its end
    bool Damaged() const { return damagedLine != 0 || readFailed; }
};

// Reads a time field "%d/%d/%d %d:%d:%d" (month, day, year, hour, minute,
// second) as local time; false when fewer than six numbers are read.
bool ParseLogTime(const std::string& timeText, std::time_t& time);

LogReadResult ParseLogText(const std::string& text, const LogFilter& filter);
LogReadResult ReadLogFile(const std::string& path, const LogFilter& filter);

// One line of a saved copy, without its line end: word, TAB, time, TAB, text.
std::string SavedLogLine(const LogRecord& record);

}  // namespace arvenza
