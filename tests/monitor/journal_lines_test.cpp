// Lines for the journal: when a stream is the one the service manager
// named, and the priority prefix each line then carries.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <gtest/gtest.h>

#include "monitor/journal_lines.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::TempFolder;

// Checks how a stream is recognised as the journal and what a message looks like once written to
// it. DeviceInode gives the "device:inode" text of an open descriptor, or an empty string when
// fstat fails; the first test holds that text, and damaged forms of it, against IsJournalStream.
// The second test goes from a log entry's kind to its priority, then to prefixed lines, and
// finally through JournalLines into a file that is read back while still open.
std::string DeviceInode(int fd) {
    struct stat st {};
    if (::fstat(fd, &st) != 0) return {};
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

TEST(JournalLines, OnlyTheNamedStreamIsTheJournal) {
    TempFolder folder;
    std::FILE* journal = std::fopen(folder.File("journal").c_str(), "w");
    // Both files lie in one folder and stay open together, so they differ by inode and the
    // comparison cannot pass on the device alone.
    std::FILE* other = std::fopen(folder.File("other").c_str(), "w");
    ASSERT_TRUE(journal && other);
    const std::string named = DeviceInode(::fileno(journal));
    struct stat st {};
    ASSERT_EQ(::fstat(::fileno(journal), &st), 0);
    // The whole text has to match. For device 5 and inode 12 only "5:12" is accepted, while "5",
    // ":12", "5:12x" and "5:13" are refused.
    const struct {
        const char* what;
        std::FILE* stream;
        std::string variable;
        bool journal;
    } cases[] = {
        {"the named stream", journal, named, true},
        {"another file (output redirected under the service)", other, named, false},
        {"unset", journal, "", false},
        {"device only", journal, std::to_string(st.st_dev), false},
        {"trailing text", journal, named + "x", false},
        {"no device", journal, ":" + std::to_string(st.st_ino), false},
        {"not numbers", journal, "a:b", false},
        {"the inode off by one", journal, std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino + 1), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsJournalStream(::fileno(c.stream), c.variable.c_str()), c.journal) << c.what;
    }
    // A null pointer is what getenv returns for an unset variable. It is checked apart from the
    // table, whose std::string cannot hold one.
    EXPECT_FALSE(IsJournalStream(::fileno(journal), nullptr));
    std::fclose(journal);
    std::fclose(other);
}

TEST(JournalLines, EachLineCarriesThePriorityOfItsKind) {
    EXPECT_EQ(PriorityOfKind(LogEntryKind::Error), LinePriority::Error);
    EXPECT_EQ(PriorityOfKind(LogEntryKind::Warning), LinePriority::Warning);
    EXPECT_EQ(PriorityOfKind(LogEntryKind::Information), LinePriority::Info);
    // A line break at the end closes the last line and does not open another, so "Unplugged\n"
    // gives one line. Blank lines inside a text keep their own prefix, and an empty text still
    // gives one prefixed line.
    const struct {
        LinePriority priority;
        std::string text, lines;
    } cases[] = {
        {LinePriority::Error, "Disk failed", "<3>Disk failed\n"},
        {LinePriority::Warning, "Unplugged\n", "<4>Unplugged\n"},
        {LinePriority::Info, "first\nsecond", "<6>first\n<6>second\n"},
        {LinePriority::Info, "", "<6>\n"},
        {LinePriority::Error, "a\n\nb\n", "<3>a\n<3>\n<3>b\n"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrefixedLines(c.priority, c.text), c.lines) << c.text;

    TempFolder folder;
    // Without the journal the prefixes are left out, but each message still ends with a line
    // break.
    for (const bool journal : {true, false}) {
        const std::string path = folder.File(journal ? "journal" : "terminal");
        std::FILE* stream = std::fopen(path.c_str(), "w");
        ASSERT_TRUE(stream);
        JournalLines lines(stream, journal);
        lines.Write(LinePriority::Error, "Critical error: Disk failed");
        // This message brings its own line break, which must not be doubled.
        lines.Write(LinePriority::Info, "Stopped.\n");
        // Written through at once: another process may read it next.
        EXPECT_EQ(ReadWhole(path), journal ? "<3>Critical error: Disk failed\n<6>Stopped.\n"
                                           : "Critical error: Disk failed\nStopped.\n");
        std::fclose(stream);
    }
}

}  // namespace
}  // namespace arvenza
