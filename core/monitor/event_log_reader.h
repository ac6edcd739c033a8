// Reads the event log back the way the Event Log viewer does: each line is
// kind, TAB, time, TAB, description; lines whose time does not read as six
// numbers (the rotation notice) are left out; a line without any TAB is
// damage, and reading stops there with the entries read so far.
//
// Two ways in, one parser behind both: ReadLogFile / ParseLogText collect
// every record (what a list that shows them all needs), ScanLogFile hands
// them over one at a time while reading the file in pieces, so its memory
// stays flat however long the log is (`arvenzactl log`, saving a copy).
// A 10 MB log reads in a few tens of milliseconds: times are parsed by hand
// and turned into local time through a cache of one conversion per hour
// (hours next to a change of the zone's offset are converted line by line),
// and no conversion makes a system call (util/local_time.h).
#pragma once

#include <cstddef>
#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "util/local_time.h"

namespace arvenza {

enum class LogRecordKind { Regular = 0, Warning = 1, Critical = 2 };
inline constexpr size_t kLogRecordKinds = 3;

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
// second) as local time (LocalCivilToTime's rules for the hour repeated or
// skipped at a change of the zone's offset); false when fewer than six
// numbers are read.
bool ParseLogTime(const std::string& timeText, std::time_t& time);

LogReadResult ParseLogText(const std::string& text, const LogFilter& filter);
LogReadResult ReadLogFile(const std::string& path, const LogFilter& filter);

// What ScanLogFile found besides the records: as LogReadResult, without them.
struct LogScanSummary {
    bool opened = false;
    int damagedLine = 0;
    bool readFailed = false;
    bool Damaged() const { return damagedLine != 0 || readFailed; }
};

// Receives each shown record in file order. The record is reused for the
// next one: copy what must outlive the call. Returning false stops the scan.
using LogRecordVisitor = std::function<bool(const LogRecord&)>;

// Reads `path` in pieces and gives `visit` every record `filter` shows; the
// same records, damage and read failure as ReadLogFile. Runs on the
// caller's thread; nothing is shared between calls.
LogScanSummary ScanLogFile(const std::string& path, const LogFilter& filter, const LogRecordVisitor& visit);

// The incremental parser under all of the above, for callers that get the
// log's bytes from elsewhere: Feed pieces split anywhere, then End.
class LogTextScanner {
public:
    LogTextScanner(const LogFilter& filter, LogRecordVisitor visit);
    LogTextScanner(const LogTextScanner&) = delete;
    LogTextScanner& operator=(const LogTextScanner&) = delete;

    // False once reading should stop (damage found or the visitor said so).
    bool Feed(std::string_view bytes);
    // The end of the text: a last line without its line end still counts,
    // unless `wholeLinesOnly` (what was read before a read error).
    void End(bool wholeLinesOnly = false);
    int damagedLine() const { return damagedLine_; }

private:
    bool Line(std::string_view line);
    bool ToLocalTime(std::string_view timeText, std::time_t& time);

    LogFilter filter_;
    LogRecordVisitor visit_;
    LogRecord record_;
    std::string partial_;  // a line split between two pieces
    int number_ = 0;
    int damagedLine_ = 0;
    bool stopped_ = false;
    // One conversion per distinct hour, which is less than the rest of a
    // line costs.
    struct HourKey {
        int year = 0, month = 0, day = 0, hour = -1;
        bool operator==(const HourKey&) const = default;
    };
    HourKey cachedHour_;
    std::time_t cachedHourStart_ = 0;
    bool cachedHourSteady_ = false;
    // Entries hours apart each start an hour: their offsets are kept per day.
    UtcOffsetCache offsets_;
};

// One line of a saved copy, without its line end: word, TAB, time, TAB, text.
std::string SavedLogLine(const LogRecord& record);

}  // namespace arvenza
