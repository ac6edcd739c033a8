/*
 * Turns a device's entry and status record into the name, list kind and icon a list shows for it.
 * DescribeDevice reads the status through a cache and chooses by the entry's kind, while the icon
 * helpers weigh state, lock flag and spare. As a side effect it appends top-level mirrors that are
 * being copied to a DuplicationList. That list guards its contents with a mutex, and it grows
 * until Clear is called.
 */
#include "driver/device_description.h"

#include "driver/device_text.h"
#include "driver/record_text.h"

namespace arvenza {

// The local static is built on first use, which the language makes safe between threads, and every
// caller gets the same list.
DuplicationList& DuplicationList::Process() {
    static DuplicationList list;
    return list;
}

// Does not look for an earlier entry: a mirror described twice is listed twice until Clear.
void DuplicationList::Append(DeviceId mirror) {
    std::lock_guard lock(mutex_);
    mirrors_.push_back(mirror);
}

void DuplicationList::Clear() {
    std::lock_guard lock(mutex_);
    mirrors_.clear();
}

bool DuplicationList::Empty() const {
    std::lock_guard lock(mutex_);
    return mirrors_.empty();
}

// Returns a copy made under the lock, so the caller can walk it while others append.
std::vector<DeviceId> DuplicationList::Items() const {
    std::lock_guard lock(mutex_);
    return mirrors_;
}

namespace {

bool IsBeingCopied(int32_t state) {
    return state == DeviceState_Synchronizing || state == DeviceState_NeedsRebuild;
}

// The lock flag counts only in the normal and copying states. A synchronizing array shows the
// locked icon if flagged and the critical one if not; a critical array looks the same either way.
IconClass Raid01Icon(const DeviceStatus& s) {
    const bool locked = s.flags & DeviceFlag_NotAvailable;
    switch (s.state) {
        case DeviceState_Normal: return locked ? IconClass::Raid01Locked : IconClass::Raid01;
        case DeviceState_Critical: return IconClass::Raid01Critical;
        case DeviceState_Synchronizing:
        case DeviceState_NeedsRebuild: return locked ? IconClass::Raid01Locked : IconClass::Raid01Critical;
        default: return IconClass::Raid01Disabled;
    }
}

IconClass Raid1Icon(const DeviceStatus& s) {
    const bool locked = s.flags & DeviceFlag_NotAvailable;
    const bool spare = s.spare != 0;
    const IconClass lockedIcon = spare ? IconClass::Raid1SpareLocked : IconClass::Raid1Locked;
    switch (s.state) {
        case DeviceState_Normal: return locked ? lockedIcon : (spare ? IconClass::Raid1Spare : IconClass::Raid1);
        case DeviceState_Critical: return IconClass::Raid1Critical;
        case DeviceState_Synchronizing:
        case DeviceState_NeedsRebuild:
            return locked ? lockedIcon : (spare ? IconClass::Raid1SpareCritical : IconClass::Raid1Critical);
        default: return IconClass::Raid1Disabled;
    }
}

// State comes before the lock flag: a flagged array that is not normal shows as disabled, not
// locked.
IconClass ArrayIcon(const DeviceStatus& s, IconClass normal, IconClass locked, IconClass disabled) {
    if (s.state != DeviceState_Normal) return disabled;
    return (s.flags & DeviceFlag_NotAvailable) ? locked : normal;
}

}  // namespace

void DescribeDevice(const Driver& driver, const DeviceEntry& entry, DeviceDescription& d, DeviceStatus* statusCopy,
                    DuplicationList& duplications) {
    // This cache lasts for one call. To share status reads between devices, use the overload that
    // takes a cache.
    StatusCache statuses(driver);
    DescribeDevice(statuses, entry, d, statusCopy, duplications);
}

void DescribeDevice(StatusCache& statuses, const DeviceEntry& entry, DeviceDescription& d, DeviceStatus* statusCopy,
                    DuplicationList& duplications) {
    DeviceStatus s{};
    if (!statuses.Read(entry.id, s)) {
        // Only the list kind is set on failure; the name, icon and `statusCopy` keep what the
        // caller had in them, so test the list kind first.
        d.listKind = ListKind::None;
        return;
    }
    if (statusCopy) *statusCopy = s;
    // Each kind needs one of these; a fill describes thousands of devices.
    const auto arrayName = [&s] { return ArrayDisplayName(s); };
    const auto model = [&s] { return FieldText(s.modelName); };

    switch (entry.kind) {
        case DeviceKind_HardDisk:
            // The spare flag comes from the entry, not the status, and a spare's icon does not
            // change with its state.
            if (entry.isSpare) {
                d.name = model() + " (Spare disk)";
                d.listKind = ListKind::SpareDisk;
                d.iconClass = IconClass::SpareDisk;
            } else {
                d.name = model();
                d.listKind = ListKind::Disk;
                // Any state other than normal or disabled counts as degraded.
                d.iconClass = s.state == DeviceState_Normal     ? IconClass::PhysicalDisk
                              : s.state == DeviceState_Disabled ? IconClass::DiskDisabled
                                                                : IconClass::DiskDegraded;
            }
            break;
        case DeviceKind_Raid0:
            // RAID 1/0 is told by a separate check on the stripe's id, whereas RAID 0/1 below is
            // read from the mirror's own layout field.
            d.name = arrayName() + (StripesMirrors(statuses.driver(), entry.id) ? " (RAID 1/0)" : " (RAID 0)");
            d.listKind = ListKind::Stripe;
            d.iconClass = ArrayIcon(s, IconClass::Raid0, IconClass::Raid0Locked, IconClass::Raid0Disabled);
            break;
        case DeviceKind_Raid1: {
            const bool raid01 = IsRaid01Layout(s.layout);
            d.name = arrayName() + (raid01 ? " (RAID 0/1)" : " (RAID 1)");
            d.listKind = ListKind::Mirror;
            d.iconClass = raid01 ? Raid01Icon(s) : Raid1Icon(s);
            // A mirror inside another array has a parent and is not appended, even while it is
            // being copied.
            if (IsBeingCopied(s.state) && s.parent == DEVICE_ID_NONE) duplications.Append(entry.id);
            break;
        }
        case DeviceKind_Tape:
            d.name = model();
            d.listKind = ListKind::Tape;
            d.iconClass = s.state != DeviceState_Normal ? IconClass::DiskDisabled : IconClass::Tape;
            break;
        case DeviceKind_CdRom:
            d.name = model();
            d.listKind = ListKind::CdRom;
            d.iconClass = s.state != DeviceState_Normal ? IconClass::DiskDisabled : IconClass::CdRom;
            break;
        case DeviceKind_Jbod:
            d.name = arrayName() + " (JBOD)";
            d.listKind = ListKind::Jbod;
            d.iconClass = ArrayIcon(s, IconClass::Jbod, IconClass::JbodLocked, IconClass::JbodDisabled);
            break;
        default:
            // An unknown kind gets the same list kind as a failed read, but here the name and icon
            // are set and `statusCopy` has been filled.
            d.name = "Unknown";
            d.listKind = ListKind::None;
            d.iconClass = IconClass::None;
            break;
    }
}

}  // namespace arvenza
