/*
 * Carries a disk addition from the list of choices to the follow-up work. Both rule classes walk
 * the driver's top-level devices in Fill, keep the rows that qualify, and let Ok act on an index
 * into them, so Fill has to run before Ok can do anything. Ok checks capacity, has the driver add
 * the disk, then uses AdditionTarget to find the array whose new state decides the rest.
 * NeedsRebuild hands that array to the owner, while Critical leads to ConfigSectorUpdate, which
 * edits configuration sectors on the member disks. AddDiskRules may then refill itself and wait
 * for another disk, whereas SelectArrayRules closes after one addition attempt.
 */
#include "arrays/add_disk_rules.h"

#include <array>
#include <cstring>

#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr size_t kNameAreaEnd = CONFIG_NAME_AREA_OFFSET + CONFIG_NAME_AREA_SIZE;

// Where the driver's sector calls find a physical disk. It is copied out of a status record, so it
// stays usable after that record is gone.
struct Address {
    int32_t controller = 0;
    int32_t channel = 0;
    int32_t device = 0;
};

Address AddressOf(const DeviceStatus& s) {
    return {static_cast<int32_t>(s.controller), static_cast<int32_t>(s.channel), static_cast<int32_t>(s.device)};
}

using Sector = std::array<uint8_t, SECTOR_SIZE>;

// Reads exactly one sector, which is what a Sector holds; a larger count would run past the array.
void ReadConfig(const Driver& driver, const Address& a, Sector& sector) {
    driver->DiskArray_ReadPhysicalDiskSectors(a.controller, a.channel, a.device, CONFIG_SECTOR, 1, sector.data());
}
void WriteConfig(const Driver& driver, const Address& a, const Sector& sector) {
    driver->DiskArray_WritePhysicalDiskSectors(a.controller, a.channel, a.device, CONFIG_SECTOR, 1, sector.data());
}

// Builds the value byte by byte, so neither the host's byte order nor the alignment of offset
// matters: bytes 78 56 34 12 give 0x12345678. The caller keeps offset + 3 inside the sector, since
// operator[] does not check.
uint32_t Le32(const Sector& s, size_t offset) {
    return uint32_t(s[offset]) | uint32_t(s[offset + 1]) << 8 | uint32_t(s[offset + 2]) << 16 |
           uint32_t(s[offset + 3]) << 24;
}
// The inverse of Le32: byte i takes bits 8*i to 8*i+7, so 0x12345678 is stored as 78 56 34 12.
void PutLe32(Sector& s, size_t offset, uint32_t value) {
    for (size_t i = 0; i < 4; ++i) s[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

// Bit 0 of memberFlags (16 bits) and of arrayFlags (32 bits), little-endian.
void SetMarks(Sector& s) {
    // OR-ing keeps the other flag bits and makes a second marking harmless. The marked bit lies in
    // the low byte, so the high byte of the 16-bit field need not be touched.
    s[CONFIG_MEMBER_FLAGS_OFFSET] |= static_cast<uint8_t>(CONFIG_MEMBER_FLAG_MARKED);
    PutLe32(s, CONFIG_ARRAY_FLAGS_OFFSET, Le32(s, CONFIG_ARRAY_FLAGS_OFFSET) | CONFIG_ARRAY_FLAG_ADDING);
}

void Tell(UserInteraction& user, const char* caption, const char* text, PromptIcon icon) {
    user.Tell(caption, text, icon);
}

// The driver reports success as a nonzero result; status is meaningful only when this returns
// true.
bool ReadStatus(const Driver& driver, DeviceId id, DeviceStatus& status) {
    return driver->DiskArray_GetStatus(id, &status) != 0;
}

}  // namespace

// Goes down two levels, from the mirror to its first child and from there to that child's own
// children, whose addresses receive the marks. One buffer serves all steps, so their order
// matters: the first member's sector is marked and written back before the same bytes are altered
// for the added disk.
void ConfigSectorUpdate(const Driver& driver, DeviceId mirror, int32_t controller, int32_t channel, int32_t device) {
    const Address added{controller, channel, device};
    Sector buffer{};
    DeviceEnumerator half(driver, mirror);
    const DeviceId firstHalf = half.IsValid() ? half.Current()->id : DEVICE_ID_NONE;
    DeviceEnumerator disks(driver, firstHalf);

    // Stands in when the first half has no readable first member; the added disk's own sector is
    // then the one read and marked.
    Address a = added;
    if (disks.IsValid()) {
        DeviceStatus first{};
        if (ReadStatus(driver, disks.Current()->id, first)) a = AddressOf(first);
    }
    ReadConfig(driver, a, buffer);
    SetMarks(buffer);
    WriteConfig(driver, a, buffer);

    // The added disk gets the same sector as a newcomer: counter one up,
    // name area cleared, not marked as a healthy half.
    PutLe32(buffer, CONFIG_COUNTER_OFFSET, Le32(buffer, CONFIG_COUNTER_OFFSET) + 1);
    std::memset(buffer.data() + CONFIG_NAME_AREA_OFFSET, 0, kNameAreaEnd - CONFIG_NAME_AREA_OFFSET);
    // The buffer still carries the ADDING bit that SetMarks put there for the first member. Only
    // that bit is cleared: array flags of 5 become 4.
    PutLe32(buffer, CONFIG_ARRAY_FLAGS_OFFSET, Le32(buffer, CONFIG_ARRAY_FLAGS_OFFSET) & ~CONFIG_ARRAY_FLAG_ADDING);
    WriteConfig(driver, added, buffer);

    buffer.fill(0);
    // Without a readable second member, a keeps its earlier address and that sector is simply
    // marked again, which changes nothing further in its flags.
    if (disks.IsValid()) {
        disks.Next();
        DeviceStatus second{};
        if (disks.IsValid() && ReadStatus(driver, disks.Current()->id, second)) a = AddressOf(second);
    }
    ReadConfig(driver, a, buffer);
    SetMarks(buffer);
    WriteConfig(driver, a, buffer);
}

// Asks the driver for the disk's parent as it is now, so it has to run after the addition. In a
// plain mirror the disk's parent has no parent and the answer is mirror; in a RAID 0/1 the disk
// sits under a stripe, whose parent is the answer.
std::optional<DeviceId> AdditionTarget(const Driver& driver, DeviceId mirror, DeviceId disk) {
    DeviceStatus diskStatus{};
    if (!ReadStatus(driver, disk, diskStatus)) return std::nullopt;
    if (diskStatus.parent == DEVICE_ID_NONE) return mirror;
    DeviceStatus parent{};
    if (!ReadStatus(driver, diskStatus.parent, parent)) return std::nullopt;
    // By value: a reference into the packed record would be misaligned.
    const DeviceId grandparent = parent.parent;
    return grandparent != DEVICE_ID_NONE ? grandparent : mirror;
}

// ---- SelectArrayRules

SelectArrayRules::SelectArrayRules(const Driver& driver, UserInteraction& user, AddDiskOwner& owner, DeviceId disk)
    : driver_(driver), user_(user), owner_(owner), disk_(disk) {}

// The list kind is preset to None so that a row DescribeDevice could not fill in can be recognised
// and skipped. The duplication list is only there because the call takes one; its content is
// dropped.
bool SelectArrayRules::Fill() {
    rows_.clear();
    DuplicationList unused;
    for (DeviceEnumerator e(driver_, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) {
        AddDiskRow row;
        row.entry = *e.Current();
        row.description.listKind = ListKind::None;
        DescribeDevice(driver_, row.entry, row.description, &row.status, unused);
        if (row.description.listKind == ListKind::None) continue;  // status unreadable
        if (row.status.type == DeviceKind_Raid1 && row.status.state == DeviceState_Critical)
            rows_.push_back(std::move(row));
    }
    return !rows_.empty();
}

// A missing or out-of-range row, or no disk, returns Stay without a message. Once the driver has
// been asked to add the disk the dialog closes, whether that succeeded or not.
AddDiskStep SelectArrayRules::Ok(std::optional<size_t> row) {
    if (!row || *row >= rows_.size() || disk_ == DEVICE_ID_NONE) return AddDiskStep::Stay;
    const DeviceId mirror = rows_[*row].entry.id;
    const DeviceStatus& mirrorStatus = rows_[*row].status;

    // In whole megabytes; a RAID 0/1 and layout 8 are not checked here.
    const bool unchecked =
        mirrorStatus.layout == ArrayLayout_Raid01 || mirrorStatus.layout == ArrayLayout_NamedMirror8;
    // The shift drops the remainder: 2048 sectors make 1 MB, and a mirror of 4,196,351 sectors
    // counts as 2048 MB, just like a disk of 4,194,304. A needed size of 0 lets a disk of whatever
    // size through.
    const uint32_t needed = unchecked ? 0 : mirrorStatus.capacity >> kSectorsToMegabytesShift;
    DeviceStatus disk{};
    // An unreadable disk counts as 0 MB and is refused unless nothing is needed.
    const uint32_t size = ReadStatus(driver_, disk_, disk) ? disk.capacity >> kSectorsToMegabytesShift : 0;
    if (size < needed) {
        Tell(user_, "Error", kSourceCapacityText, PromptIcon::Error);
        return AddDiskStep::Stay;
    }
    if (!driver_->DiskArray_AddMirrorDisk(mirror, disk_)) {
        Tell(user_, "Error", kChangingMirrorFailedText, PromptIcon::Error);
        owner_.RefreshTrees();
        return AddDiskStep::Close;
    }
    const DeviceId target = AdditionTarget(driver_, mirror, disk_).value_or(mirror);
    DeviceStatus targetStatus{};
    if (ReadStatus(driver_, target, targetStatus)) {
        // NeedsRebuild means the array can start copying; Critical means it is still short of
        // disks, so only the sectors are prepared. In other states nothing more is done, and
        // success is reported in each case.
        if (targetStatus.state == DeviceState_NeedsRebuild) {
            owner_.StartRebuild(target);
        } else if (targetStatus.state == DeviceState_Critical) {
            DeviceStatus added{};
            ReadStatus(driver_, disk_, added);
            const Address a = AddressOf(added);
            ConfigSectorUpdate(driver_, target, a.controller, a.channel, a.device);
        }
    }
    Tell(user_, "Confirmation", kChangingMirrorSucceededText, PromptIcon::Information);
    owner_.RefreshTrees();
    return AddDiskStep::Close;
}

// ---- AddDiskRules

AddDiskRules::AddDiskRules(const Driver& driver, UserInteraction& user, AddDiskOwner& owner, DeviceId mirror)
    : driver_(driver), user_(user), owner_(owner), mirror_(mirror) {}

// Also called again from Ok, when mirror_ may name a different array, so type and state are
// checked each time. A false result leaves rows_ empty, and Ok then answers Stay.
bool AddDiskRules::Fill() {
    rows_.clear();
    DeviceStatus mirror{};
    if (!ReadStatus(driver_, mirror_, mirror) || mirror.type != DeviceKind_Raid1 ||
        mirror.state != DeviceState_Critical)
        return false;
    prompt_ = Format(kAddDiskPromptFormat, ArrayDisplayName(mirror).c_str());
    DuplicationList unused;
    std::vector<AddDiskRow> rows;
    // Rows are gathered in a local list, so a status read failing halfway leaves no partial list
    // behind.
    for (DeviceEnumerator e(driver_, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) {
        AddDiskRow row;
        row.entry = *e.Current();
        if (!ReadStatus(driver_, row.entry.id, row.status)) return false;
        if (row.status.type != DeviceKind_HardDisk || row.status.state != DeviceState_Normal ||
            (row.status.flags & DeviceFlag_Bootable) != 0)
            continue;
        DescribeDevice(driver_, row.entry, row.description, nullptr, unused);
        rows.push_back(std::move(row));
    }
    rows_ = std::move(rows);
    return !rows_.empty();
}

std::string AddDiskRules::DetailLine(std::optional<size_t> row) const {
    if (!row || *row >= rows_.size()) return {};
    return CapacityLocationLine(driver_, rows_[*row].entry.id).value_or(std::string());
}

void AddDiskRules::Failed() { Tell(user_, "Error", kChangingMirrorFailedText, PromptIcon::Error); }

AddDiskStep AddDiskRules::Succeeded() {
    Tell(user_, "Confirmation", kChangingMirrorSucceededText, PromptIcon::Information);
    owner_.RefreshTrees();
    return AddDiskStep::Close;
}

// Unlike SelectArrayRules::Ok, a refusal by the driver keeps the dialog open so that another disk
// can be tried.
AddDiskStep AddDiskRules::Ok(std::optional<size_t> row) {
    if (!row || *row >= rows_.size() || mirror_ == DEVICE_ID_NONE) return AddDiskStep::Stay;
    const DeviceId diskId = rows_[*row].entry.id;
    DeviceStatus disk{};
    ReadStatus(driver_, diskId, disk);
    // Copied before the addition, for the configuration-sector step at the end.
    const Address address = AddressOf(disk);
    DeviceStatus mirror{};
    if (!ReadStatus(driver_, mirror_, mirror)) {
        Failed();
        return AddDiskStep::Stay;
    }

    // The second half, and whether it still has members of its own.
    std::optional<int> secondHalfMembers;
    {
        DeviceEnumerator halves(driver_, mirror_);
        if (halves.IsValid()) halves.Next();
        if (halves.IsValid()) {
            int members = 0;
            for (DeviceEnumerator m(driver_, halves.Current()->id); m.IsValid(); m.Next()) ++members;
            secondHalfMembers = members;
        }
    }
    // In sectors: a RAID 0/1's disk replaces one of a stripe's halves.
    bool largeEnough = false;
    if (mirror.layout == ArrayLayout_Raid01) {
        if (secondHalfMembers && *secondHalfMembers == 0) {
            Failed();
            return AddDiskStep::Stay;
        }
        // Computed in 64 bits because doubling can exceed 32: for a mirror of 4,000,000,000
        // sectors, a disk of 2,500,000,000 gives 5,000,000,000 and passes, where a 32-bit product
        // would wrap to 705,032,704 and fail.
        largeEnough = 2 * uint64_t(disk.capacity) >= uint64_t(mirror.capacity);
    } else {
        largeEnough = disk.capacity >= mirror.capacity;
    }
    if (!largeEnough) {
        Tell(user_, "Warning", kAddedDiskTooSmallText, PromptIcon::Error);
        return AddDiskStep::Stay;
    }
    if (!driver_->DiskArray_AddMirrorDisk(mirror_, diskId)) {
        Failed();
        return AddDiskStep::Stay;
    }
    const std::optional<DeviceId> target = AdditionTarget(driver_, mirror_, diskId);
    // The disk has already joined, so not finding the target still ends as a success, without a
    // rebuild.
    if (!target) return Succeeded();
    // From here on the dialog works on the target, so the refill and the next OK check the whole
    // array.
    mirror_ = *target;
    DeviceStatus targetStatus{};
    if (!ReadStatus(driver_, mirror_, targetStatus)) {
        Failed();
        return AddDiskStep::Stay;
    }
    if (targetStatus.state == DeviceState_NeedsRebuild) {
        owner_.StartRebuild(mirror_);
        return Succeeded();
    }
    if (targetStatus.state == DeviceState_Critical) {
        ConfigSectorUpdate(driver_, mirror_, address.controller, address.channel, address.device);
        // Fill returns false when the array is no longer Critical or no free disk remains; the
        // dialog then closes through Succeeded.
        if (Fill()) {
            owner_.RefreshTrees();
            Tell(user_, "Confirmation", kAddAnotherDiskText, PromptIcon::Information);
            return AddDiskStep::Stay;
        }
    }
    return Succeeded();
}

}  // namespace arvenza
