#include "monitor/alerting_owner.h"

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "util/format.h"

#if !defined(_WIN32)
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace arvenza {

namespace {

// Points both lock folders elsewhere (tests). It only changes what this
// process believes: it cannot take the service's role from the service.
constexpr const char* kLockFolderVariable = "ARVENZA_LOCK_DIR";
constexpr const char* kServiceSubfolder = "service";
constexpr const char* kLockFileFormat = "alerting-%016llx.lock";
constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
#if !defined(_WIN32)
constexpr mode_t kServiceFolderMode = 0755;
constexpr mode_t kLockFileMode = 0644;
#endif

std::string LockFileName(const std::string& key) {
    uint64_t hash = kFnvOffset;
    for (unsigned char c : key) hash = (hash ^ c) * kFnvPrime;
    return Format(kLockFileFormat, static_cast<unsigned long long>(hash));
}

std::filesystem::path UserRuntimeFolder() {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime) return runtime;
    return std::filesystem::temp_directory_path();
}

}  // namespace

AlertingLockPaths DefaultAlertingLockPaths(const std::string& adapterKey) {
    const std::string file = LockFileName(adapterKey);
    if (const char* folder = std::getenv(kLockFolderVariable); folder && *folder) {
        const std::filesystem::path base(folder);
        return {(base / kServiceSubfolder / file).string(), (base / file).string()};
    }
    std::error_code ec;
    const std::filesystem::path shared = std::filesystem::is_directory(kSharedLockFolder, ec)
                                             ? std::filesystem::path(kSharedLockFolder)
                                             : UserRuntimeFolder();
    return {(std::filesystem::path(kServiceLockFolder) / file).string(), (shared / ("arvenza-" + file)).string()};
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
#if defined(_WIN32)
    : AlertingOwnership(DefaultAlertingLockPaths(AdapterKey(driver)), false) {
}
#else
    : AlertingOwnership(DefaultAlertingLockPaths(AdapterKey(driver)), ::geteuid() == 0) {
}
#endif

AlertingOwnership::~AlertingOwnership() {
    Release(serviceFd_);
    Release(firstComeFd_);
}

#if defined(_WIN32)

// One monitor per desktop there; nothing to share the role with.
AlertingRole AlertingOwnership::Refresh() { return lastRole_ = AlertingRole::Owner; }
bool AlertingOwnership::ServiceLockHeldElsewhere() { return false; }
bool AlertingOwnership::HoldLock(int&, const std::string&) { return true; }
void AlertingOwnership::Release(int&) {}

#else

AlertingRole AlertingOwnership::Refresh() {
    AlertingRole role = AlertingRole::Observer;
    if (mayHoldServiceLock_ && serviceFd_ < 0) {
        std::error_code ec;
        const auto folder = std::filesystem::path(paths_.serviceLock).parent_path();
        if (std::filesystem::create_directories(folder, ec)) ::chmod(folder.c_str(), kServiceFolderMode);
        HoldLock(serviceFd_, paths_.serviceLock);
    }
    if (serviceFd_ >= 0) {
        role = AlertingRole::Service;
    } else if (!ServiceLockHeldElsewhere() &&
               (firstComeFd_ >= 0 || HoldLock(firstComeFd_, paths_.firstComeLock))) {
        role = AlertingRole::Owner;
    }
    if (role != AlertingRole::Observer) observerNoticed_ = false;
    return lastRole_ = role;
}

bool AlertingOwnership::ServiceLockHeldElsewhere() {
    const int fd = ::open(paths_.serviceLock.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;  // no service has ever run
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd);
    return held;
}

bool AlertingOwnership::HoldLock(int& fd, const std::string& path) {
    if (fd >= 0) return true;
    int opened = ::open(path.c_str(), O_RDWR | O_CLOEXEC | O_CREAT, kLockFileMode);
    // Another user's lock file in a shared folder opens for reading only,
    // which is all flock needs.
    if (opened < 0) opened = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (opened < 0) {
        // Nowhere to agree with the others: alert rather than stay silent.
        return path == paths_.firstComeLock;
    }
    if (::flock(opened, LOCK_EX | LOCK_NB) != 0) {
        ::close(opened);
        return false;
    }
    ::fchmod(opened, kLockFileMode);  // others must open it to see it held
    fd = opened;
    return true;
}

void AlertingOwnership::Release(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

#endif

bool AlertingOwnership::TakeObserverNotice() {
    if (lastRole_ != AlertingRole::Observer || observerNoticed_) return false;
    observerNoticed_ = true;
    return true;
}

}  // namespace arvenza
