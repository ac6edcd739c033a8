/*
 * Runs the maintenance operations on existing arrays: each reads the array's current status, rules
 * out what does not apply, asks the user where data or time is at stake, and only then calls the
 * driver or hands a task to the hooks. Results go to the user and the event log, and the hooks
 * refresh the trees after a change. Nothing is remembered between calls, so each operation starts
 * from what the driver reports at that moment. Deletion by command and at start-up share
 * RemoveByType, which picks the driver call for the kind of array.
 */
#include "arrays/array_maintenance.h"

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "driver/stored_copy.h"
#include "restart/restart_offer.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr const char* kCaptionWarning = "Warning";
constexpr const char* kCaptionError = "Error";
constexpr const char* kCaptionConfirmation = "Confirmation";

// The texts of a deletion by the array's kind: the message shown when the
// driver refuses, and the log text with the name and "succeeded"/"failed".
struct DeleteTexts {
    const char* failure;
    const char* log;
};

// An empty result marks a kind that cannot be deleted, and DeleteArray relies on that to stop
// before asking. The kinds listed here have to match those in RemoveByType.
std::optional<DeleteTexts> DeleteTextsOf(const DeviceStatus& status) {
    switch (status.type) {
        case DeviceKind_Raid0:
            return DeleteTexts{"Failed to delete the array!", "Deleting RAID 0 (Striping) Array '%s' %s."};
        case DeviceKind_Jbod:
            return DeleteTexts{"Failed to delete this JBOD (Volume) Array!", "Deleting JBOD (Volume) Array '%s' %s. "};
        case DeviceKind_Raid1:
            // Both mirror kinds have the type Raid1; only the layout tells them apart, and every
            // layout other than PlainMirror gets the RAID 0/1 texts.
            if (status.layout == ArrayLayout_PlainMirror)
                return DeleteTexts{"Failed to remove this RAID 1 (Mirroring) Array!",
                                   "Deleting RAID 1 (Mirroring) Array '%s' %s."};
            return DeleteTexts{"Failed to remove this RAID 0/1 (Mirrored Striping) Array",
                               "Deleting RAID 0/1 (Mirrored Striping) Array '%s' %s."};
        default: return std::nullopt;
    }
}

// The driver call that removes an array of `type`; false for a type that
// has none.
bool RemoveByType(const Driver& driver, DeviceId id, uint32_t type) {
    switch (type) {
        case DeviceKind_Raid0: return driver->DiskArray_RemoveStripping(id) != 0;
        case DeviceKind_Raid1: return driver->DiskArray_RemoveMirror(id, RemoveMirror_Delete) != 0;
        case DeviceKind_Jbod: return driver->DiskArray_RemoveSpan(id) != 0;
        default: return false;
    }
}

}  // namespace

ArrayMaintenance::ArrayMaintenance(const Driver& driver, LogSink& log, UserInteraction& user, MaintenanceHooks& hooks)
    : driver_(driver), log_(log), user_(user), hooks_(hooks) {}

bool ArrayMaintenance::ReadStatus(DeviceId id, DeviceStatus& status) const {
    return driver_->DiskArray_GetStatus(id, &status) != 0;
}

// The checks come before the question, so the user is not asked to confirm a deletion that would
// then be turned down. The driver is called only after an explicit Yes.
DeleteOutcome ArrayMaintenance::DeleteArray(DeviceId array) {
    DeviceStatus status{};
    if (!ReadStatus(array, status)) return DeleteOutcome::NotArray;
    if (status.flags & DeviceFlag_Bootable) {
        user_.Tell(kCaptionWarning, "Deleting bootable array is not allowed!", PromptIcon::Warning);
        return DeleteOutcome::Refused;
    }
    // Returns silently; the caller learns of the running task from Busy.
    if (hooks_.TaskRunsOn(array)) return DeleteOutcome::Busy;
    // Said before the question: the driver would refuse after a Yes.
    if (const auto copied = CopiedByAnotherProgram(driver_, array)) {
        user_.Tell(kCaptionWarning, *copied, PromptIcon::Warning);
        return DeleteOutcome::Refused;
    }
    const std::optional<DeleteTexts> texts = DeleteTextsOf(status);
    if (!texts) {
        hooks_.RefreshTrees();
        return DeleteOutcome::NotArray;
    }
    // The warning names the array whose data goes, after its first line.
    std::string text = kDeleteWarning;
    // find gives the position of the first line break, 38 in kDeleteWarning, so the array line
    // goes in at 39, between the warning and the question. The added line break keeps the question
    // on a line of its own. A text without a break would get the array line at its front, as npos
    // + 1 is 0.
    text.insert(text.find('\n') + 1, Format(kDeleteWarningArrayLine, ArrayDisplayName(status).c_str(),
                                             DeviceTypeText(driver_, array, status).c_str()) +
                                          "\n");
    // No is the preset answer, so confirming without reading does not delete.
    const Prompt warning{kCaptionWarning, text, PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::No};
    if (user_.Ask(warning) != PromptAnswer::Yes) return DeleteOutcome::Declined;
    // Comes from the status read before the removal, so the log can still name an array that is
    // gone.
    const std::string name = ArrayDisplayName(status);
    const bool removed = RemoveByType(driver_, array, status.type);
    if (!removed) user_.Tell(kCaptionError, texts->failure, PromptIcon::Error);
    log_.AppendLogEntry(removed ? LogEntryKind::Information : LogEntryKind::Warning,
                        Format(texts->log, name.c_str(), removed ? "succeeded" : "failed"));
    if (removed) {
        // The restart hook is passed as a callback, leaving it to AskToRestart whether it is
        // called.
        AskToRestart(driver_, user_, RebootOffer(kCaptionConfirmation, kRebootAfterDeleteQuestion),
                     [this] { return hooks_.RestartComputer(); });
    }
    hooks_.RefreshTrees();
    return removed ? DeleteOutcome::Deleted : DeleteOutcome::Failed;
}

// The stored position tells whether the last copy reached the end: with a capacity of 1,000,000
// sectors, a position of 1,000,000 brings up the question, while 400,000 starts the task at once
// and leaves the position as it is.
SyncOutcome ArrayMaintenance::SynchronizeMirror(DeviceId mirror) {
    DeviceStatus status{};
    if (!ReadStatus(mirror, status) || status.state == DeviceState_Critical) return SyncOutcome::Ignored;
    if (driver_->DiskArray_GetRebuiltSectorEx(mirror) == status.capacity) {
        const Prompt again{kCaptionConfirmation,
                           "The mirror has been rebuilt successfully last time !\nDo you want to continue ?",
                           PromptIcon::Question, PromptButtons::YesNo, PromptAnswer::Yes};
        if (user_.Ask(again) != PromptAnswer::Yes) return SyncOutcome::Declined;
        // Has to happen before the task is requested; otherwise the position would still say that
        // the copy is complete. A No leaves it untouched.
        driver_->DiskArray_SetRebuiltSectorEx(mirror, 0);
    }
    return hooks_.StartMirrorTask(MirrorKind::Duplicate, mirror) ? SyncOutcome::Requested : SyncOutcome::NotStarted;
}

bool ArrayMaintenance::InitializeMirror(DeviceId mirror) {
    DeviceStatus status{};
    if (!ReadStatus(mirror, status)) return false;
    // Leaves out Critical and Disabled mirrors, among others, before the user sees a warning.
    if (status.state != DeviceState_Normal && status.state != DeviceState_NeedsRebuild) return false;
    const Prompt warning{kCaptionWarning, kInitializeWarning, PromptIcon::Warning, PromptButtons::YesNo,
                         PromptAnswer::No};
    if (user_.Ask(warning) != PromptAnswer::Yes) return false;
    return hooks_.StartMirrorTask(MirrorKind::Initialize, mirror);
}

// The trees are refreshed only on success; a failure is shown to the user as well as logged.
bool ArrayMaintenance::Rescan() {
    if (driver_->DiskArray_RescanAll()) {
        hooks_.RefreshTrees();
        log_.AppendLogEntry(LogEntryKind::Information, "Rescan Succeeded!");
        return true;
    }
    user_.Tell(kCaptionWarning, "Rescan Failed!", PromptIcon::Error);
    log_.AppendLogEntry(LogEntryKind::Warning, "Rescan Failed!");
    return false;
}

// Each array is handled on its own, so one failure does not keep the rest from being tried. An
// unreadable one is only logged, as there is no name to show.
void ArrayMaintenance::DeleteUnavailableArrays(const std::vector<DeviceId>& arrays) {
    for (DeviceId id : arrays) {
        DeviceStatus status{};
        if (!ReadStatus(id, status)) {
            log_.AppendLogEntry(LogEntryKind::Error, "While deleting disabled array,error occured.");
            continue;
        }
        const std::string name = ArrayDisplayName(status);
        // Read before the removal and used to choose the wording: arrays that are not Disabled are
        // reported as leftovers of an unfinished creation.
        const bool disabled = status.state == DeviceState_Disabled;
        // Also false for a type that has no removal call, so such an id is reported as a failed
        // deletion.
        if (RemoveByType(driver_, id, status.type)) {
            const std::string text =
                Format(disabled ? "Disabled array '%s' is deleted" : kLeftoverDeletedFormat, name.c_str());
            user_.Tell(kCaptionConfirmation, text, PromptIcon::Information);
            log_.AppendLogEntry(LogEntryKind::Information, text);
        } else {
            const std::string text =
                Format(disabled ? "Failed to delete disabled array '%s'" : kLeftoverNotDeletedFormat, name.c_str());
            user_.Tell(kCaptionWarning, text, PromptIcon::Warning);
            log_.AppendLogEntry(LogEntryKind::Error, text);
        }
        hooks_.RefreshTrees();
    }
}

// Works in two passes: the walk logs and collects the ids, then the hooks run on that list.
std::vector<DeviceId> ArrayMaintenance::ReportBrokenArrays() {
    std::vector<DeviceId> broken;
    for (DeviceEnumerator top(driver_, DEVICE_ID_TOP_LEVEL); top.IsValid(); top.Next()) {
        const DeviceId id = top.Current()->id;
        DeviceStatus status{};
        if (!ReadStatus(id, status)) break;
        if (status.state != DeviceState_Critical) continue;
        log_.AppendLogEntry(LogEntryKind::Warning, Format("Array '%s' is broken. ", ArrayDisplayName(status).c_str()));
        broken.push_back(id);
    }
    // Handed on once the walk is over, so the hooks may enumerate too.
    for (DeviceId id : broken) {
        // Members are marked before a disk is offered, and both hooks finish for one array before
        // the next is taken up.
        hooks_.MarkFailedMembers(id);
        hooks_.OfferAddDisk(id);
    }
    return broken;
}

}  // namespace arvenza
