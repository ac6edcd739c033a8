// Advisory locks on files, for deciding among processes. A lock file is
// opened without following a symbolic link and must be a regular file; what
// the caller then accepts (its owner, whether others can open it) is the
// caller's rule, read from Facts. The kernel lets a lock go when its
// descriptor is closed or its process ends, however it ends (kill -9 too).
//
// Note that a lock can be taken through any descriptor, even a read-only
// one: whoever can open a lock file can hold its lock. A lock that decides
// something must therefore live in a file only those who may decide can
// open.
//
// Threads: a LockFile belongs to one thread at a time.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

namespace arvenza::platform {

enum class LockKind { Shared, Exclusive };
enum class LockWaitResult { Locked, TimedOut, Failed };

// Steps of a bounded wait: the first retries come quickly (a holder saving
// a small file lets go within milliseconds), later ones less often.
inline constexpr std::chrono::milliseconds kLockPollFirst{1};
inline constexpr std::chrono::milliseconds kLockPollLongest{10};

class LockFile {
public:
    LockFile() = default;
    ~LockFile();
    LockFile(LockFile&& other) noexcept;
    LockFile& operator=(LockFile&& other) noexcept;
    LockFile(const LockFile&) = delete;
    LockFile& operator=(const LockFile&) = delete;

    // Opens `path` for reading and writing, creating it with `createMode`
    // (narrowed by the umask) when it does not exist. Refuses a symbolic
    // link and anything but a regular file. Not open on failure, with
    // `error` saying why.
    static LockFile Open(const std::string& path, unsigned createMode, std::string& error);

    bool IsOpen() const { return fd_ >= 0; }

    struct Facts {
        uint32_t owner = 0;
        bool ownedByMe = false;     // by this process's effective user
        bool openToOthers = false;  // group or others may open it (and so lock it)
        bool created = false;       // this Open made the file
    };
    const Facts& facts() const { return facts_; }

    // Takes away what the group and others may do with the file. Only for a
    // file facts() says is this user's own.
    bool NarrowToOwner();

    // No wait: true when the lock is now held through this descriptor.
    bool TryLock(LockKind kind);
    // Waits at most `bound` (polled, so no signal is needed to end it).
    LockWaitResult LockWithin(LockKind kind, std::chrono::milliseconds bound);
    // As LockWithin, but `bound` runs from the last change of holder: a
    // queue of short holders is waited out however long it is, while one
    // holder keeping the lock past `bound` ends the wait. Every holder that
    // locks this way counts its turn in the file's first bytes, which are
    // the lock's own and hold nothing else.
    LockWaitResult LockWithinTurns(LockKind kind, std::chrono::milliseconds bound);

    void Close();

private:
    uint64_t ReadTurn() const;
    void CountTurn();

    int fd_ = -1;
    Facts facts_;
};

}  // namespace arvenza::platform
