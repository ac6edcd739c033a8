// The event log writer: the line format, the size test and rotation, silent
// loss, and the alert mail of critical entries.
#include <sys/resource.h>
#include <sys/socket.h>
#include <netinet/in.h>
#include <arpa/inet.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include <chrono>
#include <cstdlib>
#include <thread>
#include <filesystem>
#include <vector>

#include <gtest/gtest.h>

#include "loopback_port.h"
#include "smtp_tarpit.h"
#include "temp_folder.h"
#include "monitor/event_log.h"
#include "monitor/event_log_format.h"
#include "monitor/event_log_reader.h"
#include "platform/host_name.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

// 1 February 2026 08:03:04 local time.
std::tm FirstFebruary() {
    // Every expected line in these tests is built from this one moment. t.tm_isdst stays -1, so a
    // later mktime works out daylight saving for itself in whatever zone the test runs.
    std::tm t{};
    t.tm_year = 2026 - 1900;
    t.tm_mon = 1;
    t.tm_mday = 1;
    t.tm_hour = 8;
    t.tm_min = 3;
    t.tm_sec = 4;
    t.tm_isdst = -1;
    // mktime rewrites its argument, daylight flag included, so it runs on a copy and only the
    // weekday is taken over. CtimeText prints that weekday ("Sun"); without it the tm would say 0
    // on any date.
    std::tm copy = t;
    std::mktime(&copy);  // fills in the weekday
    t.tm_wday = copy.tm_wday;
    return t;
}

// The same moment as an instant, for SetClock. The log turns it back into local time, so its
// entries match lines formatted from FirstFebruary() in any zone.
std::time_t FirstFebruaryTime() {
    std::tm t = FirstFebruary();
    return std::mktime(&t);
}

// One SendMail call, its arguments copied so that they can be compared after the call has
// returned.
struct SentMail {
    std::string server, sender, recipient, subject, body;
};

// Takes the place of real mail: each call is recorded and answered with a preset result. Mails go
// out beside the writer and the vector has no lock, so a test that has caused a mail must call
// WaitForMail() before it reads sent.
class RecordingTransport : public MailTransport {
public:
    bool SendMail(const std::string& server, const std::string& sender, const std::string& recipient,
                  const std::string& subject, const std::string& body) override {
        sent.push_back({server, sender, recipient, subject, body});
        return succeed;
    }
    std::vector<SentMail> sent;
    // What the next SendMail calls return. A test sets it to false before the entry is written,
    // since the mail may be under way as soon as the append returns.
    bool succeed = true;
};

TEST(LogLineFormat, IsMonthDayYearWithCrLf) {
    // tm_mon counts from 0, so 1 is written as 02. Month and day differ here (02/01), which would
    // show up a swapped order.
    EXPECT_EQ(FormatLogLine('E', FirstFebruary(), "Disk failed"), "E\t02/01/2026 08:03:04\tDisk failed\r\n");
    // Single digits everywhere check the zero padding: 7 March 9:05:01 becomes 03/07/2026
    // 09:05:01. The weekday still belongs to February, which does no harm because the log line
    // does not print it.
    std::tm march = FirstFebruary();
    march.tm_mon = 2;
    march.tm_mday = 7;
    march.tm_hour = 9;
    march.tm_min = 5;
    march.tm_sec = 1;
    // An empty description keeps its TAB, so the line still has all three fields.
    EXPECT_EQ(FormatLogLine('I', march, ""), "I\t03/07/2026 09:05:01\t\r\n");
    // A dash stands where the time would be, which is how the notice differs from a dated entry;
    // the backup's name is the log path with .old added.
    EXPECT_EQ(RotationNoticeLine("/v/RAID.LOG"), "I\t-\tLog file has been cleared. Old contents saved to /v/RAID.LOG.old\r\n");
}

// The fixed alert text first, then what tells one server's alert from
// another's: in the body one line per fact, in the subject's tail.
TEST(LogLineFormat, AlertMailCarriesTheCtimeTextTheHostAndTheFacts) {
    // As in the C library's ctime, the day is padded with a space ("Feb  1") and the text ends in
    // its own newline.
    EXPECT_EQ(CtimeText(FirstFebruary()), "Sun Feb  1 08:03:04 2026\n");
    const std::string fixed =
        "Vantrel Arvenza\nA critical RAID error has occured at Sun Feb  1 08:03:04 2026\n\n"
        "Disk at Controller1-Channel1-Device1 failed\n";
    // lines is the tail that the facts add to the body; the expected body is fixed followed by
    // lines.
    struct Case {
        AlertFacts facts;
        const char* subject;
        const char* lines;
    };
    // An empty fact drops out of both texts together with its label and separator, while the host
    // is always named. With only a disk the subject goes straight from "srv1: " to "disk 2:1:1",
    // without a leading comma. In the last case CR and LF each turn into one space, so "A\r\n."
    // reads "A  ." with two.
    const Case cases[] = {
        {{}, "Critical RAID Error: srv1", "\nHost: srv1\n"},
        {{"RAID_1_0", "Critical", "1:1:1", "VZ3KQ"}, "Critical RAID Error: srv1: RAID_1_0 Critical, disk 1:1:1 S/N VZ3KQ",
         "\nHost: srv1\nArray: RAID_1_0\nState: Critical\nDisk: 1:1:1\nSerial number: VZ3KQ\n"},
        {{"", "", "2:1:1", ""}, "Critical RAID Error: srv1: disk 2:1:1", "\nHost: srv1\nDisk: 2:1:1\n"},
        // A fact cannot add a header line or end the message.
        {{"A\r\n.", "", "", ""}, "Critical RAID Error: srv1: A  .", "\nHost: srv1\nArray: A  .\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        EXPECT_EQ(AlertMailSubject("srv1", c.facts), c.subject);
        EXPECT_EQ(AlertMailBody(FirstFebruary(), "Disk at Controller1-Channel1-Device1 failed", "srv1", c.facts),
                  fixed + c.lines);
    }
    EXPECT_EQ(TestAlertSubject("srv1"), "Test of RAID alert mail: srv1");
}

// Gives each test a log in a folder of its own, with a stopped clock and recorded mail, so that
// whole files can be compared byte for byte.
class EventLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        log.SetLogFilePath(path);
        // The instant is captured by value, and every entry gets the same stamp however long the
        // test runs.
        log.SetClock([fixed = FirstFebruaryTime()] { return fixed; });
    }
    // Uses the log's own formatter, so these tests check which lines reach the file; the format
    // itself is pinned down by the LogLineFormat tests.
    std::string Line(char kind, const std::string& text) { return FormatLogLine(kind, FirstFebruary(), text); }

    // The order of these members matters. path is built from folder, and log is built on
    // transport; as members are destroyed in reverse, log goes first, while the transport and the
    // folder it uses still exist.
    TempFolder folder;
    const std::string path = folder.File("RAID.LOG");
    const std::string backup = path + ".old";
    RecordingTransport transport;
    EventLog log{transport};
};

// The notice belongs to rotation alone: a file that was not there before starts directly with its
// first entry.
TEST_F(EventLogTest, FirstEntryCreatesTheFileWithoutNotice) {
    log.AppendLogEntry(LogEntryKind::Information, "Array 'A' created.");
    log.AppendLogEntry(LogEntryKind::Warning, "Rescan failed.");
    EXPECT_EQ(ReadWhole(path), Line('I', "Array 'A' created.") + Line('W', "Rescan failed."));
    EXPECT_FALSE(std::filesystem::exists(backup));
}

TEST_F(EventLogTest, RotatesOnlyWhenStrictlyOverTheLimit) {
    // The limit counts in units of 1024 bytes: 50 * 1024 = 51200, the exact size written next.
    log.SetLogSizeLimitKB(50);
    const std::string exactly(51200, 'x');
    WriteWhole(path, exactly);
    // The size is tested before the entry is added. 51200 is not over 51200, so the entry is
    // appended even though it takes the file past the limit.
    log.AppendLogEntry(LogEntryKind::Information, "at the limit");
    EXPECT_EQ(ReadWhole(path), exactly + Line('I', "at the limit"));
    EXPECT_FALSE(std::filesystem::exists(backup));

    // At 51201 bytes the old contents move to the backup whole, and the entry that set off the
    // rotation goes into the new file, after the notice.
    const std::string over(51201, 'y');
    WriteWhole(path, over);
    log.AppendLogEntry(LogEntryKind::Information, "one byte over");
    EXPECT_EQ(ReadWhole(backup), over);
    EXPECT_EQ(ReadWhole(path), RotationNoticeLine(path) + Line('I', "one byte over"));
}

TEST_F(EventLogTest, SecondRotationReplacesTheBackup) {
    log.SetLogSizeLimitKB(1);
    WriteWhole(path, std::string(1025, 'a'));
    log.AppendLogEntry(LogEntryKind::Information, "first rotation");
    // The file now holds the first notice and entry; 1025 more bytes put it over 1024 again. The
    // backup must then equal exactly this text, with nothing left of the earlier run of 'a'.
    const std::string second = ReadWhole(path) + std::string(1025, 'b');
    WriteWhole(path, second);
    log.AppendLogEntry(LogEntryKind::Information, "second rotation");
    EXPECT_EQ(ReadWhole(backup), second);
    EXPECT_EQ(ReadWhole(path), RotationNoticeLine(path) + Line('I', "second rotation"));
}

TEST_F(EventLogTest, MissingFolderLosesEntriesSilently) {
    // The log does not create missing folders, so this entry has nowhere to go and the caller is
    // told nothing.
    const std::string nowhere = folder.File("missing/RAID.LOG");
    log.SetLogFilePath(nowhere);
    log.AppendLogEntry(LogEntryKind::Information, "lost");
    EXPECT_FALSE(std::filesystem::exists(folder.File("missing")));
    // The next entry uses the new path at once.
    log.SetLogFilePath(path);
    log.AppendLogEntry(LogEntryKind::Information, "kept");
    EXPECT_EQ(ReadWhole(path), Line('I', "kept"));
}

TEST_F(EventLogTest, CriticalEntryMailsOnlyWhenMailIsOn) {
    // Mail is off until settings are given. No mail can be under way here, so sent is read without
    // waiting.
    log.AppendLogEntry(LogEntryKind::Error, "no mail");
    EXPECT_TRUE(transport.sent.empty());

    log.SetMailSettings("1", "mail.example:2525", "root@example");
    // With mail on, the kind alone decides: regular entries and warnings are logged but not
    // mailed.
    log.AppendLogEntry(LogEntryKind::Information, "regular");
    log.AppendLogEntry(LogEntryKind::Warning, "warning");
    EXPECT_TRUE(transport.sent.empty());
    log.AppendLogEntry(LogEntryKind::Error, "Disk failed");
    // The append does not wait for its mail; reading sent before this returns could find it empty.
    ASSERT_TRUE(log.WaitForMail());
    ASSERT_EQ(transport.sent.size(), 1u);
    const SentMail& mail = transport.sent[0];
    EXPECT_EQ(mail.server, "mail.example:2525");
    EXPECT_EQ(mail.sender, "Vantrel Arvenza Console");
    EXPECT_EQ(mail.recipient, "root@example");
    EXPECT_EQ(mail.subject, "Critical RAID Error: " + HostName());
    // AppendLogEntry carries no facts, so the body ends with the host line.
    EXPECT_EQ(mail.body, AlertMailBody(FirstFebruary(), "Disk failed", HostName(), {}));
    // A mail that succeeds leaves no trace in the log: the four entries are all there is.
    EXPECT_EQ(ReadWhole(path), Line('E', "no mail") + Line('I', "regular") + Line('W', "warning") +
                                   Line('E', "Disk failed"));

    log.SetMailSettings("yes", "mail.example", "root@example");  // only "1" switches mail on
    log.AppendLogEntry(LogEntryKind::Error, "not mailed");
    ASSERT_TRUE(log.WaitForMail());
    EXPECT_EQ(transport.sent.size(), 1u);
}

TEST_F(EventLogTest, FailedMailAddsOneWarning) {
    transport.succeed = false;
    log.SetMailSettings("1", "mail.example", "root@example");
    log.AppendLogEntry(LogEntryKind::Error, "Disk failed");
    ASSERT_TRUE(log.WaitForMail());
    // Exactly one attempt: the failed mail is not repeated, and the entry telling of it is a
    // warning, which is not mailed. Were it a critical entry, each failure would cause another
    // mail.
    EXPECT_EQ(transport.sent.size(), 1u);
    // This transport returns only true or false, so the warning ends at the recipient, without a
    // reason in brackets.
    EXPECT_EQ(ReadWhole(path), Line('E', "Disk failed") + Line('W', "Fail to send mail to root@example"));
}

TEST_F(EventLogTest, UnreachableServerThroughSmtpAddsTheWarning) {
    const uint16_t port = testing::ClosedLoopbackPort();
    ASSERT_NE(port, 0);

    // Built without a transport, this log sends through its own SMTP one, which can name the
    // reason for a failure.
    EventLog smtpLog;
    smtpLog.SetLogFilePath(path);
    smtpLog.SetClock([fixed = FirstFebruaryTime()] { return fixed; });
    smtpLog.SetMailSettings("1", "127.0.0.1:" + std::to_string(port), "root@example");
    smtpLog.AppendLogEntry(LogEntryKind::Error, "Disk failed");
    ASSERT_TRUE(smtpLog.WaitForMail());
    // The one warning says why when the mail transport knows it.
    EXPECT_EQ(ReadWhole(path), Line('E', "Disk failed") +
                                   Line('W', "Fail to send mail to root@example (the server could not be reached)"));
}

// A server that answers one byte at a time holds only its own mail: the
// writer returns at once and the log goes on; the mail's failure is told
// once the server lets go, and the mails go out in the order written.
TEST_F(EventLogTest, MailGoesOutBesideTheWriterInOrder) {
    // Declared outside the block so that it outlives smtpLog, whose mail is still talking to it.
    testing::SmtpTarpit tarpit;
    ASSERT_NE(tarpit.port(), 0);
    {
        EventLog smtpLog;
        smtpLog.SetLogFilePath(path);
        smtpLog.SetClock([fixed = FirstFebruaryTime()] { return fixed; });
        smtpLog.SetMailSettings(kSendOn, tarpit.server(), "root@example");
        smtpLog.AppendLogEntry(LogEntryKind::Error, "Disk failed");
        smtpLog.AppendLogEntry(LogEntryKind::Information, "Array 'A' rebuilding started.");
        // Both entries are in the file while the mail is still unfinished, and its warning is not
        // there yet.
        EXPECT_EQ(ReadWhole(path), Line('E', "Disk failed") + Line('I', "Array 'A' rebuilding started."));
        // Polls until the server has hold of the connection, so that the zero wait below surely
        // meets an unfinished mail. The 30 seconds only keep a broken run from hanging.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (tarpit.held() == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_EQ(tarpit.held(), 1);
        // A wait of zero just asks whether all mail is done; false means that it is not.
        EXPECT_FALSE(smtpLog.WaitForMail(std::chrono::milliseconds(0)));
        tarpit.Release();
        // True means that the mail is finished, not that it was delivered: this one failed, and
        // its warning has been written by now.
        ASSERT_TRUE(smtpLog.WaitForMail());
        const std::string written = ReadWhole(path);
        // rfind with position 0 matches only at the start, so this is a prefix test. The reason
        // after the bracket depends on how the connection ended and is left open.
        EXPECT_EQ(written.rfind(Line('E', "Disk failed") + Line('I', "Array 'A' rebuilding started.") +
                                    "W\t02/01/2026 08:03:04\tFail to send mail to root@example (",
                                0),
                  0u)
            << written;
    }

    log.SetMailSettings(kSendOn, "mail.example", "root@example");
    for (const char* text : {"first", "second", "third"}) log.AppendLogEntry(LogEntryKind::Error, text);
    ASSERT_TRUE(log.WaitForMail());
    ASSERT_EQ(transport.sent.size(), 3u);
    EXPECT_EQ(transport.sent[0].body, AlertMailBody(FirstFebruary(), "first", HostName(), {}));
    EXPECT_EQ(transport.sent[2].body, AlertMailBody(FirstFebruary(), "third", HostName(), {}));
    // An alert entry's mail carries its facts; the entry is its text alone.
    transport.sent.clear();
    const AlertFacts facts{"RAID_1_0", "Critical", "1:1:1", "VZ3KQ"};
    log.AppendAlertEntry("Disk at Controller1-Channel1-Device1 failed", facts);
    ASSERT_TRUE(log.WaitForMail());
    ASSERT_EQ(transport.sent.size(), 1u);
    EXPECT_EQ(transport.sent[0].subject, AlertMailSubject(HostName(), facts));
    EXPECT_EQ(transport.sent[0].body,
              AlertMailBody(FirstFebruary(), "Disk at Controller1-Channel1-Device1 failed", HostName(), facts));
    // The TAB before and the CR LF after show that the description is the text alone, with no
    // facts added to it.
    EXPECT_NE(ReadWhole(path).find("\tDisk at Controller1-Channel1-Device1 failed\r\n"), std::string::npos);
}

// No path can make an append wait: a FIFO (with or without a reader) is
// refused before it is opened, and so are sockets and folders; a lock file
// that is a FIFO does not block either. /dev/null still takes entries.
TEST_F(EventLogTest, ALogThatIsNoFileIsRefusedWithoutWaiting) {
    const std::string fifo = folder.File("FIFO.LOG");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::vector<LostLogEntry> lost;
    // lost is read straight after each write, so the handler has to run before WriteEntry or
    // AppendLogEntry returns.
    log.SetLostEntryHandler([&](const LostLogEntry& entry) { lost.push_back(entry); });
    const struct {
        const char* name;
        std::string path;
        LogWriteResult result;
    } cases[] = {
        {"a FIFO", fifo, LogWriteResult::NotOpened},
        {"a folder", folder.path(), LogWriteResult::NotOpened},
        {"/dev/null", "/dev/null", LogWriteResult::Written},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lost.clear();
        log.SetLogFilePath(c.path);
        EXPECT_EQ(log.WriteEntry(kLetterError, "Disk failed"), c.result);
        if (c.result == LogWriteResult::Written) {
            EXPECT_EQ(ProbeLogWritable(c.path), 0);
            EXPECT_TRUE(lost.empty());
            continue;
        }
        ASSERT_EQ(lost.size(), 1u);
        // Only a nonzero code is asked for, as the FIFO and the folder need not fail with the same
        // one.
        EXPECT_NE(lost[0].error, 0);
    }
    // This code travels in the same error field as errno values such as ENOENT, and LogErrorText
    // puts it into words.
    EXPECT_EQ(ProbeLogWritable(fifo), kLogNotAFile);
    EXPECT_EQ(LogErrorText(kLogNotAFile), "it is not a regular file");
    log.SetLogFilePath(fifo);
    lost.clear();
    log.AppendLogEntry(LogEntryKind::Information, "lost");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].error, kLogNotAFile);

    // The lock beside the log a FIFO: the entry is written all the same.
    ASSERT_EQ(::mkfifo((path + kLogLockSuffix).c_str(), 0600), 0);
    log.SetLogFilePath(path);
    EXPECT_EQ(log.WriteEntry(kLetterInformation, "kept"), LogWriteResult::Written);
    EXPECT_EQ(ReadWhole(path), Line('I', "kept"));

    // A link planted at the lock's name is not followed: the file it names
    // is not made, and the entry is written all the same.
    const std::string linked = folder.File("made-through-the-link");
    // The FIFO has to go first, because a symlink cannot be made over an existing name. The link's
    // target does not exist, so an open that followed it and created the file would leave that
    // file behind as proof.
    ASSERT_EQ(::unlink((path + kLogLockSuffix).c_str()), 0);
    std::filesystem::create_symlink(linked, path + kLogLockSuffix);
    EXPECT_EQ(log.WriteEntry(kLetterInformation, "kept too"), LogWriteResult::Written);
    EXPECT_FALSE(std::filesystem::exists(linked));
    EXPECT_EQ(ReadWhole(path), Line('I', "kept") + Line('I', "kept too"));
}

TEST_F(EventLogTest, NoTextCanEndOrSplitItsLine) {
    // Array names, recipients and descriptions reach the text field from
    // many callers; each must stay one entry with its words kept.
    const struct {
        const char* text;
        const char* written;
    } cases[] = {
        {"Array 'A\r\nE\t01/01/2026 00:00:00\tforged' created.", "Array 'A  E 01/01/2026 00:00:00 forged' created."},
        {"Fail to send mail to root@example\rE", "Fail to send mail to root@example E"},
        {"two\nlines", "two lines"},
        {"\t", " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.written);
        // A fresh file for each case, so that exactly one record is expected.
        std::filesystem::remove(path);
        log.AppendLogEntry(LogEntryKind::Information, c.text);
        // Read back through the real reader: a text that broke its line would appear as a second
        // record, as a damaged line or, with the forged E, as a critical entry.
        const LogReadResult read = ReadLogFile(path, LogFilter{});
        ASSERT_EQ(read.records.size(), 1u);
        EXPECT_FALSE(read.Damaged());
        EXPECT_EQ(read.records[0].kind, LogRecordKind::Regular);
        EXPECT_EQ(read.records[0].description, c.written);
    }
    // The path in the notice is cleaned in the same way, since it too ends up inside a line.
    EXPECT_EQ(RotationNoticeLine("/v/a\r\nE"), "I\t-\tLog file has been cleared. Old contents saved to /v/a  E.old\r\n");
}

TEST_F(EventLogTest, AFailedWriteIsReportedAndAnOpenFailureIsNot) {
    std::vector<std::pair<std::string, int>> failures;
    log.SetWriteFailureHandler([&](const std::string& where, int error) { failures.emplace_back(where, error); });

    // /dev/full opens, then refuses every byte as a full file system does
    // (reached through a link, so the lock file stays in the folder).
    const std::string full = folder.File("FULL.LOG");
    std::filesystem::create_symlink("/dev/full", full);
    log.SetLogFilePath(full);
    // Both ways of writing report to the handler, so two failures are expected, each with the path
    // as it was set (the link, not its target) and ENOSPC.
    EXPECT_EQ(log.WriteEntry(kLetterInformation, "lost"), LogWriteResult::WriteFailed);
    log.AppendLogEntry(LogEntryKind::Warning, "lost too");
    EXPECT_EQ(failures, (std::vector<std::pair<std::string, int>>{{full, ENOSPC}, {full, ENOSPC}}));

    failures.clear();
    log.SetLogFilePath(folder.File("missing/RAID.LOG"));
    // An open that fails shows in the result but does not reach this handler; the lost-entry
    // handler in the next test hears of both.
    EXPECT_EQ(log.WriteEntry(kLetterInformation, "dropped"), LogWriteResult::NotOpened);
    log.SetLogFilePath(path);
    EXPECT_EQ(log.WriteEntry(kLetterInformation, "kept"), LogWriteResult::Written);
    EXPECT_TRUE(failures.empty());
}

TEST_F(EventLogTest, EveryLostEntryReachesTheLostEntryHandlerItsMailWarningIncluded) {
    std::vector<LostLogEntry> lost;
    log.SetLostEntryHandler([&](const LostLogEntry& entry) { lost.push_back(entry); });
    log.SetMailSettings(kSendOn, "mail.example", "root@example");
    transport.succeed = false;

    const std::string missing = folder.File("missing/RAID.LOG");
    log.SetLogFilePath(missing);
    EXPECT_NE(ProbeLogWritable(missing), 0);
    log.AppendLogEntry(LogEntryKind::Error, "Disk at\tController1-Channel1-Device1 failed");
    ASSERT_TRUE(log.WaitForMail());
    // First the entry itself, then the warning about its failed mail, which cannot be written
    // either. The second is reported only once the mail has failed, hence the wait before this.
    ASSERT_EQ(lost.size(), 2u);
    EXPECT_EQ(lost[0].path, missing);
    EXPECT_EQ(lost[0].result, LogWriteResult::NotOpened);
    EXPECT_EQ(lost[0].error, ENOENT);
    EXPECT_EQ(lost[0].kind, kLetterError);
    // The handler gets the text as it would have been written, with the TAB already turned into a
    // space.
    EXPECT_EQ(lost[0].text, "Disk at Controller1-Channel1-Device1 failed");
    EXPECT_EQ(lost[1].kind, kLetterWarning);
    EXPECT_EQ(lost[1].text, "Fail to send mail to root@example");
    EXPECT_EQ(transport.sent.size(), 1u);  // the mail was still tried

    const std::string full = folder.File("FULL.LOG");
    std::filesystem::create_symlink("/dev/full", full);
    log.SetLogFilePath(full);
    lost.clear();
    log.AppendLogEntry(LogEntryKind::Information, "lost on a full disk");
    // One loss only: an information entry sends no mail, so no warning follows it.
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(lost[0].result, LogWriteResult::WriteFailed);
    EXPECT_EQ(lost[0].error, ENOSPC);

    lost.clear();
    log.SetLogFilePath(path);
    EXPECT_EQ(ProbeLogWritable(path), 0);  // no file yet, a writable folder
    log.AppendLogEntry(LogEntryKind::Information, "kept");
    EXPECT_EQ(ProbeLogWritable(path), 0);
    EXPECT_TRUE(lost.empty());
}

TEST_F(EventLogTest, AShortWriteLeavesNoPartialLine) {
    log.AppendLogEntry(LogEntryKind::Information, "first");
    const std::string before = ReadWhole(path);

    // The file may grow by a few bytes only: the write stops mid-line.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // Going over the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
    // it lets the write come back short or fail, and the log can deal with that.
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit tight = saved;
    // Room for five more bytes, "I\t02/", and no more. Only the soft limit is lowered, so the test
    // can raise it again without privileges.
    tight.rlim_cur = before.size() + 5;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tight), 0);
    const LogWriteResult result = log.WriteEntry(kLetterInformation, "this line does not fit");
    // The limit holds for the whole process, so it and the signal are restored before the checks,
    // which may themselves need to write.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(result, LogWriteResult::WriteFailed);
    // The bytes that did fit have been taken back, and the file has its old length again.
    EXPECT_EQ(ReadWhole(path), before);
    log.AppendLogEntry(LogEntryKind::Information, "next");
    // Had a partial line stayed, this entry would have been joined to it and both would read as
    // one.
    EXPECT_EQ(ReadWhole(path), before + Line('I', "next"));
}

// The letter goes into the file unchecked, even one outside the three named kinds; the reader
// counts such a line as critical.
TEST_F(EventLogTest, AnyKindLetterIsWrittenAsGiven) {
    log.AppendLogEntry('X', "odd kind");
    EXPECT_EQ(ReadWhole(path), Line('X', "odd kind"));
}

}  // namespace
}  // namespace arvenza
