// arvenzactl log and log add: the writer and the viewer's parsing from the
// command line.
#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdio>
#include <optional>

#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::RunArvenzactl;
using testing::TempFolder;
using testing::WriteWhole;

// Each test gets its own temporary folder, settings file and log path, so runs share no state. The
// program finds the log only through the LogFile value in the settings, which is why a test can
// move the log by rewriting that file before calling Run.
class LogCliTest : public ::testing::Test {
protected:
    // A skip raised here also keeps the test body from running, so no test has to check for the
    // program itself.
    void SetUp() override {
        if (!testing::ArvenzactlBuilt()) GTEST_SKIP() << "arvenzactl is not built";
        WriteWhole(settings, "REGEDIT4\n\"LogFile\"=\"" + log + "\"\n");
    }
    // Puts the settings option ahead of the caller's arguments, so {"log"} runs as --settings, the
    // path, log. The list is taken by value, so the insert leaves the caller's copy alone.
    testing::ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", settings});
        return RunArvenzactl(folder, args);
    }
    // Must stay above the two paths: members are initialised in declaration order and both call
    // folder.File.
    TempFolder folder;
    const std::string settings = folder.File("settings.reg");
    const std::string log = folder.File("RAID.LOG");
};

// Exit code 0 means written and 2 means the arguments were refused. A refused add must leave the
// log byte for byte as the good one left it.
TEST_F(LogCliTest, AddWritesThroughTheWriterAndRefusesBadInput) {
    ASSERT_EQ(Run({"log", "add", "W", "Administrator's note"}).exitCode, 0);
    const std::string text = ReadWhole(log);
    EXPECT_TRUE(text.starts_with("W\t")) << text;
    EXPECT_TRUE(text.ends_with("\tAdministrator's note\r\n")) << text;

    // X is not an accepted kind letter. A tab or a line feed in the text would pass for another
    // field or another record, because the log keeps one tab-separated record per line.
    EXPECT_EQ(Run({"log", "add", "X", "odd"}).exitCode, 2);
    EXPECT_EQ(Run({"log", "add", "I", "two\tfields"}).exitCode, 2);
    EXPECT_EQ(Run({"log", "add", "I", "two\nlines"}).exitCode, 2);
    EXPECT_EQ(ReadWhole(log), text);
}

// Covers a file that opens but takes no bytes and one whose parent folder does not exist. Both
// give exit code 1, apart from the 2 for bad arguments, with a message of their own.
TEST_F(LogCliTest, AddFailsWhenTheEntryIsNotWritten) {
    // /dev/full opens, then refuses every byte as a full file system does
    // (reached through a link, so the lock file stays in the folder).
    const std::string full = folder.File("FULL.LOG");
    std::filesystem::create_symlink("/dev/full", full);
    const struct {
        std::string logFile;
        const char* says;
    } cases[] = {
        {full, "was not written"},
        {folder.File("missing/RAID.LOG"), "cannot write the log file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.logFile);
        WriteWhole(settings, "REGEDIT4\n\"LogFile\"=\"" + c.logFile + "\"\n");
        const auto run = Run({"log", "add", "I", "note"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
}

// The first record, with "-" in place of a time, is left out of the listing but does not count as
// damage. Kinds are padded to eight characters, the length of "Critical", so the columns line up.
TEST_F(LogCliTest, ListsAsTheViewerAndReportsDamage) {
    WriteWhole(log,
               "I\t-\tLog file has been cleared. Old contents saved to " + log + ".old\r\n"
               "I\t03/07/2026 09:00:00\tregular\r\n"
               "W\t03/07/2026 10:00:00\twarning\r\n"
               "E\t03/08/2026 11:00:00\tcritical\r\n");
    auto run = Run({"log"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_EQ(run.out,
              "Regular \t03/07/2026 09:00:00\tregular\n"
              "Warning \t03/07/2026 10:00:00\twarning\n"
              "Critical\t03/08/2026 11:00:00\tcritical\n");

    // Kinds may be given as a letter or a word, in either case. The warning at 10:00:00 passes a
    // start of 10:00, so that bound is inclusive, and an end without a time takes in its whole
    // day. The regular entry fails on kind and on start, the critical one of 03/08 on the end.
    run = Run({"log", "--kind", "W,critical", "--since", "2026-03-07 10:00", "--until", "2026-03-07", "--json"});
    EXPECT_EQ(run.exitCode, 0) << run.err;
    const auto json = nlohmann::json::parse(run.out);
    ASSERT_EQ(json["entries"].size(), 1u) << run.out;
    EXPECT_EQ(json["entries"][0]["description"], "warning");
    // Lines are counted from 1 in the file, not in the result: the notice is 1, the regular entry
    // 2, the warning 3.
    EXPECT_EQ(json["entries"][0]["line"], 3);

    EXPECT_EQ(Run({"log", "--since", "yesterday"}).exitCode, 2);

    // Reading stops at the first damaged line: the entry before it is still printed, the valid one
    // after it is not, and the exit code becomes 1.
    WriteWhole(log, "I\t03/07/2026 09:00:00\tbefore\r\ngarbage\r\nI\t03/07/2026 09:00:01\tafter\r\n");
    run = Run({"log"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.out, "Regular \t03/07/2026 09:00:00\tbefore\n");
    EXPECT_NE(run.err.find("damaged at line 2"), std::string::npos) << run.err;
}

// The JSON is written as the records are read: it must still be one whole
// document for no entries, a missing file, damage and text that is not UTF-8.
TEST_F(LogCliTest, StreamedJsonIsWholeInEveryEnding) {
    struct Case {
        const char* name;
        // No value means no file at all, which must be told apart from an empty file: both give no
        // entries, but only the empty one reports that it exists.
        std::optional<std::string> text;
        size_t entries;
        bool exists;
        std::optional<int> damagedLine;
    };
    const Case cases[] = {
        {"missing", std::nullopt, 0, false, std::nullopt},
        {"empty", "", 0, true, std::nullopt},
        {"damaged", "I\t03/07/2026 09:00:00\ta \"quoted\" \xff\r\ngarbage\r\n", 1, true, 2},
        {"two", "I\t03/07/2026 09:00:00\ta\r\nW\t03/07/2026 09:00:01\tb\\c\r\n", 2, true, std::nullopt},
    };
    for (const Case& c : cases) {
        // Clears the file left by the case before, or a case without text would read old entries.
        std::remove(log.c_str());
        if (c.text) WriteWhole(log, *c.text);
        const auto run = Run({"log", "--json"});
        // With exceptions off, bad JSON comes back as a discarded value, so the failure can show
        // the case name and the raw output.
        const auto json = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << c.name << ": " << run.out;
        EXPECT_EQ(json["file"], log) << c.name;
        EXPECT_EQ(json["entries"].size(), c.entries) << c.name;
        EXPECT_EQ(json["exists"], c.exists) << c.name;
        EXPECT_EQ(json["read_failed"], false) << c.name;
        // Without damage the member is expected to be JSON null, not 0.
        EXPECT_EQ(json["damaged_line"], c.damagedLine ? nlohmann::json(*c.damagedLine) : nlohmann::json()) << c.name;
    }
    WriteWhole(log, "I\t03/07/2026 09:00:00\ta \"quoted\" \xff\r\n");
    const auto json = nlohmann::json::parse(Run({"log", "--json"}).out);
    // The lone byte ff is not valid UTF-8 and comes out as U+FFFD, the bytes ef bf bd. The quotes
    // survive because the writer escapes them and the parser undoes that.
    EXPECT_EQ(json["entries"][0]["description"], "a \"quoted\" \xef\xbf\xbd");
    EXPECT_EQ(json["entries"][0]["kind"], "Regular");
    EXPECT_EQ(json["entries"][0]["time"], "03/07/2026 09:00:00");
}

// Each entry's time also in ISO 8601, with the offset its date had in the
// zone the log was written in (winter and summer differ).
TEST_F(LogCliTest, JsonTimesCarryTheirOffset) {
    WriteWhole(log, "I\t03/07/2026 09:00:00\twinter\r\nI\t07/15/2026 23:30:05\tsummer\r\n");
    struct Case {
        const char* zone;
        const char* winter;
        const char* summer;
    };
    // POSIX zone rules count hours west of Greenwich, so CET-1 is +01:00. In the last zone summer
    // time starts on the second Sunday of March, 8 March in 2026, so the entry of 7 March still
    // has -05:00 while July has -04:00.
    for (const Case& c : {Case{"TZ=CET-1CEST,M3.5.0,M10.5.0/3", "2026-03-07T09:00:00+01:00", "2026-07-15T23:30:05+02:00"},
                          Case{"TZ=UTC0", "2026-03-07T09:00:00+00:00", "2026-07-15T23:30:05+00:00"},
                          Case{"TZ=EST5EDT,M3.2.0,M11.1.0", "2026-03-07T09:00:00-05:00", "2026-07-15T23:30:05-04:00"}}) {
        SCOPED_TRACE(c.zone);
        // Calls the runner directly because Run has no way to pass the zone to the program's
        // environment.
        const auto run = RunArvenzactl(folder, {"--settings", settings, "log", "--json"}, {c.zone});
        const auto json = nlohmann::json::parse(run.out, nullptr, false);
        ASSERT_FALSE(json.is_discarded()) << run.out << run.err;
        ASSERT_EQ(json["entries"].size(), 2u) << run.out;
        EXPECT_EQ(json["entries"][0]["time_iso8601"], c.winter);
        EXPECT_EQ(json["entries"][1]["time_iso8601"], c.summer);
        EXPECT_EQ(json["schema_version"], 1);
    }
}

}  // namespace
}  // namespace arvenza
