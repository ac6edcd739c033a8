// The event log file: one CR LF-ended line per entry, rotated to ".old"
// once it has grown past the size limit, critical entries mailed to the
// administrator when mail is on. Safe to call from any thread; appends of
// several processes on one log are kept apart by an advisory lock on the
// file "<log>.lock" beside it, held across the size test and rotation.
//
// The mail goes out beside the writer, through the log's MailOutbox: an
// append never waits for a mail server. Its failure is logged as the usual
// warning from the outbox's thread once it is known. Destroying the log
// waits (bounded) for the mail still queued.
#pragma once

#include <chrono>
#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "mail/mail_outbox.h"
#include "mail/send_mail.h"
#include "monitor/log_sink.h"
#include "settings/console_settings.h"

namespace arvenza {

inline constexpr const char* kLogLockSuffix = ".lock";
inline constexpr uint64_t kBytesPerKB = 1024;
// How long an append waits for another process's append to the same log.
inline constexpr std::chrono::seconds kLogLockWaitBound{2};
// What WaitForMail waits by default: a mail's whole conversation and more.
inline constexpr std::chrono::milliseconds kMailWaitBound{kSmtpConversationLimitMs * 2};
// The error of an entry whose log path is no file the log can be kept in
// (a FIFO, socket, block device or folder); not an errno.
inline constexpr int kLogNotAFile = -1;

// The error of a lost entry or of ProbeLogWritable as words: the system's
// text for an errno, and for kLogNotAFile that it is not a regular file.
std::string LogErrorText(int error);

enum class LogWriteResult {
    Written,
    NotOpened,    // no path, or the file (or its folder) cannot be opened
    WriteFailed,  // opened, but the line could not be written whole
};

// An entry the log file did not take.
struct LostLogEntry {
    std::string path;
    LogWriteResult result = LogWriteResult::NotOpened;
    int error = 0;  // errno of the failed call, or kLogNotAFile; 0 when there is no path
    char kind = 0;
    std::string text;
};

// 0 when an entry could be appended to `path` now (the file, or its folder
// when there is none yet, is writable); otherwise the errno that says why
// not, or kLogNotAFile. Creates nothing.
int ProbeLogWritable(const std::string& path);

class EventLog : public LogSink {
public:
    EventLog();                                   // mails through SMTP
    explicit EventLog(MailTransport& transport);  // mails through `transport`

    // Path, size limit and mail settings from the settings store.
    void ApplySettings(const ConsoleSettings& settings);
    void SetLogFilePath(const std::string& path);
    void SetLogSizeLimitKB(uint32_t limitKB);
    // Mail is on exactly when `sendText` is "1".
    void SetMailSettings(const std::string& sendText, const std::string& server, const std::string& recipient);

    // Sender, security and login of the alert mail.
    void SetMailOptions(const MailOptions& options);

    std::string LogFilePath() const;

    // Writes the entry. A log that cannot be opened drops it quietly; a
    // write that fails once the file is open (a full file system) is
    // reported to the write-failure handler, and the partial line is cut
    // off again so the next entry starts a line of its own. A critical
    // entry is in the file before its mail is queued; the mail is sent
    // beside the caller (WaitForMail waits for it). CR, LF and TAB in
    // `text` are written as spaces, so no text can end or split its line.
    // A log path that names a FIFO, a socket, a block device or a folder is
    // never opened for writing (opening a FIFO would block); its entries are
    // lost with the error kLogNotAFile.
    void AppendLogEntry(LogEntryKind kind, const std::string& text) override;
    // A critical entry whose mail names the host, the array, its state and
    // the disk (AlertMailSubject, AlertMailBody).
    void AppendAlertEntry(const std::string& text, const AlertFacts& facts) override;
    // The same for any kind letter.
    void AppendLogEntry(char kind, const std::string& text);
    // The same, for a caller that must know: Written, or why not.
    LogWriteResult WriteEntry(char kind, const std::string& text, const AlertFacts& facts = {});

    // Called on the appending thread, after the write lock is released,
    // when an opened log took only part of an entry (or none of it).
    using WriteFailureHandler = std::function<void(const std::string& path, int error)>;
    void SetWriteFailureHandler(WriteFailureHandler handler);

    // Called on the appending thread, after the write lock is released,
    // for every entry that did not reach the file (its mail warning
    // included), whether the log could not be opened or took it only in part.
    using LostEntryHandler = std::function<void(const LostLogEntry& lost)>;
    void SetLostEntryHandler(LostEntryHandler handler);

    // Waits until every mail queued so far has been sent or has failed (its
    // warning written); false when `bound` passed first.
    bool WaitForMail(std::chrono::milliseconds bound = kMailWaitBound);
    // Sends the queued mail for up to kMailOutboxStopBound, logs the rest as
    // not sent, and sends later mail no more: for an owner whose handlers
    // go away before the log does.
    void FinishMail();

    // Where the time of each entry comes from (tests fix it).
    void SetClock(std::function<std::time_t()> clock);

private:
    struct Snapshot {
        std::string path;
        uint64_t limitBytes = 0;
        bool mailEnabled = false;
        std::string server;
        std::string recipient;
        std::function<std::time_t()> clock;
        WriteFailureHandler writeFailureHandler;
        LostEntryHandler lostEntryHandler;
        MailOptions mailOptions;
    };
    Snapshot TakeSnapshot() const;
    // Returns the outcome and, for WriteFailed, the errno in `error`.
    LogWriteResult WriteLine(const std::string& path, uint64_t limitBytes, const std::string& line, int& error);

    std::unique_ptr<MailTransport> ownTransport_;
    MailTransport& transport_;

    mutable std::mutex settingsMutex_;
    std::string logFilePath_;
    uint32_t logSizeLimitKB_ = kDefaultLogSizeLimitKB;
    bool mailEnabled_ = false;
    std::string smtpServer_;
    std::string mailRecipient_;
    std::function<std::time_t()> clock_;
    WriteFailureHandler writeFailureHandler_;
    LostEntryHandler lostEntryHandler_;
    MailOptions mailOptions_;

    std::mutex writeMutex_;  // one append at a time in this process
    // Last: its thread writes warnings through the members above, so it
    // ends before they go.
    MailOutbox outbox_;
};

}  // namespace arvenza
