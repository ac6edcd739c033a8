/*
 * Works out which spare operation fits a mirror, gathers the disks or members it concerns, then
 * makes the driver call and reports the outcome. The pages hold the state between steps: the size
 * from CapacityMegabytes goes back into AddSpareDisk, and the spare from FindMirrorSpare into
 * RemoveSpareDisk. Both operations write the log entry before they show a message, and refresh the
 * devices last, whether or not the driver agreed. Only SpareCandidateMarks remembers anything from
 * one call to the next.
 */
#include "arrays/spare_edit.h"

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "util/format.h"

namespace arvenza {

namespace {

// A right shift by 11 divides by 2048 sectors and drops the remainder, so 4095 sectors count as 1
// MB.
constexpr unsigned kSectorsPerMegabyteShift = 11;
// The remove page looks at the first member and the two after it.
constexpr int kMembersLookedAt = 3;

// Turns the driver's zero result into an empty optional, so a caller has to decide what an
// unreadable record means before using its fields.
std::optional<DeviceStatus> ReadStatus(const Driver& driver, DeviceId id) {
    DeviceStatus status{};
    if (!driver->DiskArray_GetStatus(id, &status)) return std::nullopt;
    return status;
}

std::string LocationOf(const DeviceStatus& status) {
    return LocationText(status.controller, status.channel, status.device);
}

}  // namespace

SpareChoiceButtons SpareChoiceButtonsFor(const Driver& driver, std::optional<DeviceId> mirror) {
    SpareChoiceButtons buttons;
    if (!mirror) return buttons;
    const auto status = ReadStatus(driver, *mirror);
    if (!status) return buttons;
    if (status->spare != 0) {
        buttons.addEnabled = false;
        buttons.checked = SpareChoice::Remove;
    } else {
        buttons.removeEnabled = false;
        buttons.checked = SpareChoice::Add;
    }
    return buttons;
}

// None leaves the switch instead of returning, so it shares the message below with a value outside
// the enumeration.
std::optional<SparePage> NextFromFirstPage(SpareChoice choice, UserInteraction& user) {
    switch (choice) {
        case SpareChoice::Add: return SparePage::Add;
        case SpareChoice::Remove: return SparePage::Remove;
        case SpareChoice::None: break;
    }
    user.Tell("Error", kSpareNoChoice, PromptIcon::Error);
    return std::nullopt;
}

std::vector<SpareCandidate> ListSpareCandidates(const Driver& driver) {
    std::vector<SpareCandidate> candidates;
    // Only the top level is walked, so a disk listed beneath an array is not offered.
    for (DeviceEnumerator top(driver, DEVICE_ID_TOP_LEVEL); top.IsValid(); top.Next()) {
        SpareCandidate candidate;
        candidate.entry = *top.Current();
        // A reference into the candidate: the record DescribeDevice fills moves into the list
        // together with its row.
        DeviceStatus& status = candidate.status;
        DescribeDevice(driver, candidate.entry, candidate.description, &status);
        // This test has to come before those on `status`, which stays zeroed when the read fails.
        // It also drops a device of unknown kind, which gets the same list kind.
        if (candidate.description.listKind == ListKind::None) continue;  // status unreadable
        if (status.type != DeviceKind_HardDisk || status.state != DeviceState_Normal ||
            (status.flags & DeviceFlag_Bootable))
            continue;
        candidates.push_back(std::move(candidate));
    }
    return candidates;
}

std::optional<uint32_t> CapacityMegabytes(const Driver& driver, DeviceId id) {
    const auto status = ReadStatus(driver, id);
    if (!status) return std::nullopt;
    return status->capacity >> kSectorsPerMegabyteShift;
}

// With row 2 marked, a click on row 5 returns {5, checked} and {2, unchecked} and leaves 5 marked.
// The very first click returns one change, as -1 means there is no old mark to take away.
std::vector<SpareCandidateMarks::Change> SpareCandidateMarks::Click(int selectedRow) {
    if (selectedRow < 0 || selectedRow == marked_) return {};
    std::vector<Change> changes{{selectedRow, kChecked}};
    if (marked_ >= 0) changes.push_back({marked_, kUnchecked});
    marked_ = selectedRow;
    return changes;
}

MirrorSpare FindMirrorSpare(const Driver& driver, DeviceId mirror) {
    MirrorSpare found;
    int looked = 0;
    for (DeviceEnumerator members(driver, mirror); members.IsValid() && looked < kMembersLookedAt;
         members.Next(), ++looked) {
        const DeviceEntry& entry = *members.Current();
        // The first member counts as a member even if it is flagged. With a third disk flagged,
        // the result is two members and that disk as spare.
        if (looked > 0 && entry.isSpare != 0)
            found.spare = entry.id;
        else
            found.members.push_back(entry.id);
    }
    return found;
}

SpareFinish AddSpareDisk(const Driver& driver, DeviceId mirror, uint32_t mirrorMegabytes,
                         const std::optional<DeviceEntry>& selected, UserInteraction& user, LogSink& log,
                         ConfigChangeHooks& hooks) {
    if (!selected) {
        user.Tell("Warning", kSpareNoDisk, PromptIcon::Warning);
        return SpareFinish::StayOnPage;
    }
    const auto disk = ReadStatus(driver, selected->id);
    // A disk whose size cannot be read is left to the driver, which checks
    // the size itself.
    if (disk && mirrorMegabytes > (disk->capacity >> kSectorsPerMegabyteShift)) {
        user.Tell("Error", kSpareTooSmall, PromptIcon::Error);
        return SpareFinish::StayOnPage;
    }
    const bool added = driver->DiskArray_AddSpareDisk(mirror, selected->id) != 0;
    // An unreadable mirror becomes a zeroed record, so the log entry is still written.
    const DeviceStatus mirrorStatus = ReadStatus(driver, mirror).value_or(DeviceStatus{});
    const std::string name = ArrayDisplayName(mirrorStatus);
    if (added) {
        const std::string location = disk ? LocationOf(*disk) : LocationOf(mirrorStatus);
        log.AppendLogEntry(LogEntryKind::Information,
                           Format(kSpareAddLogFormat, location.c_str(), kOutcomeSucceeded, name.c_str()));
        // Asked after the log entry is appended, so the entry precedes any restart the user
        // accepts.
        hooks.OfferRestart(RebootOffer("Confirmation", kSpareAddedQuestion), ChangeKind_Arrays);
    } else {
        log.AppendLogEntry(LogEntryKind::Warning, Format(kSpareAddLogFormat, LocationOf(mirrorStatus).c_str(),
                                                         kOutcomeFailed, name.c_str()));
        user.Tell("Failure", kSpareAddFailed, PromptIcon::Error);
    }
    hooks.RefreshDevices();
    // A refusal by the driver closes the wizard too; only the two checks before the call keep the
    // page open.
    return SpareFinish::Close;
}

SpareFinish RemoveSpareDisk(const Driver& driver, DeviceId mirror, const std::optional<DeviceId>& spare,
                            UserInteraction& user, LogSink& log, ConfigChangeHooks& hooks) {
    // Closes rather than stays, because the spare was settled when the page started and there is
    // nothing to pick here.
    if (!spare) {
        user.Tell("Error", kSpareNoSpare, PromptIcon::Error);
        return SpareFinish::Close;
    }
    // The spare's location is read before the call: once released it may
    // no longer report where it was in every driver.
    const auto spareBefore = ReadStatus(driver, *spare);
    const bool removed = driver->DiskArray_RemoveSpareDisk(*spare) != 0;
    const DeviceStatus mirrorStatus = ReadStatus(driver, mirror).value_or(DeviceStatus{});
    const std::string name = ArrayDisplayName(mirrorStatus);
    if (removed) {
        const auto spareAfter = ReadStatus(driver, *spare);
        // Prefers the location read after the release, then the one read before it, then the
        // mirror's own. The reference binds to one of these locals, so all three must outlive the
        // log call.
        const DeviceStatus& where = spareAfter ? *spareAfter : spareBefore ? *spareBefore : mirrorStatus;
        log.AppendLogEntry(LogEntryKind::Information,
                           Format(kSpareRemoveLogFormat, LocationOf(where).c_str(), kOutcomeSucceeded, name.c_str()));
        user.Tell("Confirmation", kSpareRemoved, PromptIcon::Information);
    } else {
        log.AppendLogEntry(LogEntryKind::Warning, Format(kSpareRemoveLogFormat, LocationOf(mirrorStatus).c_str(),
                                                         kOutcomeFailed, name.c_str()));
        user.Tell("Error", kSpareRemoveFailed, PromptIcon::Error);
    }
    hooks.RefreshDevices();
    return SpareFinish::Close;
}

}  // namespace arvenza
