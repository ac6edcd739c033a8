/*
 * Finds the adapter folder, serialises changes to it between processes, and moves the state
 * between disk and memory. A change runs through Transact, which takes the lock, loads the current
 * state, alters a copy and saves it; Save then bumps the counter that other processes may have
 * mapped. Load and Save can hand back the identity of the file version they dealt with, and
 * comparing it with a later IdentityOf shows whether a copy held in memory is stale. Trouble with
 * the lock or the state file surfaces as StateError, while trouble with the counter stays silent.
 */
#include "state_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <unistd.h>


#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "array_rules.h"
#include "platform/descriptor_read.h"
#include "state_codec.h"

namespace arvenza::sim {

namespace {

std::string ErrnoText() { return std::strerror(errno); }

}  // namespace

std::string DefaultAdapterFolder() {
    // An empty variable counts as unset; an empty folder name would give paths such as
    // "/adapter.json".
    if (const char* env = std::getenv(kAdapterEnvironment); env && *env) return env;
    if (::geteuid() == 0) return kSystemAdapterFolder;
    std::string base;
    // A relative XDG_DATA_HOME is passed over in favour of HOME, as the folder would otherwise
    // depend on the current directory.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && xdg[0] == '/') {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.local/share";
    } else {
        base = ".";
    }
    return base + "/arvenza/adapter";
}

// The timeout flag is shared by every folder and thread of the process. With a stuck holder, five
// attempts in a row wait 3000 + 4 * 100 = 3400 ms instead of 15000.
FolderLock::FolderLock(const std::string& folder) {
    // Whether the last wait in this process ran out; see kFolderLockBoundAfterTimeout.
    static std::atomic<bool> lastWaitTimedOut{false};
    const std::string path = folder + "/" + kLockFileName;
    std::string error;
    file_ = platform::LockFile::Open(path, kLockFileMode, error);
    if (!file_.IsOpen()) throw StateError("cannot open the lock file '" + path + "': " + error);
    if (file_.facts().openToOthers && file_.facts().ownedByMe) file_.NarrowToOwner();
    const auto bound = lastWaitTimedOut.load() ? kFolderLockBoundAfterTimeout : kFolderLockBound;
    switch (file_.LockWithinTurns(platform::LockKind::Exclusive, bound)) {
        case platform::LockWaitResult::Locked:
            lastWaitTimedOut.store(false);
            return;
        case platform::LockWaitResult::TimedOut:
            lastWaitTimedOut.store(true);
            file_.Close();
            throw FolderLockTimeout("the adapter '" + folder + "' is locked by another program (" + kLockFileName +
                             " held for more than " + std::to_string(kFolderLockBound.count() / 1000) +
                             " s); nothing was changed");
        case platform::LockWaitResult::Failed: break;
    }
    // The text is taken before Close, which may change errno.
    const std::string why = ErrnoText();
    file_.Close();
    throw StateError("cannot lock '" + path + "': " + why);
}

// Any failure of stat gives nullopt, not just a missing file.
std::optional<FileIdentity> IdentityOf(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
    FileIdentity id;
    id.dev = st.st_dev;
    id.ino = st.st_ino;
    // Seconds are widened to 64 bits before the multiplication: 2 s and 5 ns become 2000000005.
    // Load uses the same formula, and the two must agree or equal files would compare as
    // different.
    id.mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    id.size = st.st_size;
    return id;
}

GenerationCounter::~GenerationCounter() { Unmap(); }

// Both fields are reset, so a second call, such as the destructor's after an explicit Unmap, does
// nothing.
void GenerationCounter::Unmap() {
    if (value_) ::munmap(const_cast<uint64_t*>(value_), sizeof(uint64_t));
    if (fd_ >= 0) ::close(fd_);
    value_ = nullptr;
    fd_ = -1;
}

bool GenerationCounter::Map(const std::string& folder) {
    // The earlier mapping goes first, so a false return leaves the object unmapped and its Load at
    // 0.
    Unmap();
    const std::string path = folder + "/" + kGenerationFileName;
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    // Only a whole counter is mapped: reading past the end would fault.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size < static_cast<off_t>(sizeof(uint64_t))) {
        ::close(fd);
        return false;
    }
    void* at = ::mmap(nullptr, sizeof(uint64_t), PROT_READ, MAP_SHARED, fd, 0);
    if (at == MAP_FAILED) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    value_ = static_cast<const uint64_t*>(at);
    dev_ = st.st_dev;
    ino_ = st.st_ino;
    return true;
}

// A deleted or replaced counter stays readable through the old mapping but gets no more bumps,
// hence the comparison with the device and inode that Map recorded. The size is checked again
// because reading a mapping of a file since cut short would fault.
bool GenerationCounter::StillIn(const std::string& folder) const {
    struct stat st {};
    const std::string path = folder + "/" + kGenerationFileName;
    return value_ && ::stat(path.c_str(), &st) == 0 && st.st_dev == dev_ && st.st_ino == ino_ &&
           st.st_size >= static_cast<off_t>(sizeof(uint64_t));
}

uint64_t GenerationCounter::Load() const {
    if (!value_) return 0;
    // Another process writes this memory, so the load is atomic; acquire keeps later reads from
    // moving ahead of it.
    return __atomic_load_n(value_, __ATOMIC_ACQUIRE);
}

// The file is opened without O_TRUNC and rewritten in place, which keeps existing mappings
// attached to it. Read, increment and write are separate steps: without the caller's lock two
// saves could both turn 5 into 6.
void GenerationCounter::Bump(const std::string& folder) {
    const std::string path = folder + "/" + kGenerationFileName;
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) return;  // readers still see the change at their next identity check
    uint64_t value = 0;
    // A new or short file counts as 0, so its first bump writes 1.
    if (::pread(fd, &value, sizeof value, 0) != static_cast<ssize_t>(sizeof value)) value = 0;
    ++value;
    // One aligned eight-byte store: a reader sees the old or the new value.
    (void)!::pwrite(fd, &value, sizeof value, 0);
    ::close(fd);
}

std::string StateStore::StatePath() const { return folder_ + "/" + kStateFileName; }

std::string StateStore::PathInFolder(const std::string& relative) const { return folder_ + "/" + relative; }

AdapterState StateStore::Load(FileIdentity* identity) const {
    const std::string path = StatePath();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            throw StateError("there is no adapter in '" + folder_ + "' (no " + kStateFileName +
                             "; create one with: arvenza-sim init " + folder_ + " --preset demo)");
        throw StateError("cannot read '" + path + "': " + ErrnoText());
    }
    // Size and identity come from the open descriptor, so they belong to the file being read even
    // if a rename puts a newer one at the path meanwhile.
    struct stat st {};
    ::fstat(fd, &st);
    std::string text = platform::ReadUpTo(fd, static_cast<size_t>(st.st_size));
    ::close(fd);
    // Filled in before parsing, so the caller's identity has changed even when a later check
    // throws.
    if (identity) {
        identity->dev = st.st_dev;
        identity->ino = st.st_ino;
        identity->mtimeNs = static_cast<int64_t>(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
        identity->size = st.st_size;
    }
    nlohmann::json json;
    try {
        json = nlohmann::json::parse(text);
    } catch (const nlohmann::json::parse_error& e) {
        throw StateError("'" + path + "' is corrupt (not valid JSON: " + e.what() + ")");
    }
    AdapterState state;
    try {
        state = DecodeState(json);
    } catch (const StateError& e) {
        throw StateError("'" + path + "' is corrupt or unreadable: " + e.what());
    }
    // Pulled disks and other device classes are skipped: a missing image stops the load only for a
    // hard disk that is present.
    for (const auto& d : state.devices) {
        if (d.deviceClass != DeviceClass::HardDisk || !d.present) continue;
        const std::string image = PathInFolder(d.image);
        struct stat ist {};
        if (::stat(image.c_str(), &ist) != 0)
            throw StateError("the image of disk " + LocationName(d.location) + " ('" + image + "') is missing");
        if (!S_ISREG(ist.st_mode))
            throw StateError("the image of disk " + LocationName(d.location) + " ('" + image +
                             "') is not a regular file");
        if (static_cast<uint64_t>(ist.st_size) < static_cast<uint64_t>(d.capacity) * SECTOR_SIZE)
            throw StateError("the image of disk " + LocationName(d.location) + " ('" + image + "') is shorter (" +
                             std::to_string(ist.st_size) + " bytes) than the disk (" +
                             std::to_string(static_cast<uint64_t>(d.capacity) * SECTOR_SIZE) + " bytes)");
    }
    // This alters the state in memory only; the result reaches the disk with the next Save.
    ReleaseDeadCopies(state);
    return state;
}

void StateStore::Save(const AdapterState& state, FileIdentity* identity) const {
    const std::string path = StatePath();
    // The temporary file lies beside the target because rename cannot cross file systems; the
    // process id keeps two processes' files apart.
    const std::string temp = path + ".tmp." + std::to_string(::getpid());
    const std::string text = EncodeState(state).dump(1) + "\n";
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) throw StateError("cannot write '" + temp + "': " + ErrnoText());
    size_t done = 0;
    // write may take less than asked: if 600 of 1000 bytes go out, the next turn sends 400 from
    // offset 600. An interrupted call is repeated.
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            const std::string why = ErrnoText();
            ::close(fd);
            ::unlink(temp.c_str());
            throw StateError("cannot write '" + temp + "': " + why);
        }
        done += static_cast<size_t>(n);
    }
    // The data is flushed before the rename; otherwise a crash could leave the new name on a file
    // whose contents never reached the disk.
    if (::fdatasync(fd) != 0 || ::close(fd) != 0) {
        const std::string why = ErrnoText();
        ::unlink(temp.c_str());
        throw StateError("cannot write '" + temp + "': " + why);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        const std::string why = ErrnoText();
        ::unlink(temp.c_str());
        throw StateError("cannot replace '" + path + "': " + why);
    }
    if (identity) {
        if (auto id = IdentityOf(path)) *identity = *id;
    }
    GenerationCounter::Bump(folder_);
}

bool StateStore::Transact(AdapterState& state, const std::function<bool(AdapterState&)>& change,
                          FileIdentity* identity, const std::function<void(const AdapterState&)>& afterSave) const {
    // The lock comes before the read. Two programs that read first would start from the same
    // state, and the later save would wipe out the earlier change.
    FolderLock lock(folder_);
    state = Load(identity);
    // The change works on a copy, so when it returns false or throws, or Save throws, `state`
    // still holds what Load read.
    AdapterState next = state;
    if (!change(next)) return false;
    ++next.generation;
    Save(next, identity);
    state = std::move(next);
    // An exception from here reaches the caller although the new state is already on disk.
    if (afterSave) afterSave(state);
    return true;
}

}  // namespace arvenza::sim
