// What a monitor that owns the alerting (monitor/alerting_owner.h) does at
// its start with every mirror it finds without redundancy, top-level or
// inside a RAID 1/0, so that a restart, a crash, an upgrade or a reboot
// loses no rebuild and hides no degraded mirror:
//
// - each such mirror gets an "E" entry (mailed when mail is on) saying its
//   state and what is done about it;
// - a copy that ended unfinished (its program was stopped or killed, the
//   machine went down) is rebuilt at once: from the position it recorded
//   when the driver vouches that the mirror's halves are the disks it
//   copied between and nothing else wrote to them meanwhile
//   (DiskArray_QueryInterruptedCopy), else from the beginning, the entry
//   saying why. A driver that cannot tell has its interrupted copies
//   (NeedsRebuild with a recorded position) rebuilt from the beginning;
// - a mirror that needs a rebuild without an interrupted copy (a disk
//   plugged back while no monitor ran) is rebuilt or left by the owner's
//   policy (the command line's --rebuild-on-plug; the console offers it);
// - a Critical or Disabled mirror is only reported: there is nothing to
//   rebuild onto.
//
// Both front ends call it once, on their own thread, with the task list
// that owns their copies; it starts tasks through that list only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver_binding.h"
#include "monitor/log_sink.h"
#include "tasks/task_list.h"

namespace arvenza {

inline constexpr const char* kNoRedundancyAtStartFormat = "Array '%s' has no redundancy at start (%s): %s";
inline constexpr const char* kResumesFormat = "its interrupted rebuild goes on from %u%%.";
inline constexpr const char* kStartsAgainFormat = "its interrupted rebuild starts again from the beginning (%s).";
inline constexpr const char* kRebuildStartsText = "its rebuild starts.";
inline constexpr const char* kNeedsADiskText = "it needs a disk to rebuild onto.";
inline constexpr const char* kNoWholeMemberText = "no member holds its whole data.";
inline constexpr const char* kNoTwoHealthyMembersText = "it lacks two healthy members to rebuild between.";

inline constexpr const char* kNoPositionReason = "it had recorded no position";
inline constexpr const char* kOtherDisksReason = "a half is not the disk it was copying";
inline constexpr const char* kWrittenReason = "a disk of the mirror was written meanwhile";
inline constexpr const char* kCannotTellReason = "the adapter cannot tell whether its disks were written meanwhile";

struct RedundancyAtStartPolicy {
    // A mirror that needs a rebuild without an interrupted copy: rebuilt
    // (true), or left with `leftText` as the entry's tail.
    bool rebuildWaiting = false;
    std::string leftText;
};

// One mirror found without redundancy, and its entry's text.
struct MirrorAtStart {
    DeviceId mirror = DEVICE_ID_NONE;
    std::string text;
    bool rebuildStarted = false;
};

// Where a rebuild of `mirror` may go on: the recorded position of its
// interrupted copy when the driver vouches for it, else none (from the
// beginning). For a rebuild asked for by hand (`arvenzactl rebuild`).
std::optional<uint32_t> ResumableSector(const Driver& driver, DeviceId mirror);

std::vector<MirrorAtStart> TakeUpMirrorsAtStart(const Driver& driver, LogSink& log, TaskList& tasks,
                                                const RedundancyAtStartPolicy& policy);

}  // namespace arvenza
