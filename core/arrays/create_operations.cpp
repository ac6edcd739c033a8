/*
 * Creates arrays through the driver and takes the user through the steps around it. The Create
 * methods confirm with the user, resolve the name, hand the members to the driver and let Settle
 * turn the returned handle into an outcome; a created array is then logged, shown in the trees and
 * followed by a reboot offer. Member statuses are read before the array is created, because the
 * log texts and boot sector writes need their locations. A duplicating mirror leaves its
 * announcement to the copy it starts. The RAID 0/1 path first builds two stripes and removes them
 * again if it cannot finish.
 */
#include "arrays/create_operations.h"

#include <cstring>

#include "arrays/rename_rules.h"
#include "driver/device_text.h"
#include "driver/record_text.h"
#include "restart/restart_offer.h"
#include "tasks/mirror_task.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr const char* kCaptionError = "Error";
constexpr const char* kCaptionWarning = "Warning";
constexpr const char* kCaptionFailure = "Failure";
constexpr const char* kCaptionConfirmation = "Confirmation";
// Boxes that name no caption of their own carry the application's title.
constexpr const char* kCaptionApplication = "RAID";

constexpr const char* kSucceeded = "succeeded";
constexpr const char* kFailed = "failed";

constexpr const char* kConfirmDeleteText =
    "All data on the selected disks will be deleted.\nAre you sure you want to continue?";
constexpr const char* kConfirmDuplicateText =
    "All data on the Source disk will be duplicated to the Target disk.\nAre you sure you want to continue?";
constexpr const char* kNameTakenText = kNameExistsText;
constexpr const char* kRebootOfferFormat =
    "'%s'%shas been created.\nThe array capacity is %.2f GB.\nThe array will not be available until you reboot "
    "the system.\nDo you want to reboot the system now?";
// The kind texts bring their own spaces, since the offer's format has none around its second %s:
// 'R1' (RAID 1 array) has been created.
constexpr const char* kRaid1KindText = " (RAID 1 array) ";
constexpr const char* kRaid0KindText = " (RAID 0 array) ";
constexpr const char* kJbodKindText = " (JBOD array) ";
constexpr const char* kRaid01KindText = " (RAID 0/1 array) ";
constexpr const char* kRaid10KindText = " (RAID 1/0 array) ";
constexpr const char* kInvalidDiskText = "Invalid disk";
constexpr const char* kRaid1EntryFormat = "Creating RAID 1 (Mirroring) Array %s. (Orignal disk:%s,Mirror disk:%s)";
constexpr const char* kRaid1EntryWithSpareFormat =
    "Creating RAID 1 (Mirroring) Array %s. (Orignal disk:%s,Mirror disk:%s,Spare disk:%s)";

// Sectors a JBOD keeps for itself beyond its first member.
constexpr uint32_t kJbodReservedSectors = 9;
constexpr int32_t kBlockSizeCodeOfFirstLine = BLOCK_SIZE_CODE_64K;

std::string LocationOf(const DeviceStatus& status) {
    return LocationText(status.controller, status.channel, status.device);
}

// `text` with `lines` after its first line: a confirmation that names what it destroys.
std::string WithLinesAfterFirst(const std::string& text, const std::string& lines) {
    // The first newline is used twice, once to end the first line and once to end the inserted
    // text: "A\nB" with "x" becomes "A\nx\nB". A text of one line simply gets the lines appended.
    const size_t end = text.find('\n');
    if (end == std::string::npos) return text + "\n" + lines;
    return text.substr(0, end + 1) + lines + text.substr(end);
}

std::string DiskLine(const DeviceStatus& disk) { return DeviceRowText(FieldText(disk.modelName), disk); }

// Numbers the disks from 1 in member order. Each item starts with a space, so the list can follow
// directly after the full stop of a log sentence.
std::string DiskList(const std::vector<DeviceStatus>& members) {
    std::string text;
    for (size_t i = 0; i < members.size(); ++i)
        text += Format(" Disk %d: %s", static_cast<int>(i + 1), LocationOf(members[i]).c_str());
    return text;
}

std::string MirrorLogText(const char* format, const char* formatWithSpare, const std::string& nameAndOutcome,
                          const DeviceStatus& source, const DeviceStatus& target,
                          const std::optional<DeviceStatus>& spare) {
    // The format with a spare has one more %s than the other, so the choice of format and the
    // number of arguments must change together.
    if (spare)
        return Format(formatWithSpare, nameAndOutcome.c_str(), LocationOf(source).c_str(),
                      LocationOf(target).c_str(), LocationOf(*spare).c_str());
    return Format(format, nameAndOutcome.c_str(), LocationOf(source).c_str(), LocationOf(target).c_str());
}

}  // namespace

int32_t BlockSizeCodeOfLine(int line) { return kBlockSizeCodeOfFirstLine - line; }

std::array<uint8_t, SECTOR_SIZE> BootSectorImage() {
    std::array<uint8_t, SECTOR_SIZE> image{};
    // Stores the signature with its lowest byte first, whatever the byte order of the machine; the
    // other bytes of the sector stay zero.
    for (size_t i = 0; i < sizeof kBootSignature; ++i)
        image[kBootSignatureOffset + i] = static_cast<uint8_t>(kBootSignature >> (8 * i));
    return image;
}

// Replaces sector 0 of the physical disk, with whatever partition table it held. The disk is
// addressed by the location in `status` and not by a handle, so a status read before the creation
// still serves.
void ClearBootSector(const Driver& driver, const DeviceStatus& status) {
    const auto image = BootSectorImage();
    driver->DiskArray_WritePhysicalDiskSectors(static_cast<int32_t>(status.controller),
                                               static_cast<int32_t>(status.channel),
                                               static_cast<int32_t>(status.device), 0, 1, image.data());
}

ArrayCreator::ArrayCreator(const Driver& driver, LogSink& log, UserInteraction& user, CreationHooks& hooks)
    : driver_(driver), log_(log), user_(user), hooks_(hooks) {}

// Only Yes goes ahead; every other answer counts as a refusal.
bool ArrayCreator::Confirm(const std::string& text) {
    return user_.Ask(Prompt{kCaptionWarning, text, PromptIcon::Warning, PromptButtons::YesNo, PromptAnswer::No}) ==
           PromptAnswer::Yes;
}

// Checks an entered name before asking, so nobody confirms a deletion only to have the name
// refused. The kind matters to ResolveName only for an empty name, so Raid1 serves every caller
// here. The resolved name is not kept, and callers resolve it again before they use it.
bool ArrayCreator::ConfirmWithName(const std::string& text, const std::string& enteredName) {
    // An empty name takes the kind's default, which is always free.
    if (!enteredName.empty() && !ResolveName(enteredName, CreateKind::Raid1)) return false;
    return Confirm(text);
}

// Returns the name to use, or nothing after telling the user why not. The form of the name is
// checked before the driver is searched for it, and the default for an empty name skips both
// checks.
std::optional<std::string> ArrayCreator::ResolveName(const std::string& entered, CreateKind kind) {
    if (entered.empty()) return DefaultArrayName(driver_, static_cast<int>(kind));
    // Names go into the event log, the listings and the driver's name field.
    if (const NameFault fault = ArrayNameFault(entered); fault != NameFault::None) {
        user_.Tell(kCaptionWarning, NameFaultText(fault), PromptIcon::Warning);
        return std::nullopt;
    }
    if (ArrayNameExists(driver_, entered)) {
        user_.Tell(kCaptionWarning, kNameTakenText, PromptIcon::Warning);
        return std::nullopt;
    }
    return entered;
}

void ArrayCreator::OfferReboot(const char* kindText, const std::string& name, uint32_t capacity) {
    const std::string text = Format(kRebootOfferFormat, name.c_str(), kindText, CapacityGigabytes(capacity));
    // The lambda reaches the hooks through `this`, so the creator must still exist when the
    // restart is carried out.
    AskToRestart(driver_, user_, RebootOffer(kCaptionConfirmation, text), [this] { return hooks_.RestartComputer(); });
}

// Undoing comes first, so the refreshed trees no longer show half-built arrays. Without a
// `failure` there is no entry and no message, but the trees are still refreshed and the result is
// still Failed.
CreationOutcome ArrayCreator::Fail(CreationOutcome outcome, const CreationFailure* failure,
                                   const std::function<void()>& undo) {
    if (undo) undo();
    if (failure) {
        log_.AppendLogEntry(failure->entryKind, failure->entry);
        user_.Tell(failure->caption, failure->text, failure->icon);
    }
    hooks_.RefreshTrees();
    outcome.result = CreationResult::Failed;
    return outcome;
}

// Tells three endings apart. A real handle means Created; no handle and a name now present at the
// top level means the name was taken; anything else goes to Fail. `undo` runs in the last two and
// never after a success, so the caller can pass its cleanup without knowing the result.
CreationOutcome ArrayCreator::Settle(DeviceId array, const std::string& name, const CreationFailure* failure,
                                     const std::function<void()>& undo) {
    CreationOutcome outcome;
    outcome.name = name;
    if (array != DEVICE_ID_NONE) {
        outcome.result = CreationResult::Created;
        outcome.array = array;
        return outcome;
    }
    // The driver refuses a name another program gave away since the name
    // step: told as the name step tells it.
    if (ArrayNameExists(driver_, name)) {
        if (undo) undo();
        user_.Tell(kCaptionWarning, kNameTakenText, PromptIcon::Warning);
        hooks_.RefreshTrees();
        return outcome;
    }
    return Fail(outcome, failure, undo);
}

// The restart offer comes last because a Yes may restart the computer, and by then the log entry
// has been handed over. A null `entry` skips only the log.
void ArrayCreator::Announce(const std::string* entry, const char* kindText, const std::string& name,
                            uint32_t capacity) {
    if (entry) log_.AppendLogEntry(LogEntryKind::Information, *entry);
    hooks_.RefreshTrees();
    OfferReboot(kindText, name, capacity);
}

std::optional<DeviceStatus> ArrayCreator::ReadStatus(DeviceId id) const {
    DeviceStatus status{};
    if (!driver_->DiskArray_GetStatus(id, &status)) return std::nullopt;
    return status;
}

// An unreadable status gives 0 instead of a failure: the array already exists by then, and only
// the figure in the offer depends on this.
uint32_t ArrayCreator::CapacityOf(DeviceId id) const {
    const auto status = ReadStatus(id);
    return status ? status->capacity : 0;
}

// Writes the display name back to the driver, so the stored name and the one shown agree. Returns
// empty when the status cannot be read, and callers then keep the name they asked for.
std::string ArrayCreator::StoreDisplayName(DeviceId array) {
    const auto status = ReadStatus(array);
    if (!status) return {};
    const std::string name = ArrayDisplayName(*status);
    driver_->DiskArray_SetArrayName(array, name.c_str());
    return name;
}

// ---- RAID 1 -----------------------------------------------------------------

CreationOutcome ArrayCreator::CreateMirrorArray(std::optional<DeviceId> source, std::optional<DeviceId> target,
                                                bool spareWanted, std::optional<DeviceId> spare,
                                                MirrorCreateOption option, const std::string& enteredName) {
    // The early returns below hand this back as constructed; a result is written only by Settle
    // and Fail.
    CreationOutcome outcome;
    if (!source || !target) {
        user_.Tell(kCaptionError, "You must select a Source disk and a Target disk.", PromptIcon::Error);
        return outcome;
    }
    const auto targetStatus = ReadStatus(*target);
    const auto sourceStatus = ReadStatus(*source);
    // A disk that vanished since the dialog listed it cannot be named in
    // the log nor created with.
    if (!targetStatus || !sourceStatus) {
        user_.Tell(kCaptionApplication, kInvalidDiskText, PromptIcon::Warning);
        return outcome;
    }
    // The order carries the roles: source, target, then the spare if there is one. The driver call
    // gets just this list and its count, 2 or 3.
    std::vector<DeviceId> members{*source, *target};
    std::optional<DeviceStatus> spareStatus;
    if (spareWanted) {
        if (!spare) {
            user_.Tell(kCaptionWarning, "Please select a Spare disk.", PromptIcon::Warning);
            return outcome;
        }
        spareStatus = ReadStatus(*spare);
        if (!spareStatus) {
            user_.Tell(kCaptionApplication, kInvalidDiskText, PromptIcon::Warning);
            return outcome;
        }
        members.push_back(*spare);
    }
    const bool duplicate = option == MirrorCreateOption::DuplicateAndCreate;
    // Duplication names the target as the disk that is overwritten, while the plain creation warns
    // about all selected disks, the source included.
    const std::string confirmation =
        duplicate ? WithLinesAfterFirst(kConfirmDuplicateText,
                                        "The data on the Target disk (" + DiskLine(*targetStatus) + ") is overwritten.")
                  : std::string(kConfirmDeleteText);
    if (!ConfirmWithName(confirmation, enteredName)) return outcome;
    // Asked again: another program may have taken the name meanwhile.
    const auto name = ResolveName(enteredName, CreateKind::Raid1);
    if (!name) return outcome;

    const DeviceId array =
        driver_->DiskArray_CreateMirror(members.data(), static_cast<int32_t>(members.size()), name->c_str());
    // One builder serves both outcomes, so the entries differ only where the name stands: "Array
    // failed. (..." against "Array 'R1' succeeded. (...".
    auto entry = [&](const std::string& nameAndOutcome) {
        return MirrorLogText(kRaid1EntryFormat, kRaid1EntryWithSpareFormat, nameAndOutcome, *sourceStatus,
                             *targetStatus, spareStatus);
    };
    // Prepared before the result is known; Settle logs and shows it only if the creation failed
    // for a reason other than a taken name.
    const CreationFailure failure{LogEntryKind::Warning, entry(kFailed), kCaptionFailure,
                                  "Fail to create a RAID 1 (Mirroring) Array!", PromptIcon::Error};
    outcome = Settle(array, *name, &failure);
    if (outcome.result != CreationResult::Created) return outcome;
    // Returning here also keeps the boot sectors: the clearing below would destroy the start of
    // the data the copy is meant to preserve.
    if (duplicate) {
        // The copy writes the creation entry when it ends.
        hooks_.StartCreateDuplicate(array);
        hooks_.RefreshTrees();
        return outcome;
    }
    // The statuses read before the creation: a driver may hand out new
    // handles for the members once they joined the array.
    ClearBootSector(driver_, *sourceStatus);
    ClearBootSector(driver_, *targetStatus);
    if (spareStatus) ClearBootSector(driver_, *spareStatus);
    MirrorTask::RevalidateMirror(driver_, array);
    const std::string created = entry(Format("'%s' %s", name->c_str(), kSucceeded));
    // The capacity is read from the new array itself, not worked out from the members.
    Announce(&created, kRaid1KindText, *name, CapacityOf(array));
    return outcome;
}

// ---- RAID 0 and RAID 1/0 ------------------------------------------------------

CreationOutcome ArrayCreator::CreateStripeArray(const std::vector<std::optional<DeviceId>>& rows,
                                                int32_t blockSizeCode, const std::string& enteredName,
                                                bool overMirrors) {
    CreationOutcome outcome;
    // The question comes before the disks are read, so an invalid disk is reported only after a
    // Yes.
    if (!ConfirmWithName(kConfirmDeleteText, enteredName)) return outcome;
    std::vector<DeviceId> members;
    std::vector<DeviceStatus> statuses;
    for (const auto& row : rows) {
        // A row without an id and a disk whose status cannot be read end the same way. `members`
        // and `statuses` grow together, so the disk numbers in the log match the order given to
        // the driver.
        const auto status = row ? ReadStatus(*row) : std::nullopt;
        if (!status) {
            user_.Tell(kCaptionApplication, kInvalidDiskText, PromptIcon::Warning);
            return outcome;
        }
        members.push_back(*row);
        statuses.push_back(*status);
    }
    // RAID 1/0 shares this kind, so with no name entered both start from the default RAID_0_0.
    const auto name = ResolveName(enteredName, CreateKind::Raid0);
    if (!name) return outcome;

    const int32_t count = static_cast<int32_t>(members.size());
    const DeviceId array =
        overMirrors ? driver_->DiskArray_CreateRAID10(members.data(), count, blockSizeCode, name->c_str())
                    : driver_->DiskArray_CreateStripping(members.data(), count, blockSizeCode, name->c_str());
    // A RAID 1/0 leaves no entry and no message of its own.
    const CreationFailure failure{LogEntryKind::Warning,
                                  Format("Creating RAID 0 (Striping) Array %s.", kFailed) + DiskList(statuses),
                                  kCaptionError, "Failed to create RAID 0 (Striping) Array!", PromptIcon::Error};
    // Passing no failure keeps RAID 1/0 silent when the driver refuses it, but a name taken
    // meanwhile is still told by Settle.
    outcome = Settle(array, *name, overMirrors ? nullptr : &failure);
    if (outcome.result != CreationResult::Created) return outcome;
    // From here on the log entry, the offer and the outcome use the stored name, which may differ
    // from the one asked for.
    const std::string stored = StoreDisplayName(array);
    if (!stored.empty()) outcome.name = stored;
    const std::string created =
        Format("Creating RAID 0 (Striping) Array '%s' %s.", outcome.name.c_str(), kSucceeded) + DiskList(statuses);
    Announce(overMirrors ? nullptr : &created, overMirrors ? kRaid10KindText : kRaid0KindText, outcome.name,
             CapacityOf(array));
    return outcome;
}

// ---- JBOD ---------------------------------------------------------------------

CreationOutcome ArrayCreator::CreateSpanArray(const std::vector<DeviceId>& members, const std::string& enteredName) {
    CreationOutcome outcome;
    if (!ConfirmWithName(kConfirmDeleteText, enteredName)) return outcome;
    std::vector<DeviceStatus> statuses;
    // Summed in 64 bits, because two members of 3,000,000,000 sectors already exceed what 32 bits
    // hold.
    uint64_t total = 0;
    for (DeviceId member : members) {
        const auto status = ReadStatus(member);
        if (!status) {
            user_.Tell(kCaptionApplication, kInvalidDiskText, PromptIcon::Warning);
            return outcome;
        }
        statuses.push_back(*status);
        total += status->capacity;
    }
    const auto name = ResolveName(enteredName, CreateKind::Jbod);
    if (!name) return outcome;

    const DeviceId array =
        driver_->DiskArray_CreateSpan(members.data(), static_cast<int32_t>(members.size()), name->c_str());
    const CreationFailure failure{LogEntryKind::Warning,
                                  Format("Creating JBOD (Volume) Array %s.", kFailed) + DiskList(statuses),
                                  kCaptionFailure, "Fail to create a JBOD (Volume) Array!", PromptIcon::Error};
    outcome = Settle(array, *name, &failure);
    if (outcome.result != CreationResult::Created) return outcome;
    const std::string stored = StoreDisplayName(array);
    if (!stored.empty()) outcome.name = stored;
    const std::string created =
        Format("Creating JBOD (Volume) Array '%s' %s.", outcome.name.c_str(), kSucceeded) + DiskList(statuses);
    // Members of 1000 and 2000 sectors are announced as 2991. The comparison keeps a total of 9 or
    // less from wrapping below zero.
    const uint64_t capacity = total > kJbodReservedSectors ? total - kJbodReservedSectors : 0;
    // Announce takes 32 bits, so a larger sum is cut to UINT32_MAX: 5,999,999,991 sectors would be
    // announced as 4,294,967,295.
    Announce(&created, kJbodKindText, outcome.name,
             static_cast<uint32_t>(capacity > UINT32_MAX ? UINT32_MAX : capacity));
    return outcome;
}

// ---- RAID 0/1 -------------------------------------------------------------------

CreationOutcome ArrayCreator::CreateMirroredStripeArray(int32_t blockSizeCode, const std::string& enteredName) {
    CreationOutcome outcome;
    ControllerInfo info{};
    // Only controller 0 is used; the user picks no disks for this kind of array.
    if (!driver_->RAIDController_GetInfo(0, &info)) {
        user_.Tell(kCaptionError, "There is no Controller detected!", PromptIcon::Warning);
        return outcome;
    }
    // A slot past the channel's device count holds no device, whatever the
    // record says there.
    auto slot = [&info](int channel, int index) {
        const ChannelInfo& c = info.channels[channel];
        return index < c.deviceCount ? c.devices[index] : DEVICE_ID_NONE;
    };
    // Each stripe is made of the first two devices of one channel, so the two halves of the mirror
    // sit on different channels.
    const std::array<DeviceId, 2> firstPair{slot(0, 0), slot(0, 1)};
    const std::array<DeviceId, 2> secondPair{slot(1, 0), slot(1, 1)};
    // The confirmation names the four disks whose data goes.
    std::string disks;
    // A missing or unreadable disk is just left out of the question; the check for missing ones
    // follows after the answer.
    for (DeviceId disk : {firstPair[0], firstPair[1], secondPair[0], secondPair[1]})
        if (const auto status = disk == DEVICE_ID_NONE ? std::nullopt : ReadStatus(disk))
            disks += DiskLine(*status) + "\n";
    // Drops the last newline, since WithLinesAfterFirst puts one after the inserted lines itself.
    if (!disks.empty()) disks.pop_back();
    if (!ConfirmWithName(disks.empty() ? std::string(kConfirmDeleteText) : WithLinesAfterFirst(kConfirmDeleteText, disks),
                         enteredName))
        return outcome;
    std::vector<DeviceId> built;
    // Captures `built` by reference, so it removes whichever stripes exist when it runs: none, one
    // or both.
    auto removeBuilt = [&] {
        for (DeviceId stripe : built) driver_->DiskArray_RemoveStripping(stripe);
    };
    const CreationFailure failure{LogEntryKind::Warning,
                                  Format("Creating RAID 0/1 (Mirrored Striping) Array %s", kFailed), kCaptionError,
                                  "Cannot create RAID 0/1(Mirrored Striping) Array!", PromptIcon::Warning};
    auto fail = [&] { return Fail(outcome, &failure, removeBuilt); };
    // All four disks are checked before the first stripe is made, so a missing disk leaves nothing
    // to undo.
    for (DeviceId disk : {firstPair[0], firstPair[1], secondPair[0], secondPair[1]})
        if (disk == DEVICE_ID_NONE) return fail();

    for (const auto* pair : {&firstPair, &secondPair}) {
        const DeviceId stripe = driver_->DiskArray_CreateStripping(pair->data(), 2, blockSizeCode, "");
        if (stripe == DEVICE_ID_NONE) return fail();
        // Recorded at once, so that a failure on the second pair removes the first stripe.
        built.push_back(stripe);
    }
    const auto first = ReadStatus(built[0]);
    const auto second = ReadStatus(built[1]);
    if (!first || !second) return fail();
    // The smaller stripe (the first on a tie) is the source half.
    const bool secondSmaller = second->capacity < first->capacity;
    const DeviceId arrayOne = secondSmaller ? built[1] : built[0];
    const DeviceId arrayTwo = secondSmaller ? built[0] : built[1];
    // The halves can be named only now, since their capacities decide which is which.
    // ArrayNameFault reserves both names, so an entered name cannot clash with them.
    driver_->DiskArray_SetArrayName(arrayOne, kRaid01FirstStripeName);
    driver_->DiskArray_SetArrayName(arrayTwo, kRaid01SecondStripeName);

    const auto name = ResolveName(enteredName, CreateKind::Raid01);
    // By now both stripes exist, so a name refused at this point has to take them down before
    // returning.
    if (!name) {
        removeBuilt();
        hooks_.RefreshTrees();
        return outcome;
    }
    // As in CreateMirrorArray, the source comes first.
    const std::array<DeviceId, 2> halves{arrayOne, arrayTwo};
    const DeviceId array = driver_->DiskArray_CreateMirror(halves.data(), 2, name->c_str());
    // Unlike the other kinds this one passes an undo, so a refused mirror does not leave two
    // stripes behind.
    outcome = Settle(array, *name, &failure, removeBuilt);
    if (outcome.result != CreationResult::Created) return outcome;
    driver_->DiskArray_SetArrayName(array, name->c_str());
    MirrorTask::RevalidateMirror(driver_, array);
    const std::string created =
        Format("Creating RAID 0/1 (Mirrored Striping) Array '%s' %s", name->c_str(), kSucceeded);
    Announce(&created, kRaid01KindText, *name, second->capacity);
    return outcome;
}

}  // namespace arvenza
