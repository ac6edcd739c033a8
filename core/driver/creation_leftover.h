// What an interrupted RAID 0/1 creation leaves: the two stripes it builds
// before it mirrors them, standing alone at the top level. The start-up
// check offers them for deletion and the health report counts them as not
// healthy; both ask this one rule. Plain reads of the driver, on the
// thread that uses it.
#pragma once

#include "driver/driver_binding.h"

namespace arvenza {

// The names a RAID 0/1 creation gives its two stripes before it mirrors
// them. No user may give an array either name (the name rule refuses them),
// so a top-level stripe so named is what a creation left.
inline constexpr const char* kRaid01FirstStripeName = "Array 1";
inline constexpr const char* kRaid01SecondStripeName = "Array 2";

// A top-level RAID 0 of two disks, unnamed or with a name the creation gives
// its stripes. A name a front end gives never looks so: every other
// creation names its array.
bool IsCreationLeftover(const Driver& driver, DeviceId id, const DeviceStatus& status);

}  // namespace arvenza
