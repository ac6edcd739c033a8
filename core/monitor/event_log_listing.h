// The rules of the Event Log viewer that do not need a window: its filter
// (all kinds, no bounds, the bounds preset to the last day), loading with
// the damaged-file question, the column comparison and the header's sort
// state, saving the listed rows and clearing the log. `arvenzactl log save`
// and `log clear` use the same functions.
#pragma once

#include <cstdint>
#include <ctime>
#include <string>
#include <vector>

#include "interact/user_interaction.h"
#include "monitor/event_log_reader.h"

namespace arvenza {

inline constexpr const char* kDamagedLogQuestion = "The log file is dameged. Do you want to recreate it?";
inline constexpr const char* kCannotCreateFile = "Cannot create file";
inline constexpr const char* kSavedLogDefaultName = "raidlog.txt";
inline constexpr std::time_t kDefaultFilterSpan = 86400;  // a bound switched on starts one day back

enum class LogColumn : int { Type = 0, Time = 1, Description = 2 };
inline constexpr int kLogColumnCount = 3;

// The viewer's filter: the bounds keep their times while switched off.
struct ViewerFilter {
    bool showRegular = true;
    bool showWarning = true;
    bool showCritical = true;
    bool fromEnabled = false;
    bool toEnabled = false;
    std::time_t fromTime = 0;
    std::time_t toTime = 0;

    // All kinds, no bounds; the bounds preset to [now - one day, now].
    static ViewerFilter Initial(std::time_t now);
    LogFilter ReaderFilter() const;
    // Whether the list leaves anything out: a kind unticked or a bound on.
    bool IsActive() const { return !showRegular || !showWarning || !showCritical || fromEnabled || toEnabled; }
};

// Reads the log for the list. On damage (a line without a TAB, or a read
// error) asks whether to recreate the file and empties it on Yes; the
// records read up to there are kept either way.
LogReadResult LoadLogForViewer(const std::string& path, const LogFilter& filter, UserInteraction& user);

// Negative, zero or positive as `a` sorts before, with or after `b` in
// ascending order: kinds by number, times as times, descriptions by
// character codes.
int CompareLogRecords(const LogRecord& a, const LogRecord& b, LogColumn column);
// A stable sort: rows that compare equal keep their order.
void SortLogRecords(std::vector<LogRecord>& records, LogColumn column, bool ascending);
// The same order as indexes into `records`, which stay where they are:
// what a list over a big log sorts, so no record is moved.
std::vector<uint32_t> SortedLogOrder(const std::vector<LogRecord>& records, LogColumn column, bool ascending);

// The header's sort: a click on the sorted column flips its direction, a
// click on another sorts it ascending; the menu sets both.
class LogSortState {
public:
    void HeaderClick(int column);
    void Set(int column, bool ascending);
    int column() const { return column_; }  // -1: not sorted (file order)
    bool ascending() const { return ascending_; }

private:
    int column_ = -1;
    bool ascending_ = true;
};

// Writes the rows in the given order as the saved copy: padded kind word,
// TAB, time, TAB, description, and the log's own CR LF line end. False with `error` when the file
// cannot be created or written.
bool SaveLogRecords(const std::string& path, const std::vector<LogRecord>& records, std::string& error);

// Deletes the log file; false with the system's reason when it cannot be
// deleted (it may not exist). The next entry creates it again.
bool ClearLogFile(const std::string& path, std::string& error);

}  // namespace arvenza
