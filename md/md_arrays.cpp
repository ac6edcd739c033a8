/*
 * Reads md's state from the text files of /proc and sysfs, afresh on each call and with nothing
 * kept in between. ReadMdstatNames yields the block names that ReadArray takes to gather one array
 * and its members, using ParseSyncCompleted for the sync position. ReadMdstatProgress gets a
 * position from mdstat instead. A missing mdstat or md folder gives no result, while a missing
 * value inside the folder falls back to a default.
 */
#include "md_arrays.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "sysfs_files.h"

namespace arvenza::md {

// Compares whole comma-separated parts, so "replacement" is not found in
// "write_error,want_replacement".
bool MdMember::Has(const std::string& flag) const {
    std::istringstream in(state);
    std::string part;
    while (std::getline(in, part, ','))
        if (part == flag) return true;
    return false;
}

std::optional<std::vector<std::string>> ReadMdstatNames(const MdPaths& paths) {
    const auto text = ReadText(paths.Proc("mdstat"));
    if (!text) return std::nullopt;
    std::vector<std::string> names;
    std::istringstream in(*text);
    std::string line;
    while (std::getline(in, line)) {
        // "md0 : active raid1 sdb[1] sda[0]"
        const auto colon = line.find(" : ");
        // Both tests are needed: the "Personalities : " line has the separator too but does not
        // start with "md".
        if (line.rfind("md", 0) != 0 || colon == std::string::npos) continue;
        names.push_back(line.substr(0, colon));
    }
    return names;
}

std::optional<uint64_t> ReadMdstatProgress(const MdPaths& paths, const std::string& blockName) {
    const auto text = ReadText(paths.Proc("mdstat"));
    if (!text) return std::nullopt;
    std::istringstream in(*text);
    std::string line;
    bool inArray = false;
    while (std::getline(in, line)) {
        // "md0 : active raid1 ..." opens an array's lines, a blank line ends them;
        // "      [==>....]  recovery = 12.6% (132096/1046528) finish=..."
        if (line.rfind(blockName + " : ", 0) == 0) {
            inArray = true;
            continue;
        }
        if (!inArray) continue;
        if (line.find_first_not_of(" \t") == std::string::npos || line.rfind("md", 0) == 0) break;
        const auto open = line.find(" (");
        if (line.find(" = ") == std::string::npos || open == std::string::npos) continue;
        unsigned long long done = 0, total = 0;
        // The counts are in KiB and a sector is 512 bytes: "(132096/1046528)" gives 264192
        // sectors.
        if (std::sscanf(line.c_str() + open, " (%llu/%llu)", &done, &total) == 2) return done * 2;
    }
    return std::nullopt;
}

bool ParseSyncCompleted(const std::string& text, uint64_t& done, uint64_t& total) {
    unsigned long long a = 0, b = 0;
    char extra = 0;
    // The text must be exactly two numbers: "none" or trailing characters give false, and done and
    // total then keep their values.
    if (std::sscanf(text.c_str(), "%llu / %llu%c", &a, &b, &extra) != 2) return false;
    done = a;
    total = b;
    return true;
}

std::optional<MdArray> ReadArray(const MdPaths& paths, const std::string& blockName) {
    const std::string block = paths.Sys("block/" + blockName);
    const std::string folder = block + "/md";
    if (!Exists(folder)) return std::nullopt;
    MdArray array;
    array.blockName = blockName;
    if (auto dev = ReadValue(block + "/dev")) {
        // The part after the colon is the minor number: "9:127" gives 127.
        const auto colon = dev->find(':');
        if (colon != std::string::npos) array.minor = static_cast<int>(ParseNumber(dev->substr(colon + 1)).value_or(0));
    }
    array.level = ReadValue(folder + "/level").value_or("");
    array.arrayState = ReadValue(folder + "/array_state").value_or("");
    array.raidDisks = static_cast<int>(ReadNumber(folder + "/raid_disks").value_or(0));
    array.chunkBytes = ReadNumber(folder + "/chunk_size").value_or(0);
    array.sectors = ReadNumber(block + "/size").value_or(0);
    array.degraded = static_cast<int>(ReadNumber(folder + "/degraded").value_or(0));
    array.syncAction = ReadValue(folder + "/sync_action").value_or("");
    uint64_t done = 0, total = 0;
    if (ParseSyncCompleted(ReadValue(folder + "/sync_completed").value_or(""), done, total)) {
        array.syncDone = done;
        array.syncTotal = total;
    }
    array.syncMax = ReadValue(folder + "/sync_max").value_or("");
    array.mismatches = ReadNumber(folder + "/mismatch_cnt").value_or(0);
    for (const auto& name : ListFolder(folder)) {
        if (name.rfind("dev-", 0) != 0) continue;
        MdMember member;
        member.blockName = name.substr(4);
        member.state = ReadValue(folder + "/" + name + "/state").value_or("");
        // A slot that is not a number leaves the member without one, which is what IsSpare and
        // Recovering tell apart.
        if (auto slot = ReadNumber(folder + "/" + name + "/slot")) member.slot = static_cast<int>(*slot);
        member.recoveryStart = ReadNumber(folder + "/" + name + "/recovery_start");
        array.members.push_back(member);
    }
    // Slots 1, none, 0 come out as 0, 1, none. Two members without a slot compare as equal, and
    // the stable sort keeps them in folder order.
    std::stable_sort(array.members.begin(), array.members.end(), [](const MdMember& a, const MdMember& b) {
        if (a.slot && b.slot) return *a.slot < *b.slot;
        return a.slot.has_value() && !b.slot.has_value();
    });
    return array;
}

}  // namespace arvenza::md
