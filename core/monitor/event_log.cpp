#include "monitor/event_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "monitor/event_log_format.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr mode_t kLogFileMode = 0666;  // narrowed by the umask

// A file descriptor closed on every path.
class FileHandle {
public:
    explicit FileHandle(int fd = -1) : fd_(fd) {}
    ~FileHandle() { Reset(); }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    void Reset(int fd = -1) {
        if (fd_ >= 0) ::close(fd_);
        fd_ = fd;
    }

private:
    int fd_;
};

// Holds an exclusive advisory lock on the lock file while alive; without a
// lock file (a folder we cannot create it in) only the in-process mutex
// guards the append.
class CrossProcessLock {
public:
    explicit CrossProcessLock(const std::string& lockPath)
        : file_(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, kLogFileMode)) {
        // A lock file another user created may be read-only to us; a read
        // descriptor locks just as well.
        if (!file_.valid()) file_.Reset(::open(lockPath.c_str(), O_RDONLY | O_CLOEXEC));
        if (!file_.valid()) return;
        int rc;
        do {
            rc = ::flock(file_.get(), LOCK_EX);
        } while (rc != 0 && errno == EINTR);
    }
    ~CrossProcessLock() {
        if (file_.valid()) ::flock(file_.get(), LOCK_UN);
    }

private:
    FileHandle file_;
};

bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int OpenForAppend(const std::string& path, int extraFlags = 0) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | extraFlags, kLogFileMode);
}

}  // namespace

EventLog::EventLog() : ownTransport_(std::make_unique<SmtpMailTransport>()), transport_(*ownTransport_) {}

EventLog::EventLog(MailTransport& transport) : transport_(transport) {}

void EventLog::ApplySettings(const ConsoleSettings& settings) {
    std::lock_guard lock(settingsMutex_);
    logFilePath_ = settings.logFilePath;
    logSizeLimitKB_ = settings.logSizeLimitKB;
    mailEnabled_ = settings.mailEnabled;
    smtpServer_ = settings.smtpServer;
    mailRecipient_ = settings.mailRecipient;
}

void EventLog::SetLogFilePath(const std::string& path) {
    std::lock_guard lock(settingsMutex_);
    logFilePath_ = path;
}

void EventLog::SetLogSizeLimitKB(uint32_t limitKB) {
    std::lock_guard lock(settingsMutex_);
    logSizeLimitKB_ = limitKB;
}

void EventLog::SetMailSettings(const std::string& sendText, const std::string& server, const std::string& recipient) {
    std::lock_guard lock(settingsMutex_);
    mailEnabled_ = sendText == kSendOn;
    smtpServer_ = server;
    mailRecipient_ = recipient;
}

std::string EventLog::LogFilePath() const {
    std::lock_guard lock(settingsMutex_);
    return logFilePath_;
}

void EventLog::SetClock(std::function<std::time_t()> clock) {
    std::lock_guard lock(settingsMutex_);
    clock_ = std::move(clock);
}

EventLog::Snapshot EventLog::TakeSnapshot() const {
    std::lock_guard lock(settingsMutex_);
    return {logFilePath_, logSizeLimitKB_ * kBytesPerKB, mailEnabled_, smtpServer_, mailRecipient_, clock_};
}

void EventLog::AppendLogEntry(LogEntryKind kind, const std::string& text) {
    AppendLogEntry(LogKindLetter(kind), text);
}

void EventLog::AppendLogEntry(char kind, const std::string& text) {
    const Snapshot settings = TakeSnapshot();
    const std::time_t now = settings.clock ? settings.clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    WriteLine(settings.path, settings.limitBytes, FormatLogLine(kind, local, text));

    if (kind != kLetterError || !settings.mailEnabled) return;
    // Outside the write lock: the exchange may take seconds.
    const std::time_t mailTime = settings.clock ? settings.clock() : std::time(nullptr);
    std::tm mailLocal{};
    localtime_r(&mailTime, &mailLocal);
    if (!transport_.SendMail(settings.server, kAlertSenderName, settings.recipient, kAlertSubject,
                             AlertMailBody(mailLocal, text)))
        AppendLogEntry(kLetterWarning, Format(kMailFailureFormat, settings.recipient.c_str()));
}

void EventLog::WriteLine(const std::string& path, uint64_t limitBytes, const std::string& line) {
    if (path.empty()) return;
    std::lock_guard lock(writeMutex_);
    CrossProcessLock processLock(path + kLogLockSuffix);

    FileHandle file(OpenForAppend(path));
    if (!file.valid()) return;
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return;
    std::string data = line;
    // Strictly greater: a file of exactly the limit takes one more line.
    if (static_cast<uint64_t>(st.st_size) > limitBytes) {
        file.Reset();
        const std::string backup = path + kLogBackupSuffix;
        if (::unlink(backup.c_str()) != 0 && errno != ENOENT) return;
        if (::rename(path.c_str(), backup.c_str()) != 0) return;
        file.Reset(OpenForAppend(path, O_TRUNC));
        if (!file.valid()) return;
        data = RotationNoticeLine(path) + line;
    }
    WriteAll(file.get(), data);
}

}  // namespace arvenza
