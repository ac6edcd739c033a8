// Which of the monitors watching one adapter does its alerting: the event
// log entries of failures, their mail and the automatic rebuild. Without
// it two monitors of one adapter (the system service and a console, or
// two consoles) log and mail each failure twice and race for the rebuild.
//
// Two advisory locks decide it:
// - the service lock, in a folder only root can write (/run/arvenza): a
//   monitor running as root holds it and owns the alerting; an
//   unprivileged monitor can only see that it is held and can never take
//   it, so no user can take the role from the system service;
// - the first-come lock (/run/lock, else the user's runtime folder): with
//   no service, the first monitor to start owns the alerting.
// Ownership is asked again for every event, so a service started later
// takes over from a console, and a monitor that ends hands over to the
// next one. Locks are flock(2) locks on open files: the kernel drops them
// when their holder exits, even after kill -9.
//
// Threads: one owner thread (the monitor's event loop); not thread-safe.
#pragma once

#include <string>

#include "driver/driver_binding.h"

namespace arvenza {

inline constexpr const char* kServiceLockFolder = "/run/arvenza";
inline constexpr const char* kSharedLockFolder = "/run/lock";
inline constexpr const char* kAlertingLeftToOwnerText =
    "Another monitor of this adapter does its alerting (event log, mail, automatic rebuild); "
    "this one only shows the alarm.";

enum class AlertingRole {
    Service,   // holds the service lock
    Owner,     // holds the first-come lock, no service runs
    Observer,  // another monitor owns the alerting
};

struct AlertingLockPaths {
    std::string serviceLock;    // held by root only
    std::string firstComeLock;  // held by whoever comes first
};

// The lock files for one adapter, named after `adapterKey`.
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

    // Takes or keeps a lock when it can; Observer while another holds one.
    AlertingRole Refresh();
    bool OwnsAlerting() { return Refresh() != AlertingRole::Observer; }

    // True once when the last Refresh found this monitor an observer (again
    // after it owned the role in between): the front end then says
    // kAlertingLeftToOwnerText.
    bool TakeObserverNotice();

private:
    bool ServiceLockHeldElsewhere();
    bool HoldLock(int& fd, const std::string& path);
    static void Release(int& fd);

    AlertingLockPaths paths_;
    bool mayHoldServiceLock_;
    int serviceFd_ = -1;
    int firstComeFd_ = -1;
    AlertingRole lastRole_ = AlertingRole::Owner;  // nothing to say before the first Refresh
    bool observerNoticed_ = false;
};

}  // namespace arvenza
