// The adapter folder on disk: where it is, its lock, and the state file.
// Every change happens under an exclusive flock of adapter.lock and is
// written to a temporary file that replaces adapter.json by rename, so a
// crash leaves either the old or the new state, never a torn one.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "platform/file_lock.h"
#include "sim_model.h"
#include "state_codec.h"

namespace arvenza::sim {

inline constexpr const char* kStateFileName = "adapter.json";
inline constexpr const char* kLockFileName = "adapter.lock";
inline constexpr const char* kEventFileName = "events.log";
inline constexpr const char* kGenerationFileName = "adapter.generation";
inline constexpr const char* kDiskFolderName = "disks";
inline constexpr const char* kAdapterEnvironment = "ARVENZA_ADAPTER";
// Root's adapter: the monitor service's, so that root's command line and
// console look at the adapter the service watches.
inline constexpr const char* kSystemAdapterFolder = "/var/lib/arvenza/adapter";

// DiskArray_SelectAdapter's folder, else $ARVENZA_ADAPTER, else for root
// kSystemAdapterFolder, else ${XDG_DATA_HOME:-$HOME/.local/share}/arvenza/adapter.
std::string DefaultAdapterFolder();

// How long a change waits for one hold of adapter.lock by another program.
// A save holds it for milliseconds, so however many changes queue before
// this one (several programs at once on a loaded machine), each hands on
// well within the bound; one holder past it is stuck, and the change fails
// with a clear error rather than stall the caller (a monitor's loop, a
// stop request, a copy's last step).
inline constexpr std::chrono::milliseconds kFolderLockBound{3000};
// After a wait ran out, further waits in this process are this short until
// one succeeds: a stop then takes one bound, not one per step.
inline constexpr std::chrono::milliseconds kFolderLockBoundAfterTimeout{100};
// adapter.lock: only the adapter's owner may open it, since whoever can
// open it can hold it. An older, more open lock file of this user's is
// narrowed to this.
inline constexpr unsigned kLockFileMode = 0600;

// A change that gave up waiting for the lock: the adapter is as it was and
// still readable, only this change was not made.
class FolderLockTimeout : public StateError {
public:
    using StateError::StateError;
};

// Holds the folder's exclusive lock for its lifetime.
class FolderLock {
public:
    explicit FolderLock(const std::string& folder);  // throws StateError, FolderLockTimeout
    FolderLock(const FolderLock&) = delete;
    FolderLock& operator=(const FolderLock&) = delete;

private:
    platform::LockFile file_;  // closing it releases the lock
};

// Identity of the state file's current version (inode, mtime, size): a
// rename or a rewrite changes it, so a reader knows when to read again.
struct FileIdentity {
    dev_t dev = 0;
    ino_t ino = 0;
    int64_t mtimeNs = 0;
    off_t size = 0;
    bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> IdentityOf(const std::string& path);

// A counter every save bumps once its new state is in place: a process that
// maps it sees another process's change by reading memory, with no system
// call, so a run of status reads needs no look at the state file. It is a
// hint: a save whose bump fails, or a hand edit of adapter.json, is still
// seen by the identity check the sequence-opening calls make.
class GenerationCounter {
public:
    GenerationCounter() = default;
    ~GenerationCounter();
    GenerationCounter(const GenerationCounter&) = delete;
    GenerationCounter& operator=(const GenerationCounter&) = delete;

    // Maps the folder's counter when there is one; false when not (yet).
    bool Map(const std::string& folder);
    void Unmap();
    bool mapped() const { return value_ != nullptr; }
    // Whether the mapped file is still the one the folder holds.
    bool StillIn(const std::string& folder) const;
    uint64_t Load() const;

    // Called by a save, under the folder lock, after the rename.
    static void Bump(const std::string& folder);

private:
    int fd_ = -1;
    const uint64_t* value_ = nullptr;
    dev_t dev_ = 0;
    ino_t ino_ = 0;
};

class StateStore {
public:
    explicit StateStore(std::string folder) : folder_(std::move(folder)) {}
    const std::string& folder() const { return folder_; }
    std::string StatePath() const;
    std::string PathInFolder(const std::string& relative) const;

    // Reads and checks adapter.json and the images it names. Throws
    // StateError with the reason.
    AdapterState Load(FileIdentity* identity) const;
    // Writes atomically; the caller holds the FolderLock.
    void Save(const AdapterState& state, FileIdentity* identity) const;

    // Under the folder lock: reads the current state into `state`, lets
    // `change` alter it and saves it when `change` returns true. Returns
    // what `change` returned; throws StateError when reading or saving fails.
    // `afterSave`, when given, runs once the new state is in place and
    // before the lock is let go (what announces a change must not be seen
    // before the change).
    bool Transact(AdapterState& state, const std::function<bool(AdapterState&)>& change, FileIdentity* identity,
                  const std::function<void(const AdapterState&)>& afterSave = {}) const;

private:
    std::string folder_;
};

}  // namespace arvenza::sim
