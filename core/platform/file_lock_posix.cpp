/*
 * Advisory locking with flock on a descriptor that the LockFile owns. Open takes its facts with
 * fstat from that same descriptor, so they describe the file that gets locked and not whatever the
 * path names later. The lock calls all try without blocking; the two bounded ones repeat the try,
 * with sleeps between, until a deadline. LockWithinTurns also keeps a counter in the file, through
 * which waiting processes see that the holder has changed.
 */
#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>

namespace arvenza::platform {

namespace {

constexpr mode_t kOthersBits = 0077;
constexpr mode_t kOwnerBits = 0600;

int LockOperation(LockKind kind) { return (kind == LockKind::Exclusive ? LOCK_EX : LOCK_SH) | LOCK_NB; }

}  // namespace

LockFile::~LockFile() { Close(); }

// The source must give up the descriptor: otherwise its destructor would close it, and the lock
// would go with it.
LockFile::LockFile(LockFile&& other) noexcept : fd_(other.fd_), facts_(other.facts_) { other.fd_ = -1; }

LockFile& LockFile::operator=(LockFile&& other) noexcept {
    if (this != &other) {
        Close();
        fd_ = other.fd_;
        facts_ = other.facts_;
        other.fd_ = -1;
    }
    return *this;
}

LockFile LockFile::Open(const std::string& path, unsigned createMode, std::string& error) {
    LockFile file;
    // First without O_CREAT, so that we know whether this call made it.
    int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    bool created = false;
    if (fd < 0 && errno == ENOENT) {
        // O_EXCL makes this fail when another process was faster, so `created` is true only for
        // the one that really made the file.
        fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK,
                    static_cast<mode_t>(createMode));
        created = fd >= 0;
        // Another process made it in between: open what it made.
        if (fd < 0 && errno == EEXIST) fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    }
    if (fd < 0) {
        error = errno == ELOOP ? "it is a symbolic link" : std::strerror(errno);
        return file;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = "it is not a regular file";
        ::close(fd);
        return file;
    }
    file.fd_ = fd;
    file.facts_.owner = st.st_uid;
    file.facts_.ownedByMe = st.st_uid == ::geteuid();
    file.facts_.openToOthers = (st.st_mode & kOthersBits) != 0;
    file.facts_.created = created;
    return file;
}

// Sets the mode to exactly 0600, whatever it was, and updates the one fact this changes.
bool LockFile::NarrowToOwner() {
    if (fd_ < 0 || !facts_.ownedByMe) return false;
    if (::fchmod(fd_, kOwnerBits) != 0) return false;
    facts_.openToOthers = false;
    return true;
}

bool LockFile::TryLock(LockKind kind) {
    if (fd_ < 0) return false;
    for (;;) {
        if (::flock(fd_, LockOperation(kind)) == 0) return true;
        if (errno != EINTR) return false;
    }
}

LockWaitResult LockFile::LockWithin(LockKind kind, std::chrono::milliseconds bound) {
    if (fd_ < 0) return LockWaitResult::Failed;
    const auto deadline = std::chrono::steady_clock::now() + bound;
    auto pause = kLockPollFirst;
    for (;;) {
        // Tried before the deadline is looked at, so even a bound of zero gets one attempt.
        if (::flock(fd_, LockOperation(kind)) == 0) return LockWaitResult::Locked;
        if (errno != EWOULDBLOCK && errno != EINTR) return LockWaitResult::Failed;
        const auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return LockWaitResult::TimedOut;
        // Never sleeps past the deadline. With a bound of 20 ms the pauses are 1, 2, 4 and 8 ms,
        // then the 5 ms that remain instead of 10, and one last try follows.
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLockPollLongest);
    }
}

uint64_t LockFile::ReadTurn() const {
    uint64_t turn = 0;
    // A short or empty file reads as turn 0; a torn read only looks like a new holder.
    if (::pread(fd_, &turn, sizeof turn, 0) != static_cast<ssize_t>(sizeof turn)) return 0;
    return turn;
}

// Called with the lock held. Shared holders may count at the same moment, both reading 7 and
// writing 8; a waiter that remembers 7 still sees a change.
void LockFile::CountTurn() {
    const uint64_t next = ReadTurn() + 1;
    // Best effort: a turn not counted only shortens another waiter's patience.
    [[maybe_unused]] const ssize_t written = ::pwrite(fd_, &next, sizeof next, 0);
}

LockWaitResult LockFile::LockWithinTurns(LockKind kind, std::chrono::milliseconds bound) {
    if (fd_ < 0) return LockWaitResult::Failed;
    uint64_t lastTurn = ReadTurn();
    auto deadline = std::chrono::steady_clock::now() + bound;
    auto pause = kLockPollFirst;
    for (;;) {
        if (::flock(fd_, LockOperation(kind)) == 0) {
            CountTurn();
            return LockWaitResult::Locked;
        }
        if (errno != EWOULDBLOCK && errno != EINTR) return LockWaitResult::Failed;
        const auto now = std::chrono::steady_clock::now();
        // Compared for difference, not for growth, so a counter that was reset counts as a new
        // turn too. With a bound of 100 ms, a turn noticed after 80 ms moves the deadline to 180
        // ms from the start.
        if (const uint64_t turn = ReadTurn(); turn != lastTurn) {
            lastTurn = turn;
            deadline = now + bound;
        }
        if (now >= deadline) return LockWaitResult::TimedOut;
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(pause, deadline - now));
        pause = std::min(pause * 2, kLockPollLongest);
    }
}

void LockFile::Close() {
    if (fd_ >= 0) ::close(fd_);
    // Makes a second Close do nothing; by then the number may belong to another open file.
    fd_ = -1;
}

}  // namespace arvenza::platform
