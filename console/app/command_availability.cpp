/*
 * Decides which commands are enabled. ComputeCommandAvailability first counts the disks and
 * mirrors at the top level, then gathers facts about the selected node and its running task, and
 * last combines both into one flag per command. The remaining functions read that finished record
 * without asking the driver again, so their answers are as old as the record.
 */
#include "app/command_availability.h"

#include "common/command_ids.h"
#include "arrays/create_preconditions.h"
#include "driver/device_enumerator.h"

namespace arvenza::console {

namespace {

// What the rules need to know about the selected node. With no selection the defaults stay, so the
// array and mirror rules all come out false.
struct SelectionFacts {
    bool plainMirror = false;
    bool otherMirror = false;
    bool stripe = false;
    bool jbod = false;
    bool hasSpare = false;
    bool addDiskAllowed = false;
    DeviceStatus status{};
};

void CountTopLevel(const Driver& driver, CommandAvailability& a) {
    for (DeviceEnumerator e(driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) {
        const DeviceEntry entry = *e.Current();
        DeviceStatus status{};
        // A failed status call ends the count, and what was counted up to then is kept.
        if (!driver->DiskArray_GetStatus(entry.id, &status)) break;
        if (entry.kind == DeviceKind_HardDisk) {
            // The two counts are independent: a bootable disk that is Normal and not a spare is in
            // both, while a bootable spare is only in bootableDisks.
            if (status.spare == 0 && status.state == DeviceState_Normal) ++a.freeDisks;
            if (status.flags & DeviceFlag_Bootable) ++a.bootableDisks;
        } else if (entry.kind == DeviceKind_Raid1) {
            if (status.layout == ArrayLayout_PlainMirror)
                ++a.plainMirrors;
            else
                ++a.otherMirrors;
        }
    }
}

// The second and third member of a plain mirror: a spare among them gives hasSpare.
void InspectPlainMirror(const Driver& driver, DeviceId mirror, SelectionFacts& facts) {
    DeviceEntry entry{};
    const DriverHandle search = driver->DiskArray_FindFirst(mirror, &entry);
    // When the search cannot start, plainMirror stays false too, so the selected mirror gets none
    // of the mirror commands.
    if (search == DRIVER_HANDLE_NONE) return;
    for (int step = 0; step < 2; ++step) {
        // FindFirst has already delivered the first member, which is not examined. The entry is
        // read only after a successful FindNext, since a failed one may leave the previous member
        // in it.
        if (driver->DiskArray_FindNext(search, &entry) && entry.isSpare) facts.hasSpare = true;
    }
    driver->DiskArray_FindClose(search);
    facts.plainMirror = true;
}

bool IsCriticalOrDisabled(int32_t state) { return state == DeviceState_Critical || state == DeviceState_Disabled; }

}  // namespace

CommandAvailability ComputeCommandAvailability(const Driver& driver, const std::optional<DeviceEntry>& selected,
                                               const RunningTasks& tasks) {
    CommandAvailability a;
    // Must come before the selection is examined, because the add-disk rule below needs freeDisks.
    CountTopLevel(driver, a);

    SelectionFacts facts;
    const bool hasSelection = selected.has_value();
    if (hasSelection) {
        const DeviceId id = selected->id;
        a.selectedId = id;
        if (!driver->DiskArray_GetStatus(id, &facts.status)) {
            // Anything the failed call wrote is discarded. The Disabled state then fails the state
            // tests of duplicate, verify and rename.
            facts.status = DeviceStatus{};
            facts.status.state = DeviceState_Disabled;
        }
        const DeviceStatus& s = facts.status;
        a.selectedType = s.type;
        a.selectedLayout = s.layout;
        switch (s.type) {
            case DeviceKind_Raid0:
                facts.stripe = true;
                break;
            case DeviceKind_Jbod:
                facts.jbod = true;
                break;
            case DeviceKind_Raid1:
                // Adding a disk needs a top-level mirror that is Critical and at least one free
                // disk; the layout does not matter.
                if (s.parent == DEVICE_ID_NONE && s.state == DeviceState_Critical && a.freeDisks > 0)
                    facts.addDiskAllowed = true;
                if (s.layout != ArrayLayout_PlainMirror)
                    facts.otherMirror = true;
                else
                    InspectPlainMirror(driver, id, facts);
                break;
            default:
                break;
        }
        // Only one kind of task is looked up, chosen by the state, so taskKinds and verifying are
        // never both set.
        if (s.state == DeviceState_Synchronizing)
            a.taskKinds = tasks.MirrorTaskKind(id);
        else
            a.verifying = tasks.HasVerifyTask(id);
    }

    const DeviceStatus& s = facts.status;
    const bool busy = a.verifying || a.taskKinds != 0;
    const bool mirror = facts.plainMirror || facts.otherMirror;
    const bool array = mirror || facts.stripe || facts.jbod;
    // Without a selection the status is all zeros, so hasSelection is tested before its parent is
    // trusted.
    const bool topLevel = hasSelection && s.parent == DEVICE_ID_NONE;
    const bool bootable = (s.flags & DeviceFlag_Bootable) != 0;
    const bool notAvailable = (s.flags & DeviceFlag_NotAvailable) != 0;

    a.createRaid0 = a.createRaid1 = a.createJbod = a.freeDisks >= 2;
    // Exactly four free disks are required here, whereas the line above accepts two or more: with
    // five, createRaid0 is true and createRaid01 is false.
    a.createRaid01 = a.freeDisks == 4;
    a.createRaid10 = a.plainMirrors >= 2;
    a.deleteArray = array && topLevel && !busy && !bootable;
    a.duplicate = mirror && !IsCriticalOrDisabled(s.state) && !busy;
    // Built on the duplicate flag, so it must be set after it; a bootable mirror may be duplicated
    // but not initialized.
    a.initialize = a.duplicate && !bootable;
    a.verify = mirror && (s.state == DeviceState_Normal || s.state == DeviceState_NeedsRebuild) && !busy &&
               !notAvailable;
    // A mirror that already has a spare can be edited whatever the counts are. Otherwise a
    // non-bootable free disk must be left: 3 free and 1 bootable leave 2, while 1 free and 2
    // bootable give -1, which counts as none.
    a.editSpare = facts.plainMirror && !busy &&
                  (facts.hasSpare ||
                   (a.freeDisks - a.bootableDisks > 0 && !IsCriticalOrDisabled(s.state) && a.otherMirrors == 0));
    a.rename = array && s.state != DeviceState_Disabled && !busy && topLevel;
    // Busy refers to the selected node alone, so with no selection rescan is available.
    a.rescan = !busy;
    a.transferMode = a.selectedType == DeviceKind_HardDisk;
    a.abortTask = a.taskKinds != 0;
    a.abortVerify = a.verifying;
    a.addDisk = facts.addDiskAllowed;
    return a;
}

// An optional holding false still tests as true, so callers must tell "no value" from "disabled"
// by looking at the value inside.
std::optional<bool> AvailabilityOf(const CommandAvailability& a, int commandId) {
    switch (commandId) {
        case kCmdCreateRaid0: return a.createRaid0;
        case kCmdCreateRaid1: return a.createRaid1;
        case kCmdCreateJbod: return a.createJbod;
        case kCmdCreateRaid01: return a.createRaid01;
        case kCmdCreateRaid10: return a.createRaid10;
        case kCmdDeleteArray: return a.deleteArray;
        case kCmdEditSpare: return a.editSpare;
        case kCmdDuplicate:
        case kCmdSynchronize: return a.duplicate;
        case kCmdInitialize: return a.initialize;
        case kCmdVerify: return a.verify;
        case kCmdAbortTask: return a.abortTask;
        case kCmdAbortVerify: return a.abortVerify;
        case kCmdRename: return a.rename;
        case kCmdAddDisk: return a.addDisk;
        case kCmdRescan: return a.rescan;
        case kCmdTransferMode: return a.transferMode;
        default: return std::nullopt;
    }
}

// Works from the recorded counts, not from the create flags. Commands without a case here,
// kCmdCreateRaid10 among them, yield no value.
std::optional<const char*> CreatePreconditionError(const CommandAvailability& a, int commandId) {
    switch (commandId) {
        case kCmdCreateRaid0: return CreatePreconditionText(CreateKind::Raid0, a.freeDisks, a.bootableDisks);
        case kCmdCreateRaid1: return CreatePreconditionText(CreateKind::Raid1, a.freeDisks, a.bootableDisks);
        case kCmdCreateRaid01: return CreatePreconditionText(CreateKind::Raid01, a.freeDisks, a.bootableDisks);
        case kCmdCreateJbod: return CreatePreconditionText(CreateKind::Jbod, a.freeDisks, a.bootableDisks);
        default: return std::nullopt;
    }
}

const char* DuplicateItemText(const CommandAvailability& a) {
    // With nothing selected the type is -1, which gives "D&uplicate".
    return a.selectedType == DeviceKind_Raid1 && a.selectedLayout != ArrayLayout_PlainMirror ? "&Build" : "D&uplicate";
}

const char* AbortItemText(const CommandAvailability& a) {
    // The whole value is compared, so 0, when no task runs, also gets the default text; abortTask
    // is false in that case.
    switch (a.taskKinds) {
        case MirrorOperation_Rebuild: return "Abort &Rebuilding";
        case MirrorOperation_CreateDuplicate:
        case MirrorOperation_Duplicate: return "Abort &Duplicating";
        default: return "Abort &Initializing";
    }
}

}  // namespace arvenza::console
