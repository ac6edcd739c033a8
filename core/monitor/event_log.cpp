#include "monitor/event_log.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

#include "monitor/event_log_format.h"
#include "platform/host_name.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr mode_t kLogFileMode = 0666;  // narrowed by the umask
constexpr auto kLogLockPoll = std::chrono::milliseconds(5);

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
// guards the append. The wait is bounded: a lock held without end (by
// anyone who can open the file) must not stop the log; after the bound the
// entry is appended unlocked, which a single O_APPEND write keeps whole.
class CrossProcessLock {
public:
    explicit CrossProcessLock(const std::string& lockPath)
        : file_(::open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK, kLogFileMode)) {
        // A lock file another user created may be read-only to us; a read
        // descriptor locks just as well. Neither open may wait (a FIFO),
        // nor follow a link planted at its name (it would create the file
        // the link names).
        if (!file_.valid()) file_.Reset(::open(lockPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
        if (!file_.valid()) return;
        const auto deadline = std::chrono::steady_clock::now() + kLogLockWaitBound;
        while (::flock(file_.get(), LOCK_EX | LOCK_NB) != 0) {
            if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= deadline) {
                file_.Reset();
                return;
            }
            std::this_thread::sleep_for(kLogLockPoll);
        }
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

// A log can be kept in a regular file; a character device such as
// /dev/null takes entries too. A FIFO would block the writer, a socket or a
// block device must never receive them.
bool HoldsALog(mode_t mode) { return S_ISREG(mode) || S_ISCHR(mode); }

// Never waits: O_NONBLOCK, and a path that names no file for a log is not
// opened at all (errno kLogNotAFile through the caller).
int OpenForAppend(const std::string& path, int extraFlags = 0) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !HoldsALog(st.st_mode)) {
        errno = kLogNotAFile;
        return -1;
    }
    return ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NONBLOCK | extraFlags, kLogFileMode);
}

}  // namespace

std::string LogErrorText(int error) {
    if (error == kLogNotAFile) return "it is not a regular file";
    return std::strerror(error);
}

int ProbeLogWritable(const std::string& path) {
    if (path.empty()) return ENOENT;
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0 && !HoldsALog(st.st_mode)) return kLogNotAFile;
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) == 0) return 0;
    if (errno != ENOENT) return errno;
    // No file yet: the first entry creates it in its folder.
    const size_t slash = path.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
    return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0 ? 0 : errno;
}

EventLog::EventLog()
    : ownTransport_(std::make_unique<SmtpMailTransport>()), transport_(*ownTransport_), outbox_(transport_) {}

EventLog::EventLog(MailTransport& transport) : transport_(transport), outbox_(transport_) {}

bool EventLog::WaitForMail(std::chrono::milliseconds bound) { return outbox_.WaitUntilIdle(bound); }

void EventLog::FinishMail() { outbox_.Finish(); }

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

void EventLog::AppendAlertEntry(const std::string& text, const AlertFacts& facts) {
    WriteEntry(kLetterError, text, facts);
}

LogWriteResult EventLog::WriteEntry(char kind, const std::string& text, const AlertFacts& facts) {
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
    // Beside the caller: the exchange may take a minute.
    const std::time_t mailTime = settings.clock ? settings.clock() : std::time(nullptr);
    std::tm mailLocal{};
    localtime_r(&mailTime, &mailLocal);
    const std::string host = HostName();
    MailRequest request{settings.server, kAlertSenderName, settings.recipient, AlertMailSubject(host, facts),
                        AlertMailBody(mailLocal, text, host, facts), settings.mailOptions};
    outbox_.Queue(std::move(request), [this, recipient = settings.recipient](const MailDelivery& delivery) {
        if (delivery.delivered) return;
        // The one warning says why, when the transport knows it.
        std::string warning = Format(kMailFailureFormat, recipient.c_str());
        if (!delivery.failure.empty())
            warning += Format(kMailFailureReasonFormat, MailFailureReason(delivery).c_str());
        AppendLogEntry(kLetterWarning, warning);
    });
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
    if (!HoldsALog(st.st_mode)) {  // replaced between the test and the open
        errno = kLogNotAFile;
        return notOpened();
    }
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
