/*
 * Recognises a stripe left by an unfinished creation, testing its status record first so that
 * members are enumerated only for a likely match.
 */
#include "driver/creation_leftover.h"

#include <string>

#include "driver/device_enumerator.h"
#include "driver/record_text.h"

namespace arvenza {

bool IsCreationLeftover(const Driver& driver, DeviceId id, const DeviceStatus& status) {
    constexpr int kStripeDisks = 2;
    if (status.type != DeviceKind_Raid0 || status.parent != DEVICE_ID_NONE) return false;
    const std::string name = FieldText(status.arrayName);
    if (!name.empty() && name != kRaid01FirstStripeName && name != kRaid01SecondStripeName) return false;
    int disks = 0;
    for (DeviceEnumerator member(driver, id); member.IsValid(); member.Next()) {
        // One member that is itself an array, such as a mirror, rules the stripe out.
        if (member.Current()->kind != DeviceKind_HardDisk) return false;
        ++disks;
    }
    return disks == kStripeDisks;
}

}  // namespace arvenza
