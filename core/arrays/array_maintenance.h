// The maintenance operations on existing arrays that are not a window:
// delete (by kind, with its texts), synchronize (with the question when the
// last copy finished), initialize (with its warning), duplicate, rescan,
// and the start-up check (deleting the unavailable arrays the user chose,
// reporting the broken ones). The console's commands and arvenzactl run
// them alike; they speak to the user through UserInteraction, write the
// event log through LogSink and leave the front end's reactions (refreshing
// trees, starting tasks, restarting) to MaintenanceHooks.
//
// Threads: the caller's, one operation at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "driver/driver_binding.h"
#include "interact/user_interaction.h"
#include "monitor/log_sink.h"
#include "tasks/mirror_kind.h"

namespace arvenza {

// What the front end does around the operations. Every hook defaults to
// nothing (and "no task runs").
class MaintenanceHooks {
public:
    virtual ~MaintenanceHooks() = default;
    // After a change of the configuration: both trees are filled again.
    virtual void RefreshTrees() {}
    // Yes to a reboot question on real hardware: asks the platform for the
    // restart; false when it could not be asked.
    virtual bool RestartComputer() { return false; }
    // A mirror task or a verification runs on `array`.
    virtual bool TaskRunsOn(DeviceId /*array*/) const { return false; }
    // The mirror work goes to the task owner (the console sends its view
    // WM_START_MIRROR_TASK); true when a task was started.
    virtual bool StartMirrorTask(MirrorKind /*kind*/, DeviceId /*mirror*/) { return false; }
    // The start-up check found `array` broken (Critical at the top level).
    virtual void MarkFailedMembers(DeviceId /*array*/) {}
    virtual void OfferAddDisk(DeviceId /*array*/) {}
};

enum class DeleteOutcome {
    Deleted,
    Failed,      // the driver refused; the user was told and the log says "failed"
    Refused,     // bootable: the user was told
    Busy,        // a task runs on the array: nothing said
    Declined,    // No to the question
    NotArray,    // status unreadable, or a kind that is not deleted
};

enum class SyncOutcome {
    Requested,   // the Duplicate task was asked for
    NotStarted,  // asked for, but the task owner started none
    Declined,    // No to "rebuilt successfully last time"
    Ignored,     // status unreadable or Critical
};

class ArrayMaintenance {
public:
    ArrayMaintenance(const Driver& driver, LogSink& log, UserInteraction& user, MaintenanceHooks& hooks);

    // Removes the array by its kind after the warning; on success asks
    // whether to reboot now.
    DeleteOutcome DeleteArray(DeviceId array);
    // A Duplicate task; when the stored copy position equals the capacity
    // (the last copy finished) the user is asked first and Yes resets it.
    SyncOutcome SynchronizeMirror(DeviceId mirror);
    // An Initialize task after the warning; only on a Normal or
    // NeedsRebuild mirror. True when the task was asked for and started.
    bool InitializeMirror(DeviceId mirror);
    // The driver's rescan of every controller; logged either way.
    bool Rescan();

    // The start-up check, first half: deletes each of `arrays` (the user's
    // choice among ArraysOfferedForDeletion) by its type, telling and
    // logging each result; the trees are refreshed after each.
    void DeleteUnavailableArrays(const std::vector<DeviceId>& arrays);
    // Second half: every Critical top-level array is logged as broken and
    // handed to MarkFailedMembers and OfferAddDisk; the ids in order.
    std::vector<DeviceId> ReportBrokenArrays();

private:
    bool ReadStatus(DeviceId id, DeviceStatus& status) const;

    const Driver& driver_;
    LogSink& log_;
    UserInteraction& user_;
    MaintenanceHooks& hooks_;
};

// Texts the front ends share.
inline constexpr const char* kDeleteWarning = "All data on the array will be deleted!\nAre you sure you want to continue?";
// Added after the warning's first line: the array it deletes.
inline constexpr const char* kDeleteWarningArrayLine = "Array: %s (%s)";
inline constexpr const char* kInitializeWarning =
    "Initialize will clear all data on the array,are you sure to continue?";
inline constexpr const char* kLeftoverDeletedFormat = "Array '%s' left by an unfinished creation is deleted";
inline constexpr const char* kLeftoverNotDeletedFormat = "Failed to delete array '%s' left by an unfinished creation";
inline constexpr const char* kRebootAfterDeleteQuestion =
    "Array has been deleted.\nThe deletion will not be completed until you reboot the system.\n"
    "Do you want to reboot now?";

}  // namespace arvenza
