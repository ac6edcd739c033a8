#include "monitor/alerting_owner.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/trusted_folder.h"
#include "util/format.h"

namespace arvenza {

namespace {

// Points both lock folders elsewhere (tests): the service's below it in
// "service", each user's in "user-UID". It only changes what this process
// believes: it cannot take the service's role from the service.
constexpr const char* kLockFolderVariable = "ARVENZA_LOCK_DIR";
constexpr const char* kServiceSubfolder = "service";
constexpr const char* kUserSubfolderFormat = "user-%u";
constexpr const char* kRunUserFolderFormat = "/run/user/%u";
constexpr const char* kLockNameFormat = "alerting-%016llx";
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
constexpr unsigned kLockFileMode = 0600;
// Others connect to the presence socket and read the owner's log path.
constexpr unsigned kPresenceMode = 0666;
constexpr unsigned kInfoFileMode = 0644;
constexpr const char* kInfoLogKey = "log=";
constexpr size_t kInfoFileMaxBytes = 8192;

std::string LockName(const std::string& key) {
    uint64_t hash = kFnvOffset;
    for (unsigned char c : key) hash = (hash ^ c) * kFnvPrime;
    return Format(kLockNameFormat, static_cast<unsigned long long>(hash));
}

// A runtime folder counts when it is this user's and closed to others.
bool IsPrivateFolder(const std::string& path) {
    std::error_code ec;
    const auto status = std::filesystem::symlink_status(path, ec);
    using std::filesystem::perms;
    return !ec && platform::IsTrustedFolder(path, platform::CurrentUser()) &&
           (status.permissions() & (perms::group_all | perms::others_all)) == perms::none;
}

std::string UserLockFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/' && IsPrivateFolder(runtime))
        return std::string(runtime) + "/" + kUserLockSubfolder;
    // Without a usable $XDG_RUNTIME_DIR (su, cron, a bare ssh command): the
    // runtime folder the system keeps for this user, else the home folder.
    // Never a shared folder, where another user could take the name first.
    const std::string run = Format(kRunUserFolderFormat, platform::CurrentUser());
    if (IsPrivateFolder(run)) return run + "/" + kUserLockSubfolder;
    const char* home = std::getenv("HOME");
    if (home && home[0] == '/') return std::string(home) + "/" + kUserLockFallbackFolder;
    return {};  // nowhere: the monitor owns without a lock
}

std::optional<std::string> LogPathIn(const std::string& info) {
    if (info.rfind(kInfoLogKey, 0) != 0) return std::nullopt;
    std::string path = info.substr(std::char_traits<char>::length(kInfoLogKey));
    if (const size_t end = path.find('\n'); end != std::string::npos) path.resize(end);
    return path;
}

bool SameFile(const std::string& a, const std::string& b) {
    if (a.empty() || b.empty()) return false;
    std::error_code ec;
    if (std::filesystem::equivalent(a, b, ec) && !ec) return true;
    const auto canonicalA = std::filesystem::weakly_canonical(a, ec);
    if (ec) return a == b;
    const auto canonicalB = std::filesystem::weakly_canonical(b, ec);
    return !ec && canonicalA == canonicalB;
}

}  // namespace

AlertingLockPaths DefaultAlertingLockPaths(const std::string& adapterKey) {
    AlertingLockPaths paths;
    paths.name = LockName(adapterKey);
    if (const char* folder = std::getenv(kLockFolderVariable); folder && *folder) {
        paths.serviceFolder = std::string(folder) + "/" + kServiceSubfolder;
        paths.userFolder = std::string(folder) + "/" + Format(kUserSubfolderFormat, platform::CurrentUser());
        return paths;
    }
    paths.serviceFolder = kServiceLockFolder;
    paths.userFolder = UserLockFolder();
    return paths;
}

std::string AdapterKey(const Driver& driver) {
    if (!driver.HasAdapterFolders()) return "adapter";
    std::string location = driver.adapterLocation();
    if (location.empty()) {
        // The library's own default folder is the user's.
        const char* home = std::getenv("HOME");
        return std::string("default-folder:") + (home ? home : "");
    }
    std::error_code ec;
    const auto canonical = std::filesystem::weakly_canonical(location, ec);
    return "folder:" + (ec ? location : canonical.string());
}

AlertingOwnership::AlertingOwnership(AlertingLockPaths paths, bool mayHoldServiceLock)
    : paths_(std::move(paths)), mayHoldServiceLock_(mayHoldServiceLock) {}

AlertingOwnership::AlertingOwnership(const Driver& driver)
    : AlertingOwnership(DefaultAlertingLockPaths(AdapterKey(driver)), platform::CurrentUser() == kServiceUser) {}

AlertingOwnership::~AlertingOwnership() {
    // What the holder publishes goes before its lock: the next holder
    // writes it only once it holds the lock, so this never removes its own.
    // The lock files stay (removing a lock file others may have open would
    // let two monitors hold "the" lock).
    std::error_code ignored;
    if (serviceLock_.IsOpen()) std::filesystem::remove(paths_.ServiceInfo(), ignored);
    if (userLock_.IsOpen()) std::filesystem::remove(paths_.UserInfo(), ignored);
    presence_.Close();
}

AlertingRole AlertingOwnership::Refresh() {
    lockProblem_.clear();
    const AlertingRole role = mayHoldServiceLock_ ? RefreshAsRoot() : RefreshAsUser();
    if (role != AlertingRole::Observer) {
        observerNoticed_ = false;
        if (role == AlertingRole::Service) presence_.Drain();
        if (serviceLock_.IsOpen()) Publish(paths_.ServiceInfo());
        else if (userLock_.IsOpen()) Publish(paths_.UserInfo());
    }
    return lastRole_ = role;
}

AlertingRole AlertingOwnership::RefreshAsRoot() {
    if (serviceLock_.IsOpen()) return AlertingRole::Service;
    std::string error;
    if (!platform::EnsureTrustedFolder(paths_.serviceFolder, platform::FolderReach::OthersMayRead, error))
        return OwnWithoutLock(error);
    if (!TakeServiceLock()) {
        if (!lockProblem_.empty()) return AlertingRole::Owner;
        ownerInfo_ = paths_.ServiceInfo();
        ownerInfoUser_ = platform::CurrentUser();
        return AlertingRole::Observer;  // another root monitor holds it
    }
    // Users see the service by its presence; without it they alert too.
    if (!presence_.Bind(paths_.ServicePresence(), kPresenceMode, error)) lockProblem_ = error;
    published_.reset();
    return AlertingRole::Service;
}

bool AlertingOwnership::TakeServiceLock() {
    const std::string path = paths_.ServiceLock();
    std::string error;
    platform::LockFile file = platform::LockFile::Open(path, kLockFileMode, error);
    if (file.IsOpen() && file.facts().openToOthers) {
        // Someone may hold it open from when others could: a new file in
        // the trusted folder leaves that descriptor behind.
        file.Close();
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
        file = platform::LockFile::Open(path, kLockFileMode, error);
    }
    if (!file.IsOpen() || !file.facts().ownedByMe || file.facts().openToOthers) {
        OwnWithoutLock(Format("cannot use the lock file %s: %s", path.c_str(),
                              error.empty() ? "it is open to other users" : error.c_str()));
        return false;
    }
    if (!file.TryLock(platform::LockKind::Exclusive)) return false;
    serviceLock_ = std::move(file);
    return true;
}

AlertingRole AlertingOwnership::RefreshAsUser() {
    if (platform::IsTrustedFolder(paths_.serviceFolder, paths_.serviceUser) &&
        platform::PresenceSocket::IsPresent(paths_.ServicePresence(), paths_.serviceUser)) {
        ownerInfo_ = paths_.ServiceInfo();
        ownerInfoUser_ = paths_.serviceUser;
        return AlertingRole::Observer;
    }
    if (userLock_.IsOpen()) return AlertingRole::Owner;
    std::string error;
    if (!platform::EnsureTrustedFolder(paths_.userFolder, platform::FolderReach::OwnerOnly, error))
        return OwnWithoutLock(error);
    const std::string path = paths_.UserLock();
    platform::LockFile file = platform::LockFile::Open(path, kLockFileMode, error);
    if (!file.IsOpen() || !file.facts().ownedByMe)
        return OwnWithoutLock(Format("cannot use the lock file %s: %s", path.c_str(),
                                     error.empty() ? "it belongs to another user" : error.c_str()));
    if (!file.TryLock(platform::LockKind::Exclusive)) {
        ownerInfo_ = paths_.UserInfo();
        ownerInfoUser_ = platform::CurrentUser();
        return AlertingRole::Observer;
    }
    userLock_ = std::move(file);
    published_.reset();
    return AlertingRole::Owner;
}

AlertingRole AlertingOwnership::OwnWithoutLock(const std::string& why) {
    lockProblem_ = why;
    return AlertingRole::Owner;
}

void AlertingOwnership::Publish(const std::string& infoPath) {
    const std::string log = ownLogFile_ ? ownLogFile_() : std::string();
    if (published_ && *published_ == log) return;
    std::string error;
    // Unpublished, an observer sharing the log writes its entry too: a
    // double entry rather than none.
    if (platform::ReplaceFile(infoPath, kInfoLogKey + log + "\n", kInfoFileMode, error)) published_ = log;
}

bool AlertingOwnership::OwnerWritesOwnLog() const {
    if (lastRole_ != AlertingRole::Observer || !ownLogFile_) return false;
    const auto info = platform::ReadOwnedFile(ownerInfo_, ownerInfoUser_, kInfoFileMaxBytes);
    if (!info) return false;
    const auto ownerLog = LogPathIn(*info);
    return ownerLog && SameFile(*ownerLog, ownLogFile_());
}

bool AlertingOwnership::TakeObserverNotice() {
    if (lastRole_ != AlertingRole::Observer || observerNoticed_) return false;
    observerNoticed_ = true;
    return true;
}

}  // namespace arvenza
