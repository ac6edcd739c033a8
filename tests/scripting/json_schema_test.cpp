// The helpers behind the JSON documents: a setting's name as a key, a
// time in ISO 8601 with its offset (including a log entry's, derived
// without a zone lookup), and which texts go into a string unescaped.
#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "monitor/event_log_reader.h"
#include "monitor/log_record_time.h"
#include "util/iso8601.h"
#include "util/json_plain_text.h"
#include "util/json_schema.h"

namespace arvenza {
namespace {

TEST(JsonSchemaTest, SettingNamesBecomeSnakeCaseKeys) {
    const std::pair<const char*, const char*> cases[] = {
        {"LogFile", "log_file"}, {"FileSize", "file_size"}, {"Send", "send"},
        {"CAFile", "ca_file"},   {"PasswordFile", "password_file"}, {"User", "user"},
        {"ABC", "abc"},          {"already_snake", "already_snake"}, {"", ""},
    };
    for (const auto& [name, key] : cases) EXPECT_EQ(SnakeCaseKey(name), key) << name;
}

TEST(JsonSchemaTest, TimesAreWrittenWithTheirOffset) {
    const std::time_t noon = UtcSecondsOf(2026, 3, 7, 12, 0, 0);
    EXPECT_EQ(Iso8601Of(noon, 0).str(), "2026-03-07T12:00:00+00:00");
    EXPECT_EQ(Iso8601Of(noon, 3600).str(), "2026-03-07T13:00:00+01:00");
    EXPECT_EQ(Iso8601Of(noon, -(9 * 3600 + 30 * 60)).str(), "2026-03-07T02:30:00-09:30");
    EXPECT_EQ(Iso8601Of(noon, 5 * 3600 + 45 * 60).str(), "2026-03-07T17:45:00+05:45");
    EXPECT_EQ(Iso8601Of(UtcSecondsOf(12026, 1, 2, 3, 4, 5), 0).str(), "12026-01-02T03:04:05+00:00");
    // Fields already broken down: taken as they are when in range, refused otherwise.
    EXPECT_EQ(Iso8601OfFields(2024, 2, 29, 23, 59, 59, -3600).str(), "2024-02-29T23:59:59-01:00");
    for (const auto& f : {std::array{2026, 2, 29, 0, 0, 0}, std::array{2026, 13, 1, 0, 0, 0},
                          std::array{2026, 1, 1, 24, 0, 0}, std::array{2026, 1, 1, 0, 60, 0},
                          std::array{2026, 1, 1, 0, 0, 60}, std::array{2026, 0, 1, 0, 0, 0}})
        EXPECT_EQ(Iso8601OfFields(f[0], f[1], f[2], f[3], f[4], f[5], 0).length, 0u) << f[1] << "/" << f[2];
    // Carries over month, year and leap day as mktime would.
    EXPECT_EQ(UtcSecondsOf(2026, 13, 1, 0, 0, 0), UtcSecondsOf(2027, 1, 1, 0, 0, 0));
    EXPECT_EQ(UtcSecondsOf(2024, 2, 30, 0, 0, 0), UtcSecondsOf(2024, 3, 1, 0, 0, 0));
    EXPECT_EQ(UtcSecondsOf(1970, 1, 1, 0, 0, 0), 0);
    EXPECT_EQ(UtcSecondsOf(1969, 12, 31, 23, 59, 59), -1);
    for (std::time_t t : {std::time_t{0}, std::time_t{951782400}, std::time_t{1772884800}, std::time_t{4102444799}}) {
        std::tm u{};
        gmtime_r(&t, &u);
        EXPECT_EQ(UtcSecondsOf(u.tm_year + 1900, u.tm_mon + 1, u.tm_mday, u.tm_hour, u.tm_min, u.tm_sec), t);
    }
}

// A zone with summer time, as a POSIX rule (no zone files needed).
class ZoneScope {
public:
    explicit ZoneScope(const char* zone) {
        if (const char* old = std::getenv("TZ")) old_ = old;
        setenv("TZ", zone, 1);
        tzset();
    }
    ~ZoneScope() {
        if (old_.empty()) unsetenv("TZ");
        else setenv("TZ", old_.c_str(), 1);
        tzset();
    }

private:
    std::string old_;
};

TEST(JsonSchemaTest, ALogEntrysTimeCarriesTheOffsetOfItsSeason) {
    ZoneScope zone("CET-1CEST,M3.5.0,M10.5.0/3");
    const LogReadResult read = ParseLogText(
        "I\t01/15/2026 10:00:00\twinter\nI\t07/15/2026 10:00:00\tsummer\nI\t1/2/2026 3:04:05\tshort fields\n"
        "I\t12/31/2026 23:59:60\tleap second\n",
        LogFilter{});
    ASSERT_EQ(read.records.size(), 4u);
    EXPECT_EQ(LogRecordIso8601(read.records[0]).str(), "2026-01-15T10:00:00+01:00");
    EXPECT_EQ(LogRecordIso8601(read.records[1]).str(), "2026-07-15T10:00:00+02:00");
    EXPECT_EQ(LogRecordIso8601(read.records[2]).str(), "2026-01-02T03:04:05+01:00");
    EXPECT_EQ(LogRecordIso8601(read.records[3]).str(), "2027-01-01T00:00:00+01:00");
    for (const LogRecord& record : read.records) {
        std::tm local{};
        localtime_r(&record.time, &local);
        const std::string iso = LogRecordIso8601(record).str();
        EXPECT_EQ(iso.substr(19), local.tm_gmtoff == 3600 ? "+01:00" : "+02:00") << iso;
    }
}

// A listing writes its entries' times through a writer that keeps the
// date, hour and offset of the entry before. In file order, across hours,
// days and years, the changes of the offset (a skipped hour, a repeated
// one, half-hour zones whose offset changes within an hour's label) and
// the forms it does not keep, it writes what each entry alone gets.
TEST(JsonSchemaTest, AListingsTimesAreThoseOfEachEntryAlone) {
    const struct Case {
        const char* zone;
        std::vector<std::pair<const char*, const char*>> timesAndIso;  // empty: only as the entry alone
    } cases[] = {
        {"CET-1CEST,M3.5.0,M10.5.0/3",
         {{"03/07/2026 09:00:00", "2026-03-07T09:00:00+01:00"},
          {"03/07/2026 09:59:59", "2026-03-07T09:59:59+01:00"},
          {"03/07/2026 10:00:00", "2026-03-07T10:00:00+01:00"},
          {"03/08/2026 10:00:00", "2026-03-08T10:00:00+01:00"},
          {"03/08/2027 10:00:01", "2027-03-08T10:00:01+01:00"},
          {"03/29/2026 01:59:59", "2026-03-29T01:59:59+01:00"},
          {"03/29/2026 02:30:00", "2026-03-29T02:30:00+01:00"},  // skipped: read with the offset before
          {"03/29/2026 03:00:00", "2026-03-29T03:00:00+02:00"},
          {"03/29/2026 03:59:60", ""},  // a leap second carries into the next hour
          {"03/29/2026 03:59:59", "2026-03-29T03:59:59+02:00"},
          {"10/25/2026 02:59:59", "2026-10-25T02:59:59+02:00"},  // repeated: the first
          {"10/25/2026 02:00:00", "2026-10-25T02:00:00+02:00"},
          {"10/25/2026 03:00:00", "2026-10-25T03:00:00+01:00"},
          {"10/25/2026 03:60:00", ""},
          {"10/25/2026 03:00:07", "2026-10-25T03:00:07+01:00"},
          {"02/30/2026 03:00:00", ""},  // counts on into March
          {"02/30/2026 03:00:01", ""},
          {"3/7/2026 9:0:0", "2026-03-07T09:00:00+01:00"},
          {"03/07/2026 09:00:00 trailing", ""},
          {"03/07/2026 09:00:05", "2026-03-07T09:00:05+01:00"},
          {"12/31/2026 23:59:60", "2027-01-01T00:00:00+01:00"},
          {"12/31/2026 23:59:59", "2026-12-31T23:59:59+01:00"}}},
        {"<+1030>-10:30<+11>-11,M10.1.0,M4.1.0",
         {{"10/04/2026 01:50:00", "2026-10-04T01:50:00+10:30"},
          {"10/04/2026 02:15:00", "2026-10-04T02:15:00+10:30"},  // in the half-hour gap
          {"10/04/2026 02:45:00", "2026-10-04T02:45:00+11:00"},  // same hour, the new offset
          {"10/04/2026 02:20:00", "2026-10-04T02:20:00+10:30"},
          {"04/05/2026 01:45:00", "2026-04-05T01:45:00+11:00"},
          {"04/05/2026 01:15:00", "2026-04-05T01:15:00+11:00"}}},
        {"<-0330>3:30", {{"07/01/2026 12:00:00", "2026-07-01T12:00:00-03:30"}, {"07/01/2026 12:34:56", ""}}},
    };
    for (const Case& c : cases) {
        ZoneScope zone(c.zone);
        std::string log;
        for (const auto& [time, iso] : c.timesAndIso) log += std::string("I\t") + time + "\tx\n";
        const LogReadResult read = ParseLogText(log, LogFilter{});
        ASSERT_EQ(read.records.size(), c.timesAndIso.size()) << c.zone;
        LogRecordIso8601Writer writer;
        for (size_t i = 0; i < read.records.size(); ++i) {
            const std::string alone = LogRecordIso8601(read.records[i]).str();
            EXPECT_EQ(writer.Of(read.records[i]).str(), alone) << c.zone << " " << read.records[i].timeText;
            if (*c.timesAndIso[i].second) {
                EXPECT_EQ(alone, c.timesAndIso[i].second) << c.zone;
            }
        }
    }
}

// The plain check (and the copy that makes it) reads sixteen or eight
// bytes at a time: a byte that needs escaping, or is not ASCII, is found
// wherever it sits, in a whole block or word or in the last one that
// overlaps it; what passes is what the library writes as it is, and is
// copied whole.
TEST(JsonSchemaTest, APlainTextIsOneTheLibraryWritesAsItIs) {
    std::string plainBytes;
    for (int c = ' '; c <= '~'; ++c)
        if (c != '"' && c != '\\') plainBytes += static_cast<char>(c);
    const char needEscaping[] = {'"', '\\', '\0', '\x01', '\x1f', '\n', '\t', '\x7f', '\x80', '\xc3', '\xff'};
    constexpr size_t kOddLengths = 40;  // two blocks and more, the last one overlapping
    EXPECT_TRUE(IsPlainJsonText(std::string_view()));
    for (size_t length = 0; length <= 2 * plainBytes.size(); ++length) {
        std::string text;
        for (size_t i = 0; i < length; ++i) text += plainBytes[(i * 7 + length) % plainBytes.size()];
        ASSERT_TRUE(IsPlainJsonText(text)) << text;
        EXPECT_EQ(nlohmann::json(text).dump(), '"' + text + '"');
        std::string copy(length, '\0');
        EXPECT_EQ(CopyPlainJsonText(copy.data(), text), copy.data() + length);
        EXPECT_EQ(copy, text);
        for (size_t at = 0; at < length && length <= kOddLengths; ++at)
            for (const char c : needEscaping) {
                std::string odd = text;
                odd[at] = c;
                EXPECT_FALSE(IsPlainJsonText(odd)) << length << " " << at << " " << static_cast<int>(c);
                EXPECT_EQ(CopyPlainJsonText(copy.data(), odd), nullptr) << length << " " << at;
            }
    }
}

}  // namespace
}  // namespace arvenza
