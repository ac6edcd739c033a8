// Reading the log back as the viewer does.
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>

#include "temp_folder.h"
#include "monitor/event_log_format.h"
#include "monitor/event_log_reader.h"
#include "util/local_time.h"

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

TEST(EventLogReader, TimesAtTheEdgeOfIntAreNoTimes) {
    // Shifting these by the year base or one month would overflow.
    for (const char* text : {"1/1/-2147483648 0:0:0", "-2147483648/1/2026 0:0:0", "1/1/-2147481749 0:0:0"}) {
        std::time_t time = 0;
        EXPECT_FALSE(ParseLogTime(text, time)) << text;
        EXPECT_TRUE(ParseLogText(std::string("E\t") + text + "\tforged\r\n", {}).records.empty()) << text;
    }
    std::time_t time = 0;
    EXPECT_TRUE(ParseLogTime("1/1/-2147481748 0:0:0", time));  // the lowest year that shifts
    EXPECT_TRUE(ParseLogTime("13/40/2026 25:61:61", time));     // out of the calendar, normalised as before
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

// The streaming parser gets the file in pieces that split lines, CR LF pairs
// and time fields anywhere; every split must read as the whole text does.
TEST(EventLogReader, PiecesSplitAnywhereReadAsTheWhole) {
    const std::string text = kSample + "I\t03/08/2026 00:00:00\tnext day\r\nno tab\r\nI\t03/08/2026 01:00:00\tafter\r\n";
    const LogReadResult whole = ParseLogText(text, {});
    ASSERT_EQ(whole.damagedLine, 8);
    for (size_t cut = 0; cut <= text.size(); ++cut) {
        std::vector<LogRecord> records;
        LogTextScanner scanner({}, [&records](const LogRecord& r) {
            records.push_back(r);
            return true;
        });
        scanner.Feed(std::string_view(text).substr(0, cut));
        scanner.Feed(std::string_view(text).substr(cut));
        scanner.End();
        ASSERT_EQ(records.size(), whole.records.size()) << cut;
        for (size_t i = 0; i < records.size(); ++i) {
            EXPECT_EQ(records[i].description, whole.records[i].description) << cut;
            EXPECT_EQ(records[i].timeText, whole.records[i].timeText) << cut;
            EXPECT_EQ(records[i].time, whole.records[i].time) << cut;
            EXPECT_EQ(records[i].lineNumber, whole.records[i].lineNumber) << cut;
        }
        EXPECT_EQ(scanner.damagedLine(), 8) << cut;
    }
}

// The hand parser and its hourly cache must agree with sscanf and mktime on
// every time text, the odd ones included, in zones with daylight saving of
// whole and of half hours (the gaps and repeated hours of 2026 are listed).
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) saved_ = old;
        ::setenv("TZ", zone, 1);
        ::tzset();
    }
    ~ZoneScope() {
        if (saved_) ::setenv("TZ", saved_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    std::optional<std::string> saved_;
};

TEST(EventLogReader, TimesReadAsTheLibraryReadsThem) {
    const char* texts[] = {
        "03/07/2026 09:00:00",   "3/7/2026 9:0:0",       " 03/07/2026  09:15:59",
        "03/07/2026\v09:15:30",  "03/07/2026 09:15",     "03/07/2026 09:15:xx",
        "03/07 /2026 09:00:00",  "+03/-7/2026 09:00:00", "13/40/2026 25:61:61",
        "02/29/2025 23:59:60",   "03/07/2026 09:00:00 trailing", "03/07/2026 09:00:00\x01",
        "000000000003/07/2026 09:00:00", "03/07/99999 09:00:00", "-", "",
        "12/31/1969 23:59:59",   "01/01/1970 00:00:00",  "03/29/2026 02:30:00",
        "10/25/2026 02:30:00",   "03/08/2026 02:30:00",  "11/01/2026 01:30:00",
        "10/04/2026 02:15:00",   "10/04/2026 02:45:00",  "04/05/2026 01:45:00",
    };
    for (const char* zone : {"UTC0", "Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        const ZoneScope scope(zone);
        for (const char* text : texts) {
            std::time_t expected = 0;
            const bool isTime = ParseLogTime(text, expected);
            const LogReadResult result = ParseLogText(std::string("I\t") + text + "\tx", {});
            ASSERT_EQ(result.records.size(), isTime ? 1u : 0u) << zone << " " << text;
            if (isTime) EXPECT_EQ(result.records[0].time, expected) << zone << " " << text;
        }
    }
}

// Local times become instants by arithmetic and localtime_r alone, right
// across every change of offset: the expected instants are the zone
// database's own (the earlier of a repeated time, a skipped time read with
// the offset before the change).
TEST(EventLogReader, LocalTimesAcrossOffsetChangesConvertWithoutTheLibrarysMktime) {
    const struct {
        const char* zone;
        const char* text;
        std::time_t instant;
    } cases[] = {
        {"UTC0", "03/07/2026 09:00:00", 1772874000},
        {"Europe/Berlin", "07/01/2026 12:00:00", 1782900000},
        {"Europe/Berlin", "03/29/2026 02:30:00", 1774747800},  // skipped: read as 03:30 summer time
        {"Europe/Berlin", "10/25/2026 01:59:59", 1792886399},
        {"Europe/Berlin", "10/25/2026 02:30:00", 1792888200},  // repeated: the first, in summer time
        {"Europe/Berlin", "10/25/2026 03:00:00", 1792893600},
        {"Europe/Berlin", "02/30/2026 10:00:00", 1772442000},  // counts on into March, as mktime does
        {"America/New_York", "03/08/2026 02:30:00", 1772955000},
        {"America/New_York", "11/01/2026 01:30:00", 1793511000},
        {"America/New_York", "01/15/2026 23:59:60", 1768539600},
        {"Australia/Lord_Howe", "10/04/2026 02:15:00", 1791042300},  // a half-hour gap
        {"Australia/Lord_Howe", "10/04/2026 02:30:00", 1791041400},
        {"Australia/Lord_Howe", "04/05/2026 01:45:00", 1775313900},
    };
    for (const auto& c : cases) {
        const ZoneScope scope(c.zone);
        std::time_t parsed = 0;
        ASSERT_TRUE(ParseLogTime(c.text, parsed)) << c.zone << " " << c.text;
        EXPECT_EQ(parsed, c.instant) << c.zone << " " << c.text;
        const LogReadResult read = ParseLogText(std::string("I\t") + c.text + "\tx", {});
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_EQ(read.records[0].time, c.instant) << c.zone << " " << c.text;
    }
    // Every ten minutes of a year written as the log writes it reads back as
    // the same instant, or (in a repeated hour) as the earlier one that
    // shows the same time; a log spanning the year reads the same way.
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe"}) {
        const ZoneScope scope(zone);
        constexpr std::time_t kStart = 1767225600, kYear = 365 * 86400, kStep = 600;  // from 2026-01-01 UTC
        std::string log;
        std::vector<std::time_t> written;
        int mismatches = 0;
        for (std::time_t t = kStart; t < kStart + kYear; t += kStep) {
            std::tm local{};
            ASSERT_TRUE(localtime_r(&t, &local));
            const std::string line = FormatLogLine('I', local, "x");
            log += line;
            written.push_back(t);
            const CivilTime civil{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                  local.tm_hour, local.tm_min, local.tm_sec};
            const std::time_t back = *LocalCivilToTime(civil);
            std::tm again{};
            localtime_r(&back, &again);
            if (back > t || again.tm_hour != local.tm_hour || again.tm_min != local.tm_min ||
                again.tm_mday != local.tm_mday || (back != t && back + 2 * 3600 < t))
                ++mismatches;
            written.back() = back;
        }
        EXPECT_EQ(mismatches, 0) << zone;
        const LogReadResult read = ParseLogText(log, {});
        ASSERT_EQ(read.records.size(), written.size()) << zone;
        for (size_t i = 0; i < written.size(); ++i)
            ASSERT_EQ(read.records[i].time, written[i]) << zone << " " << read.records[i].timeText;
    }
}

// Offsets are kept per day for a listing: entries hours apart, in years
// before and past the zone files' last change (2037), read as each entry
// converted alone does, across every change of offset, the half-hour kind
// included; and the kept offset is the zone's at every quarter hour.
TEST(EventLogReader, OffsetsKeptPerDayReadAsEachTimeAlone) {
    constexpr std::time_t kHour = 3600, kQuarter = 900, kDaysSpan = 400 * 86400;
    const std::time_t starts[] = {1767225600 /* 2026 */, 2208988800 /* 2040 */, 4070908800 /* 2099 */};
    for (const char* zone : {"Europe/Berlin", "America/New_York", "Australia/Lord_Howe", "Asia/Kathmandu"}) {
        const ZoneScope scope(zone);
        for (const std::time_t start : starts) {
            UtcOffsetCache offsets;
            for (std::time_t t = start; t < start + kDaysSpan; t += kQuarter)
                ASSERT_EQ(offsets.At(t), UtcOffsetAt(t)) << zone << " at " << t;
            std::string log;
            std::vector<std::time_t> alone;
            // An entry every hour and 47 seconds: each starts an hour of its own.
            for (std::time_t t = start; t < start + kDaysSpan; t += kHour + 47) {
                std::tm local{};
                ASSERT_TRUE(localtime_r(&t, &local));
                log += FormatLogLine('I', local, "x");
                alone.push_back(*LocalCivilToTime({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
                                                   local.tm_hour, local.tm_min, local.tm_sec}));
            }
            const LogReadResult read = ParseLogText(log, {});
            ASSERT_EQ(read.records.size(), alone.size()) << zone;
            for (size_t i = 0; i < alone.size(); ++i)
                ASSERT_EQ(read.records[i].time, alone[i]) << zone << " " << read.records[i].timeText;
        }
    }
}

TEST(EventLogReader, ScanStopsWhenTheVisitorSaysSo) {
    testing::TempFolder folder;
    testing::WriteWhole(folder.File("RAID.LOG"), kSample);
    std::vector<std::string> seen;
    const LogScanSummary summary = ScanLogFile(folder.File("RAID.LOG"), {}, [&seen](const LogRecord& r) {
        seen.push_back(r.description);
        return seen.size() < 2;
    });
    EXPECT_TRUE(summary.opened);
    EXPECT_FALSE(summary.Damaged());
    EXPECT_EQ(seen, (std::vector<std::string>{"regular", "warning"}));
}

}  // namespace
}  // namespace arvenza
