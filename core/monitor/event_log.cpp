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

// False with errno set when the data could not be written whole.
bool WriteAll(int fd, const std::string& data) {
    size_t done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) errno = ENOSPC;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

int OpenForAppend(const std::string& path, int extraFlags = 0) {
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | extraFlags, kLogFileMode);
}

}  // namespace

int ProbeLogWritable(const std::string& path) {
    if (path.empty()) return ENOENT;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return 0;
    if (errno != ENOENT) return errno;
    // No file yet: the first entry creates it in its folder.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

EventLog::EventLog() : ownTransport_(std::make_unique<SmtpMailTransport>()), transport_(*ownTransport_) {}

EventLog::EventLog(MailTransport& transport) : transport_(transport) {}

void EventLog::ApplySettings(const ConsoleSettings& settings) {
    std::lock_guard lock(settingsMutex_);
    logFilePath_ = settings.logFilePath;
    logSizeLimitKB_ = settings.logSizeLimitKB;
    mailEnabled_ = settings.mailEnabled;
    smtpServer_ = settings.smtpServer;
    mailRecipient_ = settings.mailRecipient;
    mailOptions_ = settings.mailOptions;
}

void EventLog::SetMailOptions(const MailOptions& options) {
    std::lock_guard lock(settingsMutex_);
    mailOptions_ = options;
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
    return {logFilePath_, logSizeLimitKB_ * kBytesPerKB, mailEnabled_, smtpServer_, mailRecipient_, clock_,
            writeFailureHandler_, lostEntryHandler_, mailOptions_};
}

void EventLog::SetWriteFailureHandler(WriteFailureHandler handler) {
    std::lock_guard lock(settingsMutex_);
    writeFailureHandler_ = std::move(handler);
}

void EventLog::SetLostEntryHandler(LostEntryHandler handler) {
    std::lock_guard lock(settingsMutex_);
    lostEntryHandler_ = std::move(handler);
}

void EventLog::AppendLogEntry(LogEntryKind kind, const std::string& text) {
    WriteEntry(LogKindLetter(kind), text);
}

void EventLog::AppendLogEntry(char kind, const std::string& text) { WriteEntry(kind, text); }

LogWriteResult EventLog::WriteEntry(char kind, const std::string& text) {
    const Snapshot settings = TakeSnapshot();
    const std::time_t now = settings.clock ? settings.clock() : std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    int error = 0;
    const LogWriteResult result = WriteLine(settings.path, settings.limitBytes, FormatLogLine(kind, local, text), error);
    if (result == LogWriteResult::WriteFailed && settings.writeFailureHandler)
        settings.writeFailureHandler(settings.path, error);
    if (result != LogWriteResult::Written && settings.lostEntryHandler)
        settings.lostEntryHandler({settings.path, result, error, kind, OneLineText(text)});

    if (kind != kLetterError || !settings.mailEnabled) return result;
    // Outside the write lock: the exchange may take seconds.
    const std::time_t mailTime = settings.clock ? settings.clock() : std::time(nullptr);
    std::tm mailLocal{};
    localtime_r(&mailTime, &mailLocal);
    const MailDelivery delivery = transport_.Deliver({settings.server, kAlertSenderName, settings.recipient,
                                                      kAlertSubject, AlertMailBody(mailLocal, text),
                                                      settings.mailOptions});
    if (delivery.delivered) return result;
    // The one warning says why, when the transport knows it.
    std::string warning = Format(kMailFailureFormat, settings.recipient.c_str());
    if (!delivery.failure.empty()) warning += Format(kMailFailureReasonFormat, MailFailureReason(delivery).c_str());
    AppendLogEntry(kLetterWarning, warning);
    return result;
}

LogWriteResult EventLog::WriteLine(const std::string& path, uint64_t limitBytes, const std::string& line,
                                   int& error) {
    if (path.empty()) return LogWriteResult::NotOpened;
    std::lock_guard lock(writeMutex_);
    CrossProcessLock processLock(path + kLogLockSuffix);

    // Every way of not opening keeps its errno for whoever reports it.
    auto notOpened = [&error] {
        error = errno;
        return LogWriteResult::NotOpened;
    };
    FileHandle file(OpenForAppend(path));
    if (!file.valid()) return notOpened();
    struct stat st {};
    if (::fstat(file.get(), &st) != 0) return notOpened();
    std::string data = line;
    off_t before = st.st_size;
    // Strictly greater: a file of exactly the limit takes one more line.
    if (static_cast<uint64_t>(st.st_size) > limitBytes) {
        file.Reset();
        const std::string backup = path + kLogBackupSuffix;
        if (::unlink(backup.c_str()) != 0 && errno != ENOENT) return notOpened();
        if (::rename(path.c_str(), backup.c_str()) != 0) return notOpened();
        file.Reset(OpenForAppend(path, O_TRUNC));
        if (!file.valid()) return notOpened();
        data = RotationNoticeLine(path) + line;
        before = 0;
    }
    if (WriteAll(file.get(), data)) return LogWriteResult::Written;
    error = errno;
    // A partial line would run into the next entry; appends of other
    // processes wait on the lock held here, so the end is still ours.
    if (S_ISREG(st.st_mode)) (void)::ftruncate(file.get(), before);
    return LogWriteResult::WriteFailed;
}

}  // namespace arvenza
