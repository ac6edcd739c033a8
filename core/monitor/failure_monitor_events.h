// What happens to one failure or hot-plug event, on the owner's thread: the
// notice path for a plugged disk and for a free disk pulled out (no array
// loses anything: a warning entry, no alarm), the critical path for
// everything else,
// the automatic rebuild of a mirror that still has two healthy members, and
// the rebuild question. It writes the event log through LogSink (which
// mails critical entries when mail is on) and leaves the front end's
// reactions to FailureEventHooks; both front ends run it unchanged.
//
// Every record handed to Handle is released (its extraData token given back
// to the driver) before Handle returns, on every path.
#pragma once

#include <ctime>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver_binding.h"
#include "interact/user_interaction.h"
#include "monitor/alerting_owner.h"
#include "monitor/log_sink.h"

namespace arvenza {

inline constexpr const char* kFailedDiskFormat = "Disk at Controller%d-Channel%d-Device%d failed%s";
inline constexpr const char* kPluggedDiskFormat = "Plugging disk detected.(Controller %d, Channel %d, Device %d)";
inline constexpr const char* kUnpluggedDiskFormat =
    "Unplugging disk detected.(Controller %d, Channel %d, Device %d)";
inline constexpr const char* kCriticalTimeFormat = "%02d/%02d/%d %02d:%02d:%02d";
inline constexpr const char* kCriticalPopupFormat = "A critical error has been detected.\nTime: %s\nDescription: %s";
inline constexpr const char* kCriticalPopupCaption = "Critical error";
inline constexpr const char* kRebuildQuestionText =
    "A disk is just added to the array.\nThe array need to be rebuilt.\nDo you want to start rebuilding now?";
inline constexpr const char* kRebuildQuestionCaption = "Warning";
inline constexpr const char* kAutoRebuildErrorText = "Auto rebuild error,can not get status!";
// Our own texts for what the driver leaves unexplained.
inline constexpr const char* kFailedDiskUnreadableSuffix = " (its status could not be read)";
inline constexpr const char* kUnknownEventFormat = "Unidentified event %d reported for device %u";
inline constexpr const char* kPluggedDiskUnreadableSuffix = " (its status could not be read)";
// An observer's entry: what it saw, as a warning (never mailed), when the
// owner writes to another log.
inline constexpr const char* kObservedEventSuffix = " (seen here; another monitor of this adapter handles it)";

// The walk along `parent` ends after this many steps even if a driver
// reports a cycle; real arrays nest three levels at most.
inline constexpr int kMaxParentWalk = 16;

// The front end's reactions. Every hook defaults to nothing.
class FailureEventHooks {
public:
    virtual ~FailureEventHooks() = default;
    // Critical path: the pop-up text (console: posts WM_CRITICAL_POPUP).
    virtual void ShowCriticalPopup(const std::string& /*text*/) {}
    // Critical path: the alarm starts (or restarts) beeping.
    virtual void StartAlarm() {}
    // Critical path: the healthy members of the failed disk's array get
    // their marks (console: posts WM_MARK_FAILED_MEMBERS).
    virtual void MarkFailedMembers(DeviceId /*disk*/) {}
    // Critical path: the automatic rebuild is asked for (console: sends
    // WM_AUTO_REBUILD, whose handler calls FailureEventHandler::AutoRebuild).
    // False: nobody took it, the handler runs the rule itself.
    virtual bool SendAutoRebuild(const FailureEvent& /*record*/) { return false; }
    // A Rebuild task of `mirror` is to start (console: WM_START_MIRROR_TASK).
    virtual void StartRebuild(DeviceId /*mirror*/) {}
    // A free disk was plugged in: offer it to a degraded mirror.
    virtual void OfferAddDisk(DeviceId /*disk*/) {}
    // A disk of a mirror that needs a rebuild was plugged in (console:
    // posts WM_ASK_REBUILD, whose handler calls AskRebuild).
    virtual void AskRebuild(DeviceId /*mirror*/) {}
    virtual void RefreshTrees() {}
    // This monitor found another one owning the adapter's alerting; said
    // once (console: the status bar, command line: a line).
    virtual void AlertingLeftToOwner(const std::string& /*text*/) {}
};

// What Handle did with a record; tests and the command line's lines read it.
enum class FailureEventPath { Released, Notice, Critical };

class FailureEventHandler {
public:
    FailureEventHandler(const Driver& driver, LogSink& log, FailureEventHooks& hooks);

    // Which monitor of the adapter logs, mails and rebuilds. Without one
    // (tests) this handler does it all; with one that says another monitor
    // owns it, an event only shows its alarm and refreshes.
    void SetAlertingOwnership(AlertingOwnership* ownership) { ownership_ = ownership; }
    // Asks the ownership now; says once that another monitor owns it.
    bool OwnsAlerting();

    // Where the critical time text's local time comes from (tests fix it).
    void SetClock(std::function<std::time_t()> clock) { clock_ = std::move(clock); }

    // Handles one record and releases it.
    FailureEventPath Handle(FailureEvent& record);

    // The automatic rebuild rule for the record's disk; the mirror whose
    // rebuild was asked for, if any. The record is not released.
    std::optional<DeviceId> AutoRebuild(const FailureEvent& record);

    // WM_ASK_REBUILD: the rebuild question; Yes starts the rebuild.
    bool AskRebuild(DeviceId mirror, UserInteraction& user);

    // The description of a critical event (empty texts for records that
    // carry none, see Compose).
    struct CriticalTexts {
        std::string time;
        std::string description;
    };
    CriticalTexts Compose(const FailureEvent& record) const;
    // What the alert mail (and the event program) says of the record's
    // disk and its top-level array, read before the record is handled.
    AlertFacts FactsOf(const FailureEvent& record) const;
    static std::string PopupText(const CriticalTexts& texts);

    // The mirror of the rebuild question for a plugged disk that belongs
    // to an array: the first RAID 1 up the parent chain, when it needs a
    // rebuild.
    std::optional<DeviceId> MirrorNeedingRebuild(DeviceId parent) const;

    // An unplug record of a disk in no array: it reads as free, or it can
    // no longer be read (an adapter keeps a pulled member in its array, as
    // a missing member) while every top-level array reads Normal, so no
    // array lost it.
    bool UnpluggedDiskWasFree(const FailureEvent& record) const;

private:
    void HandleNotice(const FailureEvent& record);
    void HandleFreeDiskUnplugged(const FailureEvent& record);
    void HandleCritical(FailureEvent& record);
    // An observer's record of what it saw, so its log is not silent about
    // it; none when the owner writes to the same log.
    void NoteObserved(const std::string& description);
    std::string TimeText() const;

    const Driver& driver_;
    LogSink& log_;
    FailureEventHooks& hooks_;
    std::function<std::time_t()> clock_;
    AlertingOwnership* ownership_ = nullptr;
};

}  // namespace arvenza
