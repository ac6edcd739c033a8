// Names of new arrays: whether a name is taken at the top level, and the
// default name of each kind.
#pragma once

#include <cstddef>
#include <string>

#include "driver/driver_binding.h"

namespace arvenza {

// The kinds of array the creation dialogs build, by their index into the
// default-name table.
enum class CreateKind : int { Raid0 = 0, Raid1 = 1, Raid01 = 2, Jbod = 3 };

// True at the first top-level device whose arrayName equals `name` exactly
// (case counts). Devices whose status cannot be read are skipped.
bool ArrayNameExists(const Driver& driver, const std::string& name);

// The kind's base name ("RAID_0_0", "RAID_1_0", "RAID01_0", "JBOD_0"),
// its last character counted up while the name is taken, with no carry
// (RAID_0_9 is followed by RAID_0_:). Empty for an index outside the table.
std::string DefaultArrayName(const Driver& driver, int kindIndex);

}  // namespace arvenza
