// What must be there before a creation dialog opens: the counts the
// console's command availability is built from and the refusals the create
// commands show instead of their dialog. The command line checks the same.
#pragma once

#include <cstdint>
#include <optional>

#include "arrays/create_names.h"
#include "driver/driver_binding.h"

namespace arvenza {

struct CreationCandidates {
    int32_t freeDisks = 0;      // top-level hard disks, not spare, Normal
    int32_t bootableDisks = 0;  // top-level hard disks with the Bootable flag, any state
    int32_t raid10Mirrors = 0;  // top-level RAID 1 (any layout), Normal or NeedsRebuild
};

// One walk of the top level; a status that cannot be read ends it.
CreationCandidates CountCreationCandidates(const Driver& driver);

// The smallest number of free disks that enables each create command.
inline constexpr int32_t kMinFreeDisksToCreate = 2;
inline constexpr int32_t kRaid01FreeDisks = 4;
inline constexpr int32_t kRaid10Mirrors = 2;

// "You must have at least two non-bootable disks to create a RAID 0
// (Striping) Array." and its kin; nothing when the dialog may open.
std::optional<const char*> CreatePreconditionText(CreateKind kind, int32_t freeDisks, int32_t bootableDisks);

// The refusal of the RAID 1/0 command when fewer than two mirrors qualify.
inline constexpr const char* kRaid10NotEnoughText = "not enough disks";

}  // namespace arvenza
