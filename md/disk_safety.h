// Whether a disk may be given to md: nothing on it that a user could lose
// (a partition table, a file system, another RAID or LVM signature, found
// with libblkid), not mounted, not held by another device, not opened
// exclusively elsewhere, and small enough for the records' 32-bit sectors.
#pragma once

#include <string>

#include "md_paths.h"
#include "md_snapshot.h"

namespace arvenza::md {

// Empty when the disk may be used; else why not, naming what was found.
// `ownArrayUuid` (hex digits, any separators): a RAID signature of that
// array is no refusal (the same member coming back).
std::string WhyNotUsable(const MdPaths& paths, const DiskNode& disk, const std::string& ownArrayUuid = {});

// Hex digits only, lower case: md's "a:b:c:d" and blkid's "a-b-c" compare equal.
std::string NormalizedUuid(const std::string& uuid);

}  // namespace arvenza::md
