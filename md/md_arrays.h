// Linux md arrays as the kernel shows them: /proc/mdstat lists them, each
// array's sysfs folder (/sys/block/mdN/md) gives level, members and the
// state of its sync.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "md_paths.h"

namespace arvenza::md {

struct MdMember {
    std::string blockName;  // "sda", "md126"
    std::string state;      // "in_sync", "faulty", "spare", "write_error,want_replacement"
    std::optional<int> slot;  // none: a spare (or a failed member)
    std::optional<uint64_t> recoveryStart;  // sectors done on a member being recovered

    bool Has(const std::string& flag) const;
    bool Faulty() const { return Has("faulty"); }
    bool InSync() const { return Has("in_sync"); }
    // An md spare waiting for a failure: not in sync and without a slot.
    bool IsSpare() const { return !Faulty() && !InSync() && !slot; }
    // A member md is copying onto (it has a slot but is not in sync yet).
    bool Recovering() const { return !Faulty() && !InSync() && slot.has_value(); }
};

struct MdArray {
    std::string blockName;  // "md0"
    int minor = 0;
    std::string level;      // "raid0", "raid1", "linear", ...
    std::string arrayState; // "clean", "active", "inactive", ...
    int raidDisks = 0;
    uint64_t chunkBytes = 0;
    uint64_t sectors = 0;   // usable size, 512-byte sectors
    int degraded = 0;
    std::string syncAction;  // "idle", "recover", "check", "repair", "frozen", ...
    std::optional<uint64_t> syncDone, syncTotal;  // sync_completed "a / b"; none when idle
    std::string syncMax;     // "max" or a number
    uint64_t mismatches = 0;
    std::vector<MdMember> members;  // in slot order, spares and failed ones after

    bool Active() const { return arrayState != "inactive" && arrayState != "clear" && !arrayState.empty(); }
};

// The names /proc/mdstat lists ("md0"), in its order; nothing when the file
// is missing (no md in this kernel).
std::optional<std::vector<std::string>> ReadMdstatNames(const MdPaths& paths);

std::optional<MdArray> ReadArray(const MdPaths& paths, const std::string& blockName);

// How far md's running sync of `blockName` has come, in sectors, from
// /proc/mdstat's "(done/total)" (KiB). Live, unlike sync_completed, which
// md moves only at its checkpoints and where it waits at sync_max.
std::optional<uint64_t> ReadMdstatProgress(const MdPaths& paths, const std::string& blockName);

// "a / b" from sync_completed.
bool ParseSyncCompleted(const std::string& text, uint64_t& done, uint64_t& total);

}  // namespace arvenza::md
