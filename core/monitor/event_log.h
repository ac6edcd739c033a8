// The event log file: one CR LF-ended line per entry, rotated to ".old"
// once it has grown past the size limit, critical entries mailed to the
// administrator when mail is on. Safe to call from any thread; appends of
// several processes on one log are kept apart by an advisory lock on the
// file "<log>.lock" beside it, held across the size test and rotation.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "mail/send_mail.h"
#include "monitor/log_sink.h"
#include "settings/console_settings.h"

namespace arvenza {

inline constexpr const char* kLogLockSuffix = ".lock";
inline constexpr uint64_t kBytesPerKB = 1024;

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

    std::string LogFilePath() const;

    // Writes the entry; never reports a failure (the entry is then lost).
    // A critical entry is in the file before its mail is attempted, and the
    // attempt is over when this returns.
    void AppendLogEntry(LogEntryKind kind, const std::string& text) override;
    // The same for any kind letter.
    void AppendLogEntry(char kind, const std::string& text);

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
    };
    Snapshot TakeSnapshot() const;
    void WriteLine(const std::string& path, uint64_t limitBytes, const std::string& line);

    std::unique_ptr<MailTransport> ownTransport_;
    MailTransport& transport_;

    mutable std::mutex settingsMutex_;
    std::string logFilePath_;
    uint32_t logSizeLimitKB_ = kDefaultLogSizeLimitKB;
    bool mailEnabled_ = false;
    std::string smtpServer_;
    std::string mailRecipient_;
    std::function<std::time_t()> clock_;

    std::mutex writeMutex_;  // one append at a time in this process
};

}  // namespace arvenza
