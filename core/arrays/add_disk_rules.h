// The rules of the two add-disk dialogs, without windows: which rows they
// offer, the capacity checks, the addition itself, the configuration-sector
// step for a RAID 0/1 that still needs disks, and the hand-off to a rebuild.
// The console's SelectArrayDialog and AddDiskDialog only show them; the
// headless monitor's --auto-add-disk runs SelectArrayRules directly.
//
// Threads: the owner's thread only. Messages go through UserInteraction;
// starting a rebuild and refreshing the trees are left to AddDiskOwner.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "driver/device_description.h"
#include "driver/driver_binding.h"
#include "interact/user_interaction.h"

namespace arvenza {

inline constexpr const char* kAddDiskCaption = "Add physical disk to an array";
inline constexpr const char* kSelectArrayPrompt = "Please select an array:";
inline constexpr const char* kAddDiskPromptDefault = "Please select a physical &disk:";
inline constexpr const char* kAddDiskPromptFormat = "Please select a physical &disk to add to %s";
inline constexpr const char* kAddDiskColumn = "DiskInfomation";
inline constexpr const char* kSourceCapacityText =
    "The capacity of the Source Disk must be equal to or smaller than the Target Disk or Spare Disk.\n";
inline constexpr const char* kAddedDiskTooSmallText =
    "The added in disk(s) size is smaller than the remained array, RAID array rebuild can't perform!";
inline constexpr const char* kChangingMirrorFailedText = "Changing Mirror Disk failed!";
inline constexpr const char* kChangingMirrorSucceededText = "Changing Mirror Disk Succeeded!";
inline constexpr const char* kAddAnotherDiskText =
    "Disk has been added to array successfully.\nPlease select another disk to add to this array!";

// Capacity in whole megabytes: sectors shifted right by this.
inline constexpr int kSectorsToMegabytesShift = 11;

// What the dialogs leave to their owner. Defaults do nothing.
class AddDiskOwner {
public:
    virtual ~AddDiskOwner() = default;
    // The console posts WM_START_MIRROR_TASK (Rebuild, mirror) to the view.
    virtual void StartRebuild(DeviceId /*mirror*/) {}
    virtual void RefreshTrees() {}
};

struct AddDiskRow {
    DeviceEntry entry{};
    DeviceDescription description;
    DeviceStatus status{};
};

// After an OK: the dialog stays open or closes with OK.
enum class AddDiskStep { Stay, Close };

// The configuration-sector step after a disk joined a RAID 0/1 that is
// still Critical: marks the healthy halves and writes the first member's
// sector, adjusted, to the added disk. Sector results are not checked.
void ConfigSectorUpdate(const Driver& driver, DeviceId mirror, int32_t controller, int32_t channel, int32_t device);

// The array that gets the rebuild after `disk` joined `mirror`: the mirror,
// or the top of a RAID 0/1 when the disk's new parent has a parent. None
// when the disk's or its parent's status cannot be read.
std::optional<DeviceId> AdditionTarget(const Driver& driver, DeviceId mirror, DeviceId disk);

// A free disk was just plugged in: pick the Critical mirror for it.
class SelectArrayRules {
public:
    SelectArrayRules(const Driver& driver, UserInteraction& user, AddDiskOwner& owner, DeviceId disk);

    // Rows: the top-level RAID 1 arrays in state Critical. False without any
    // (the dialog then ends cancelled).
    bool Fill();
    const std::vector<AddDiskRow>& rows() const { return rows_; }
    DeviceId disk() const { return disk_; }

    // OK with the first selected row.
    AddDiskStep Ok(std::optional<size_t> row);

private:
    const Driver& driver_;
    UserInteraction& user_;
    AddDiskOwner& owner_;
    DeviceId disk_;
    std::vector<AddDiskRow> rows_;
};

// A Critical top-level mirror: pick the disk to add. Stays open while a
// RAID 0/1 still needs disks and free ones remain.
class AddDiskRules {
public:
    AddDiskRules(const Driver& driver, UserInteraction& user, AddDiskOwner& owner, DeviceId mirror);

    // Rows: top-level disks that are Normal and not bootable. False without
    // any, or when the mirror is not a Critical RAID 1 (or a status read fails).
    bool Fill();
    const std::vector<AddDiskRow>& rows() const { return rows_; }
    DeviceId mirror() const { return mirror_; }
    // The prompt over the list, set by Fill.
    const std::string& prompt() const { return prompt_; }
    // The line under the list for a row; empty without one.
    std::string DetailLine(std::optional<size_t> row) const;

    AddDiskStep Ok(std::optional<size_t> row);

private:
    AddDiskStep Succeeded();
    void Failed();

    const Driver& driver_;
    UserInteraction& user_;
    AddDiskOwner& owner_;
    DeviceId mirror_;
    std::string prompt_ = kAddDiskPromptDefault;
    std::vector<AddDiskRow> rows_;
};

}  // namespace arvenza
