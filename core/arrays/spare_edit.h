// The rules of the "Edit Spare Disk" wizard and the two operations it ends
// with, adding a free disk as a mirror's spare and removing the spare. The
// console's wizard pages only show what these say; `arvenzactl spare` runs
// the same operations, so both write the same log entries and messages.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "arrays/config_change_hooks.h"
#include "driver/device_description.h"
#include "interact/user_interaction.h"
#include "monitor/log_sink.h"

namespace arvenza {

inline constexpr const char* kSpareWizardCaption = "Edit Spare Disk";
inline constexpr const char* kSpareFirstPageText =
    "This operation will Add or Remove Spare Disk for the RAID1 (Mirroring) Array. Please check one radio button "
    "from below :";
inline constexpr const char* kSpareListLabel = "Please Select a Spare Disk :";
inline constexpr const char* kSpareRemoveText =
    "You are about to remove the Spare Disk from the RAID 1 (Mirroring) array. Are you sure you want to continue?";
inline constexpr const char* kSpareWarningLabel = "Warning :";
inline constexpr const char* kSpareNoChoice = "Please select Add Spare or Remove Spare";
inline constexpr const char* kSpareNoDisk = "Please select a Spare disk.";
inline constexpr const char* kSpareTooSmall =
    "The capacity of the Spare Disk must be \n equal or larger than the Source Disk!\n";
inline constexpr const char* kSpareAddLogFormat = "Add spare disk (%s) %s(Array '%s').";
inline constexpr const char* kSpareRemoveLogFormat = "Delete spare disk (%s) %s(Array '%s').";
inline constexpr const char* kSpareAddedQuestion =
    "A spare disk has been successfully created.\nDo you want to reboot the system now?";
inline constexpr const char* kSpareAddFailed = "Add spare disk failed.";
inline constexpr const char* kSpareNoSpare = "This RAID 1 (Mirroring) Array doesn't have the spare disk!";
inline constexpr const char* kSpareRemoved = "Remove spare disk successful.";
inline constexpr const char* kSpareRemoveFailed = "Remove spare disk failed.";
inline constexpr const char* kOutcomeSucceeded = "succeeded";
inline constexpr const char* kOutcomeFailed = "failed";

// The first page's radio buttons: -1 none, 0 add, 1 remove.
enum class SpareChoice : int32_t { None = -1, Add = 0, Remove = 1 };

// The wizard's pages in their order.
enum class SparePage : int32_t { First = 0, Add = 1, Remove = 2 };

struct SpareChoiceButtons {
    bool addEnabled = true;
    bool removeEnabled = true;
    SpareChoice checked = SpareChoice::None;
};

// A mirror with a spare offers only "Remove Spare", one without only "Add
// Spare", each checked; no mirror or an unreadable status leaves both
// enabled and unchecked.
SpareChoiceButtons SpareChoiceButtonsFor(const Driver& driver, std::optional<DeviceId> mirror);

// Next on the first page: the page to go to, or none after telling the user
// that no choice is made.
std::optional<SparePage> NextFromFirstPage(SpareChoice choice, UserInteraction& user);

// Back from the add or the remove page: always the first page.
inline SparePage BackFromPage(SparePage) { return SparePage::First; }

// A row of the add page: a top-level hard disk that is Normal and not
// bootable, with its label and picture.
struct SpareCandidate {
    DeviceEntry entry{};
    DeviceDescription description;
    DeviceStatus status{};
};
std::vector<SpareCandidate> ListSpareCandidates(const Driver& driver);

// A device's capacity in whole megabytes; none when its status cannot be read.
std::optional<uint32_t> CapacityMegabytes(const Driver& driver, DeviceId id);

// The check mark of the add page's rows. A click acts on the selected row:
// it takes the mark from the row marked before. Marks are the list's state
// images: 1 unchecked, 2 checked.
class SpareCandidateMarks {
public:
    static constexpr int kUnchecked = 1;
    static constexpr int kChecked = 2;
    struct Change {
        int row;
        int state;
    };
    // The rows whose mark changes (none when `selectedRow` is already the
    // marked one, or is no row).
    std::vector<Change> Click(int selectedRow);
    int marked() const { return marked_; }

private:
    int marked_ = -1;
};

// The members found when the remove page starts: the first member, then of
// the next two the one flagged as spare; later members are not looked at.
struct MirrorSpare {
    std::optional<DeviceId> spare;
    std::vector<DeviceId> members;
};
MirrorSpare FindMirrorSpare(const Driver& driver, DeviceId mirror);

// What a Finish leaves the wizard to do.
enum class SpareFinish { StayOnPage, Close };

// Finish on the add page. `mirrorMegabytes` is the mirror's size noted when
// the page started (0 when its status could not be read); `selected` is the
// selected row's disk, not the checked one.
SpareFinish AddSpareDisk(const Driver& driver, DeviceId mirror, uint32_t mirrorMegabytes,
                         const std::optional<DeviceEntry>& selected, UserInteraction& user, LogSink& log,
                         ConfigChangeHooks& hooks);

// Finish on the remove page, with the spare found when the page started.
SpareFinish RemoveSpareDisk(const Driver& driver, DeviceId mirror, const std::optional<DeviceId>& spare,
                            UserInteraction& user, LogSink& log, ConfigChangeHooks& hooks);

}  // namespace arvenza
