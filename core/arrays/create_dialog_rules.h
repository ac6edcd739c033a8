// The rules of the creation dialogs and wizards that are not widgets:
// which rows they offer, which disk may move where, which buttons are
// enabled, and the checks before Next and OK. The console's dialogs show
// these models; the command line drives the same models with the disks it
// was given, so both front ends refuse with the same texts.
//
// Threads: the user-interface thread (or the command line's only thread).
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "arrays/create_operations.h"
#include "driver/device_description.h"
#include "driver/driver_binding.h"
#include "interact/user_interaction.h"

namespace arvenza {

// A row of a device list: the disk's (or mirror's) entry, its status as
// read when the row was made, and its label and picture.
struct DeviceRow {
    DeviceEntry entry{};
    DeviceStatus status{};
    std::string label;
    IconClass icon = IconClass::None;

    bool bootable() const { return (status.flags & DeviceFlag_Bootable) != 0; }
    uint32_t megabytes() const;
};

// Capacity as compared by the dialogs: whole megabytes.
uint32_t CapacityMegabytes(uint32_t capacitySectors);

// The top-level hard disks whose state is Normal, in enumeration order.
std::vector<DeviceRow> FreeDiskRows(const Driver& driver);
// Why the device at a location is none of FreeDiskRows: "1:1:1 belongs to
// RAID_1_0", "1:2:2 is the spare disk of RAID_1_0", "2:1:1 is a CD-ROM
// drive, not a hard disk", "1:2:1 is Critical"; empty for a free disk.
std::string WhyNotFreeDisk(const Driver& driver, DeviceId device);
// The top-level RAID 1 arrays whose state is Normal or NeedsRebuild.
std::vector<DeviceRow> MirrorRows(const Driver& driver);

// ---- Create RAID 1 ---------------------------------------------------------

enum class MirrorList { Available, Source, Target, Spare };

class MirrorDialogRules {
public:
    MirrorDialogRules(const Driver& driver, UserInteraction& user);

    // Fills the available list. False (after telling "Not enough drives
    // ...") when fewer than two disks are free: the dialog ends cancelled.
    bool Load();

    const std::vector<DeviceRow>& rows(MirrorList list) const;
    bool chosen(MirrorList list) const { return !rows(list).empty(); }
    // The spare check box is shown when more than two disks were free.
    bool spareCheckVisible() const { return spareCheckVisible_; }
    bool spareWanted() const { return spareWanted_; }
    MirrorCreateOption option() const { return option_; }
    void SetOption(MirrorCreateOption option);
    // Off while a bootable disk is the source: it keeps its data.
    bool createOnlyEnabled() const { return createOnlyEnabled_; }
    bool addEnabled() const { return !available_.empty(); }
    bool removeEnabled() const { return chosen(MirrorList::Source) || chosen(MirrorList::Target) || chosen(MirrorList::Spare); }

    // What a move did: the list the row went to (none: nothing moved) and
    // the list that gets the focus (none: the focus stays).
    struct Move {
        std::optional<MirrorList> into;
        std::optional<MirrorList> focus;
    };

    // Add for the available row `row` (-1: none selected, nothing happens).
    Move Add(int row);
    // The Remove button. `lastFocused` is the list that last had the focus;
    // `selected` tells whether a list's row is selected.
    Move Remove(std::optional<MirrorList> lastFocused, const std::function<bool(MirrorList)>& selected);
    // A double-click in the source, target or spare list.
    Move MoveBack(MirrorList list);
    // The spare check box; turned off, a chosen spare goes back.
    void SetSpareWanted(bool on);

    // OK: runs the creation with the lists' disks.
    CreationOutcome Create(ArrayCreator& creator, const std::string& name) const;

private:
    std::vector<DeviceRow>& Mutable(MirrorList list);
    Move Finish(Move move, bool addWas, bool removeWas);
    void BackToAvailable(MirrorList list);
    std::optional<DeviceId> IdIn(MirrorList list) const;
    bool CapacityRefused() const;

    const Driver& driver_;
    UserInteraction& user_;
    std::vector<DeviceRow> available_, source_, target_, spare_;
    bool spareCheckVisible_ = false;
    bool spareWanted_ = false;
    MirrorCreateOption option_ = MirrorCreateOption::CreateOnly;
    bool createOnlyEnabled_ = true;
};

// ---- member pages of the RAID 0, RAID 1/0 and JBOD wizards ----------------

enum class MemberPageKind { Raid0, Raid10, Jbod };

class MemberPageRules {
public:
    MemberPageRules(const Driver& driver, UserInteraction& user, MemberPageKind kind);

    // Free disks (RAID 0, JBOD) or mirrors (RAID 1/0) into the available list.
    void Load();

    MemberPageKind kind() const { return kind_; }
    const std::vector<DeviceRow>& available() const { return available_; }
    const std::vector<DeviceRow>& members() const { return members_; }
    bool addEnabled() const { return !available_.empty(); }
    bool addAllEnabled() const { return kind_ != MemberPageKind::Jbod && !available_.empty(); }
    bool removeEnabled() const { return !members_.empty(); }

    // Add for the available row `row`; -1 (none selected) takes the first
    // row in the RAID 0 wizard and nothing in the JBOD wizard. A bootable
    // disk is refused. True when a row moved.
    bool Add(int row);
    // The member row `row` (-1: the first) back to the end of the available list.
    bool Remove(int row);
    // From the last available row to the first, every row that is not
    // bootable to the end of the members.
    void AddAll();
    // Next: at least two members; in the JBOD only the first may be bootable.
    bool CheckNext();

    std::vector<std::optional<DeviceId>> MemberIds() const;

private:
    const Driver& driver_;
    UserInteraction& user_;
    MemberPageKind kind_;
    std::vector<DeviceRow> available_, members_;
};

// Finish of the summary page: the members in list order.
CreationOutcome CreateFromMemberPage(ArrayCreator& creator, const MemberPageRules& page, int32_t blockSizeCode,
                                     const std::string& name);

}  // namespace arvenza
