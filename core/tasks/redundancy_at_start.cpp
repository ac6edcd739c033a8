/*
 * Finds mirrors without redundancy, logs an error entry for each one it takes up and hands those
 * that can be rebuilt to the task list. The mirror's state, its members and any interrupted copy
 * settle the entry's tail and an optional start sector: an empty value means report only, 0 means
 * from the beginning, and a higher one means resume. InterruptedCopyOf makes the resume decision
 * for both TakeUpMirrorsAtStart and ResumableSector, so a rebuild asked for by hand follows the
 * same rule.
 */
#include "tasks/redundancy_at_start.h"

#include <algorithm>
#include <optional>

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "monitor/failure_monitor_health.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr uint32_t kPercent = 100;

// Mirrors in enumeration order: top-level ones and those inside a RAID 1/0.
std::vector<DeviceId> Mirrors(const Driver& driver) {
    std::vector<DeviceId> mirrors;
    for (DeviceEnumerator top(driver, DEVICE_ID_TOP_LEVEL); top.IsValid(); top.Next()) {
        const DeviceEntry entry = *top.Current();
        if (entry.kind == DeviceKind_Raid1) mirrors.push_back(entry.id);
        // Only a RAID 0 is opened, one level deep, to reach the mirrors of a RAID 1/0.
        if (entry.kind != DeviceKind_Raid0) continue;
        for (DeviceEnumerator inner(driver, entry.id); inner.IsValid(); inner.Next())
            if (inner.Current()->kind == DeviceKind_Raid1) mirrors.push_back(inner.Current()->id);
    }
    return mirrors;
}

struct Interrupted {
    uint32_t resumeSector = 0;  // 0: from the beginning
    const char* reason = nullptr;
};

// An empty result means no interrupted copy is known; a zero resumeSector means one is known but
// must start again, with the reason set.
std::optional<Interrupted> InterruptedCopyOf(const Driver& driver, DeviceId mirror, uint32_t capacity) {
    if (driver->DiskArray_QueryInterruptedCopy) {
        InterruptedCopy copy{};
        if (!driver->DiskArray_QueryInterruptedCopy(mirror, &copy)) return std::nullopt;
        switch (copy.reason) {
            case InterruptedCopy_Resumable:
                // A position at or before the first data sector, or past the capacity, cannot be
                // resumed from, so the copy starts again.
                if (copy.resumeSector > DATA_FIRST_SECTOR && copy.resumeSector <= capacity)
                    return Interrupted{copy.resumeSector, nullptr};
                return Interrupted{0, kNoPositionReason};
            case InterruptedCopy_NoPosition: return Interrupted{0, kNoPositionReason};
            case InterruptedCopy_Written: return Interrupted{0, kWrittenReason};
            default: return Interrupted{0, kOtherDisksReason};
        }
    }
    // Without the driver's word only a recorded position tells of a copy.
    const uint32_t position = driver->DiskArray_GetRebuiltSectorEx(mirror);
    // Here a position is a sign of a copy only when it lies between the first data sector and the
    // capacity; even then the rebuild starts from 0.
    if (position <= DATA_FIRST_SECTOR || position >= capacity) return std::nullopt;
    return Interrupted{0, kCannotTellReason};
}

}  // namespace

std::optional<uint32_t> ResumableSector(const Driver& driver, DeviceId mirror) {
    DeviceStatus status{};
    if (!driver->DiskArray_GetStatus(mirror, &status) || status.state != DeviceState_NeedsRebuild) return std::nullopt;
    const auto interrupted = InterruptedCopyOf(driver, mirror, status.capacity);
    if (!interrupted || interrupted->resumeSector == 0) return std::nullopt;
    return interrupted->resumeSector;
}

std::vector<MirrorAtStart> TakeUpMirrorsAtStart(const Driver& driver, LogSink& log, TaskList& tasks,
                                                const RedundancyAtStartPolicy& policy) {
    std::vector<MirrorAtStart> found;
    for (DeviceId mirror : Mirrors(driver)) {
        DeviceStatus status{};
        if (!driver->DiskArray_GetStatus(mirror, &status)) continue;
        // Normal, or copied right now (by this program or another that runs).
        if (status.state == DeviceState_Normal || status.state == DeviceState_Synchronizing) continue;
        if (tasks.FindMirrorTask(mirror)) continue;

        std::string tail;
        std::optional<uint32_t> rebuildFrom;
        if (status.state == DeviceState_Critical) {
            tail = kNeedsADiskText;
        } else if (status.state != DeviceState_NeedsRebuild) {
            tail = kNoWholeMemberText;
        } else if (!HasTwoNormalMembers(driver, mirror)) {
            tail = kNoTwoHealthyMembersText;
        } else if (const auto interrupted = InterruptedCopyOf(driver, mirror, status.capacity)) {
            // Sector 1500000000 of 2000000000 shows 75; the product with 100 needs 64 bits, and
            // the floor of 1 keeps a zero capacity from dividing by zero.
            if (interrupted->resumeSector != 0) {
                // Rounded down, as every copy's progress: never 100 before the end.
                const auto percent = static_cast<uint32_t>(uint64_t{interrupted->resumeSector} * kPercent /
                                                           std::max<uint32_t>(status.capacity, 1));
                tail = Format(kResumesFormat, percent);
            } else {
                tail = Format(kStartsAgainFormat, interrupted->reason);
            }
            rebuildFrom = interrupted->resumeSector;
        } else if (policy.rebuildWaiting) {
            tail = kRebuildStartsText;
            rebuildFrom = 0;
        } else {
            tail = policy.leftText;
        }
        MirrorAtStart entry{mirror, Format(kNoRedundancyAtStartFormat, ArrayDisplayName(status).c_str(),
                                           StateWord(status.state).c_str(), tail.c_str())};
        // An error entry: the log mails it, so a degraded mirror found at
        // start alerts as its failure did.
        log.AppendLogEntry(LogEntryKind::Error, entry.text);
        // Done after the entry is logged, so that it stands before the list's own started entry. A
        // stored 0 still passes this test; an empty value leaves the mirror reported only.
        if (rebuildFrom) {
            // From the beginning: the stored position must not outlive the decision.
            if (*rebuildFrom == 0) driver->DiskArray_SetRebuiltSectorEx(mirror, 0);
            // A deferred, ignored or failed start leaves rebuildStarted false.
            entry.rebuildStarted =
                tasks.StartMirrorTask(MirrorKind::Rebuild, mirror, *rebuildFrom) == TaskStartResult::Started;
        }
        found.push_back(std::move(entry));
    }
    return found;
}

}  // namespace arvenza
