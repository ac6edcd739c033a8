// Reading the log back as the viewer does.
#include <gtest/gtest.h>

#include "temp_folder.h"
#include "monitor/event_log_format.h"
#include "monitor/event_log_reader.h"

namespace arvenza {
namespace {

std::time_t Local(int year, int month, int day, int hour, int minute, int second) {
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = -1;
    return std::mktime(&t);
}

std::vector<std::string> Descriptions(const LogReadResult& result) {
    std::vector<std::string> out;
    for (const auto& r : result.records) out.push_back(r.description);
    return out;
}

const std::string kSample =
    "I\t-\tLog file has been cleared. Old contents saved to /v/RAID.LOG.old\r\n"
    "I\t03/07/2026 09:00:00\tregular\r\n"
    "W\t03/07/2026 10:00:00\twarning\r\n"
    "E\t03/07/2026 11:00:00\tcritical\r\n"
    "X\t03/07/2026 12:00:00\todd\r\n"
    "I\t03/07/2026 13:00:00\r\n";

TEST(EventLogReader, KindsNoticeAndSingleTab) {
    const LogReadResult result = ParseLogText(kSample, {});
    EXPECT_FALSE(result.Damaged());
    ASSERT_EQ(result.records.size(), 5u);
    const LogRecordKind kinds[] = {LogRecordKind::Regular, LogRecordKind::Warning, LogRecordKind::Critical,
                                   LogRecordKind::Critical, LogRecordKind::Regular};
    for (size_t i = 0; i < 5; ++i) EXPECT_EQ(result.records[i].kind, kinds[i]) << i;
    EXPECT_EQ(result.records[0].timeText, "03/07/2026 09:00:00");
    EXPECT_EQ(result.records[0].lineNumber, 2);
    EXPECT_EQ(result.records[0].time, Local(2026, 3, 7, 9, 0, 0));
    EXPECT_EQ(result.records[4].description, "");  // a single TAB: no description
    EXPECT_EQ(SavedLogLine(result.records[3]), "Critical\t03/07/2026 12:00:00\todd");
    EXPECT_EQ(SavedLogLine(result.records[0]), "Regular \t03/07/2026 09:00:00\tregular");

    EXPECT_TRUE(ParseLogText(RotationNoticeLine("/v/RAID.LOG"), {}).records.empty());
}

TEST(EventLogReader, FiltersByKindAndInclusiveBounds) {
    LogFilter filter;
    filter.showRegular = false;
    EXPECT_EQ(Descriptions(ParseLogText(kSample, filter)), (std::vector<std::string>{"warning", "critical", "odd"}));

    filter = {};
    filter.showCritical = false;  // the X line counts as critical
    EXPECT_EQ(Descriptions(ParseLogText(kSample, filter)), (std::vector<std::string>{"regular", "warning", ""}));

    filter = {};
    filter.from = Local(2026, 3, 7, 10, 0, 0);
    filter.to = Local(2026, 3, 7, 12, 0, 0);
    EXPECT_EQ(Descriptions(ParseLogText(kSample, filter)), (std::vector<std::string>{"warning", "critical", "odd"}));
}

TEST(EventLogReader, DamagedLineStopsWithTheRowsSoFar) {
    const std::string text = "I\t03/07/2026 09:00:00\tbefore\r\nno tab here\r\nI\t03/07/2026 09:00:01\tafter\r\n";
    const LogReadResult result = ParseLogText(text, {});
    EXPECT_EQ(result.damagedLine, 2);
    EXPECT_EQ(Descriptions(result), std::vector<std::string>{"before"});

    // An empty line has no TAB either; a last line without its end still counts.
    EXPECT_EQ(ParseLogText("I\t03/07/2026 09:00:00\ta\r\n\r\n", {}).damagedLine, 2);
    EXPECT_EQ(Descriptions(ParseLogText("I\t03/07/2026 09:00:00\tlast", {})), std::vector<std::string>{"last"});
}

TEST(EventLogReader, MissingFileIsAnEmptyList) {
    testing::TempFolder folder;
    const LogReadResult missing = ReadLogFile(folder.File("RAID.LOG"), {});
    EXPECT_FALSE(missing.opened);
    EXPECT_FALSE(missing.Damaged());
    EXPECT_TRUE(missing.records.empty());

    testing::WriteWhole(folder.File("RAID.LOG"), kSample);
    EXPECT_EQ(ReadLogFile(folder.File("RAID.LOG"), {}).records.size(), 5u);
}

}  // namespace
}  // namespace arvenza
