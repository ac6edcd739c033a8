// The Event Log viewer's rules without its window: what a log lists under
// a filter, the damaged-file question, the sort, the saved copy, Clear.
#include <unistd.h>

#include <gtest/gtest.h>

#include "dialog_recorders.h"
#include "monitor/event_log_listing.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;
using testing::dialogs::RecordingUser;

// Builds a local time from calendar numbers, so expected times follow the machine's time zone,
// whatever it is. Month is passed from 1 and shifted to the 0 to 11 that std::tm uses: 2026, 3
// becomes tm_year 126, tm_mon 2. The -1 in tm_isdst lets mktime decide whether daylight saving
// applies; a fixed 0 or 1 could move the result by an hour.
std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900, t.tm_mon = month - 1, t.tm_mday = day;
    t.tm_hour = hour, t.tm_min = minute, t.tm_sec = second, t.tm_isdst = -1;
    return std::mktime(&t);
}

std::vector<std::string> Descriptions(const std::vector<LogRecord>& records) {
    std::vector<std::string> out;
    for (const auto& r : records) out.push_back(r.description);
    return out;
}

// Members are initialised in declaration order, so `folder` must stay above `path`, whose
// initialiser calls it; the constructor body then writes the text there.
struct LogFile {
    TempFolder folder;
    std::string path = folder.File("RAID.LOG");
    explicit LogFile(const std::string& text) { WriteWhole(path, text); }
};

// One line per kind letter plus a letter that is none of them, one hour or less apart, so that a
// time bound and a kind switch each cut the list at a known place.
constexpr const char* kMixedLog =
    "I\t03/07/2026 09:59:59\tbefore ten\r\n"
    "W\t03/07/2026 10:00:00\tat ten\r\n"
    "E\t03/07/2026 11:00:00\tcritical\r\n"
    "X\t03/07/2026 12:00:00\todd letter\r\n";

TEST(ViewerListing, KindsWordsAndTheInclusiveFromBound) {
    LogFile log(kMixedLog);
    RecordingUser user;
    // Given midnight of 8 March, the initial filter proposes midnight of 7 March as its lower
    // bound but leaves both bounds switched off, so the first load below lists all four lines.
    ViewerFilter filter = ViewerFilter::Initial(Local(2026, 3, 8, 0, 0, 0));
    EXPECT_EQ(filter.fromTime, Local(2026, 3, 7, 0, 0, 0));
    EXPECT_FALSE(filter.fromEnabled || filter.toEnabled);

    auto all = LoadLogForViewer(log.path, filter.ReaderFilter(), user).records;
    ASSERT_EQ(all.size(), 4u);
    const char* words[] = {"Regular", "Warning", "Critical", "Critical"};
    for (size_t i = 0; i < all.size(); ++i) EXPECT_STREQ(LogRecordKindWord(all[i].kind), words[i]) << i;

    // The bound equals the second line's time to the second. "before ten" falls one second short
    // of it, "at ten" is kept because the bound is inclusive, and the two later lines go with the
    // critical kind.
    filter.fromEnabled = true;
    filter.fromTime = Local(2026, 3, 7, 10, 0, 0);
    filter.showCritical = false;  // the X line is critical for the filter too
    EXPECT_EQ(Descriptions(LoadLogForViewer(log.path, filter.ReaderFilter(), user).records),
              std::vector<std::string>{"at ten"});
    // An unknown kind letter is no damage: the line is listed and no question is asked.
    EXPECT_TRUE(user.prompts.empty());
}

TEST(ViewerListing, OnlyTheRotationNoticeOrNoFileListsNothingAndAsksNothing) {
    // The notice has a dash where other lines have a time. It must be passed over without being
    // listed and without being taken for a damaged line.
    LogFile log("I\t-\tLog file has been cleared. Old contents saved to /x/RAID.LOG.old\r\n");
    RecordingUser user;
    EXPECT_TRUE(LoadLogForViewer(log.path, {}, user).records.empty());
    EXPECT_TRUE(LoadLogForViewer(log.folder.File("missing"), {}, user).records.empty());
    EXPECT_TRUE(user.prompts.empty());
}

TEST(ViewerListing, ADamagedLineStopsLoadingAndAsksToRecreate) {
    // Each answer gets its own file, because Yes changes the contents.
    for (const PromptAnswer answer : {PromptAnswer::Yes, PromptAnswer::No}) {
        const std::string text = "I\t03/07/2026 09:00:00\tfirst\r\nno tab here\r\nI\t03/07/2026 10:00:00\tafter\r\n";
        LogFile log(text);
        RecordingUser user;
        user.answers = {answer};
        const auto records = LoadLogForViewer(log.path, {}, user).records;
        // What was read before the damaged line is kept under either answer, while "after" is not
        // listed although it is well formed.
        EXPECT_EQ(Descriptions(records), std::vector<std::string>{"first"});
        ASSERT_EQ(user.prompts.size(), 1u);
        EXPECT_EQ(user.prompts[0].text, "The log file is dameged. Do you want to recreate it?");
        EXPECT_EQ(user.prompts[0].caption, "Error");
        EXPECT_EQ(user.prompts[0].buttons, PromptButtons::YesNo);
        // Yes leaves an empty file in place; No leaves every byte as it was.
        EXPECT_EQ(ReadWhole(log.path), answer == PromptAnswer::Yes ? std::string() : text);
    }
}

TEST(ViewerSort, ColumnsCompareAsTheViewerDoes) {
    LogFile log(
        "W\t03/07/2026 10:00:00\tbeta\r\n"
        "I\t12/31/2025 23:00:00\tBeta\r\n"
        "E\t03/07/2026 09:00:00\talpha\r\n"
        "I\t03/07/2026 10:00:00\tsame time, later line\r\n");
    RecordingUser user;
    auto records = LoadLogForViewer(log.path, {}, user).records;
    // As text, "12/31/2025" would come before "03/07/2026" in descending order; as a time it is
    // the oldest and goes last. The two rows at 10:00:00 keep their file order even though the
    // sort is descending.
    SortLogRecords(records, LogColumn::Time, false);  // month/day/year read as a time, not as text
    EXPECT_EQ(Descriptions(records), (std::vector<std::string>{"beta", "same time, later line", "alpha", "Beta"}));
    SortLogRecords(records, LogColumn::Description, true);  // character codes: capitals first
    EXPECT_EQ(Descriptions(records), (std::vector<std::string>{"Beta", "alpha", "beta", "same time, later line"}));
    // Two rows are Regular, so only the kinds at both ends are checked: Regular sorts lowest and
    // Critical highest.
    SortLogRecords(records, LogColumn::Type, true);
    EXPECT_EQ(records.front().kind, LogRecordKind::Regular);
    EXPECT_EQ(records.back().kind, LogRecordKind::Critical);
}

// SortedLogOrder returns positions into the unsorted records, while SortLogRecords moves the
// records themselves; both must give the same sequence. Every column has ties here, such as three
// rows at 10:00:00, so a difference in how equal rows are ordered would show. Line numbers
// identify the rows, since descriptions repeat.
TEST(ViewerSort, TheRowOrderMatchesTheStableSortOfTheRecords) {
    LogFile log(
        "W\t03/07/2026 10:00:00\tb\r\nI\t03/07/2026 10:00:00\ta\r\nE\t01/02/2026 10:00:00\tb\r\n"
        "I\t03/07/2026 09:00:00\tc\r\nW\t03/07/2026 10:00:00\ta\r\n");
    RecordingUser user;
    const auto records = LoadLogForViewer(log.path, {}, user).records;
    for (const LogColumn column : {LogColumn::Type, LogColumn::Time, LogColumn::Description})
        for (const bool ascending : {true, false}) {
            auto sorted = records;
            SortLogRecords(sorted, column, ascending);
            std::vector<int> expected, got;
            for (const auto& r : sorted) expected.push_back(r.lineNumber);
            for (const uint32_t i : SortedLogOrder(records, column, ascending)) got.push_back(records[i].lineNumber);
            EXPECT_EQ(got, expected) << static_cast<int>(column) << " " << ascending;
        }
}

TEST(ViewerSort, AHeaderClickFlipsItsColumnAndAnotherStartsAscending) {
    LogSortState sort;
    EXPECT_EQ(sort.column(), -1);
    sort.HeaderClick(0);
    EXPECT_TRUE(sort.column() == 0 && sort.ascending());
    sort.HeaderClick(0);
    EXPECT_TRUE(sort.column() == 0 && !sort.ascending());
    sort.HeaderClick(2);
    EXPECT_TRUE(sort.column() == 2 && sort.ascending());
    // Set takes the direction as given and does not flip it.
    sort.Set(1, false);
    EXPECT_TRUE(sort.column() == 1 && !sort.ascending());
}

TEST(ViewerSave, WritesTheListedRowsInOrderAndNothingWhenNothingIsListed) {
    LogFile log(kMixedLog);
    RecordingUser user;
    auto records = LoadLogForViewer(log.path, {}, user).records;
    // Newest first gives 12:00, 11:00, 10:00, 09:59:59, so rows 0 and 3 used below are "odd
    // letter" and "before ten".
    SortLogRecords(records, LogColumn::Time, false);
    const std::string copy = log.folder.File(kSavedLogDefaultName);
    std::string error;
    ASSERT_TRUE(SaveLogRecords(copy, {records[0], records[3]}, error)) << error;
    // The copy holds the kind's word instead of the log's letter, and "Regular" is padded to the
    // eight characters of "Critical" so the columns line up.
    EXPECT_EQ(ReadWhole(copy),
              "Critical\t03/07/2026 12:00:00\todd letter\r\nRegular \t03/07/2026 09:59:59\tbefore ten\r\n");

    LogFilter none;
    none.showRegular = none.showWarning = none.showCritical = false;
    // Saving an empty list still succeeds and replaces the earlier copy with an empty file.
    ASSERT_TRUE(SaveLogRecords(copy, LoadLogForViewer(log.path, none, user).records, error));
    EXPECT_EQ(ReadWhole(copy), "");
    // The folder "missing" does not exist, so the file cannot be created and the error text must
    // be filled.
    EXPECT_FALSE(SaveLogRecords(log.folder.File("missing/dir.txt"), records, error));
    EXPECT_FALSE(error.empty());
}

TEST(ViewerClear, DeletesTheFileAndReportsWhenThereIsNone) {
    LogFile log(kMixedLog);
    std::string error;
    EXPECT_TRUE(ClearLogFile(log.path, error));
    EXPECT_NE(access(log.path.c_str(), F_OK), 0);
    // The first call removed the file rather than emptying it, so a second one has nothing to
    // delete and fails.
    EXPECT_FALSE(ClearLogFile(log.path, error));
    EXPECT_FALSE(error.empty());
}

}  // namespace
}  // namespace arvenza
