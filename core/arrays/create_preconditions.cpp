/*
 * Walks the top level once to count the devices each kind of creation can use, then turns two of
 * those counts into a refusal text or nothing. The second step never asks the driver, so its
 * answer is only as fresh as the counts passed in.
 */
#include "arrays/create_preconditions.h"

#include "driver/device_enumerator.h"

namespace arvenza {

CreationCandidates CountCreationCandidates(const Driver& driver) {
    CreationCandidates counts;
    for (DeviceEnumerator e(driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) {
        const DeviceEntry entry = *e.Current();
        DeviceStatus status{};
        // Devices counted before the failed read stay in the result, so the counts may come out
        // low.
        if (!driver->DiskArray_GetStatus(entry.id, &status)) break;
        if (entry.kind == DeviceKind_HardDisk) {
            if (status.spare == 0 && status.state == DeviceState_Normal) ++counts.freeDisks;
            if (status.flags & DeviceFlag_Bootable) ++counts.bootableDisks;
        } else if (entry.kind == DeviceKind_Raid1 &&
                   (status.state == DeviceState_Normal || status.state == DeviceState_NeedsRebuild)) {
            ++counts.raid10Mirrors;
        }
    }
    return counts;
}

std::optional<const char*> CreatePreconditionText(CreateKind kind, int32_t freeDisks, int32_t bootableDisks) {
    // Can fall below zero, since bootable disks are counted in any state, spares included; the <=
    // tests refuse that too. With 2 free and 1 bootable this is 1: RAID 1 passes, RAID 0 and JBOD
    // are refused.
    const int32_t nonBootable = freeDisks - bootableDisks;
    switch (kind) {
        case CreateKind::Raid0:
            if (nonBootable <= 1)
                return "You must have at least two non-bootable disks to create a RAID 0 (Striping) Array.";
            break;
        case CreateKind::Raid1:
            if (nonBootable <= 0)
                return "You must have at least one non-bootable disks to create a RAID 1 (Mirroring) Array.";
            break;
        case CreateKind::Raid01:
            if (bootableDisks > 0)
                return "You must have at least four non-bootable disks to create a RAID 0/1 (Mirrored Striping) "
                       "Array.";
            break;
        case CreateKind::Jbod:
            if (nonBootable <= 1)
                return "You must have at least two non-bootable disks to create a JBOD (Volume) Array.";
            break;
    }
    return std::nullopt;
}

}  // namespace arvenza
