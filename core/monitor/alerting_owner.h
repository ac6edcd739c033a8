// Which of the monitors watching one adapter does its alerting: the event
// log entries of failures, their mail and the automatic rebuild. Without
// it two monitors of one adapter (the system service and a console, or
// two consoles) log and mail each failure twice and race for the rebuild.
//
// Whoever can hold a lock that decides the alerting can silence it, so each
// lock lives where only those who would alert anyway can open it:
// - the service lock, 0600 in a folder only root writes (/run/arvenza): a
//   monitor running as root holds it and owns the alerting. Other users
//   cannot open it; they learn that the service runs from its presence
//   socket beside it, which only root can bind and the kernel closes when
//   the service ends, and then leave the alerting to it;
// - the user's lock, 0600 in a folder only that user can open (the runtime
//   folder, $XDG_RUNTIME_DIR/arvenza): with no service, each user's first
//   monitor owns that user's alerting (log, mail). Users cannot make each
//   other's monitors observers; when two users' monitors own at once, the
//   adapter lets only one of them run the rebuild.
// A monitor that finds no lock it can use (a folder it cannot create or
// trust) owns the alerting: alerting twice is better than not at all.
// Ownership is asked again for every event, so a service started later
// takes over from a console, and a monitor that ends hands over to the
// next one. The owner publishes its event log's path beside its lock, so
// an observer that writes to the same log leaves the entry to the owner.
//
// Threads: one owner thread (the monitor's event loop); not thread-safe.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "driver/driver_binding.h"
#include "platform/file_lock.h"
#include "platform/presence_socket.h"

namespace arvenza {

inline constexpr const char* kServiceLockFolder = "/run/arvenza";
// Below the user's runtime folder; without one, below the state folder.
inline constexpr const char* kUserLockSubfolder = "arvenza";
inline constexpr const char* kUserLockFallbackFolder = ".local/state/arvenza/locks";
inline constexpr const char* kAlertingLeftToOwnerText =
    "Another monitor of this adapter does its alerting (event log, mail, automatic rebuild); "
    "this one only shows the alarm.";
// The uid the service runs as.
inline constexpr uint32_t kServiceUser = 0;

enum class AlertingRole {
    Service,   // holds the service lock
    Owner,     // holds the user's lock (or none could be used), no service runs
    Observer,  // another monitor owns the alerting
};

struct AlertingLockPaths {
    std::string serviceFolder;  // written by root only
    std::string userFolder;     // opened by this user only
    std::string name;           // the adapter's file name stem
    uint32_t serviceUser = kServiceUser;  // who owns the service folder and presence

    std::string ServiceLock() const { return serviceFolder + "/" + name + ".lock"; }
    std::string ServicePresence() const { return serviceFolder + "/" + name + ".sock"; }
    std::string ServiceInfo() const { return serviceFolder + "/" + name + ".owner"; }
    std::string UserLock() const { return userFolder + "/" + name + ".lock"; }
    std::string UserInfo() const { return userFolder + "/" + name + ".owner"; }
};

// The lock files for one adapter, named after `adapterKey`, for this
// process's user.
AlertingLockPaths DefaultAlertingLockPaths(const std::string& adapterKey);

// What tells one adapter from another: the adapter folder of a library that
// keeps its adapter in one, else the machine's one adapter.
std::string AdapterKey(const Driver& driver);

class AlertingOwnership {
public:
    // `mayHoldServiceLock`: this process runs as root (the service).
    AlertingOwnership(AlertingLockPaths paths, bool mayHoldServiceLock);
    // The default paths for this driver's adapter, as this process's user.
    explicit AlertingOwnership(const Driver& driver);
    ~AlertingOwnership();
    AlertingOwnership(const AlertingOwnership&) = delete;
    AlertingOwnership& operator=(const AlertingOwnership&) = delete;

    // Where this monitor's event log is (asked when the role is taken and
    // at every Refresh, so a changed setting is published).
    void SetOwnLogFile(std::function<std::string()> path) { ownLogFile_ = std::move(path); }

    // Takes or keeps a lock when it can; Observer while another holds one.
    AlertingRole Refresh();
    bool OwnsAlerting() { return Refresh() != AlertingRole::Observer; }

    // True once when the last Refresh found this monitor an observer (again
    // after it owned the role in between): the front end then says
    // kAlertingLeftToOwnerText.
    bool TakeObserverNotice();

    // For an observer: the owner writes its entries to this monitor's own
    // event log, so this one adds none of its own.
    bool OwnerWritesOwnLog() const;

    // Why no lock could be used when the last Refresh owned without one;
    // empty otherwise.
    const std::string& lockProblem() const { return lockProblem_; }

private:
    AlertingRole RefreshAsRoot();
    AlertingRole RefreshAsUser();
    bool TakeServiceLock();
    void Publish(const std::string& infoPath);
    AlertingRole OwnWithoutLock(const std::string& why);

    AlertingLockPaths paths_;
    bool mayHoldServiceLock_;
    platform::LockFile serviceLock_;
    platform::PresenceSocket presence_;
    platform::LockFile userLock_;
    std::function<std::string()> ownLogFile_;
    std::optional<std::string> published_;  // the log path the info file holds
    std::string ownerInfo_;                 // an observer's: where the owner publishes
    uint32_t ownerInfoUser_ = 0;
    std::string lockProblem_;
    AlertingRole lastRole_ = AlertingRole::Owner;  // nothing to say before the first Refresh
    bool observerNoticed_ = false;
};

}  // namespace arvenza
