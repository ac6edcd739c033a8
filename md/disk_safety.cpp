/*
 * Decides whether a disk may go into an array by running a chain of checks and returning the text
 * of the first one that refuses. The facts already in the disk's record are tested first, then the
 * mount table and sysfs, then an exclusive open of the device, and last a libblkid probe of its
 * contents. The exclusive open is read-only, and its descriptor is closed before the probe opens
 * the device again.
 */
#include "disk_safety.h"

#include <blkid/blkid.h>
#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "sysfs_files.h"

namespace arvenza::md {

namespace {

constexpr const char* kRaidMemberType = "linux_raid_member";

// Owns the libblkid handle and frees it on leaving scope. The handle is null when the device could
// not be opened, which has to be tested before Value is called.
struct Probe {
    blkid_probe probe = nullptr;
    explicit Probe(const std::string& path) : probe(blkid_new_probe_from_filename(path.c_str())) {}
    ~Probe() {
        if (probe) blkid_free_probe(probe);
    }
    // The length may count a closing NUL; strnlen leaves that out. The result is a copy and
    // outlives the probe.
    std::string Value(const char* name) const {
        const char* value = nullptr;
        size_t length = 0;
        if (blkid_probe_lookup_value(probe, name, &value, &length) != 0 || !value) return {};
        return std::string(value, strnlen(value, length));
    }
};

// What libblkid finds on the disk: "" for nothing, else its description.
std::string SignatureOn(const std::string& device, const std::string& ownArrayUuid, std::string& error) {
    Probe probe(device);
    if (!probe.probe) {
        error = "cannot open " + device + " to look for signatures: " + std::strerror(errno);
        return {};
    }
    // Partition probing is off in libblkid unless asked for; without it PTTYPE would not be found.
    blkid_probe_enable_partitions(probe.probe, 1);
    blkid_probe_set_partitions_flags(probe.probe, BLKID_PARTS_ENTRY_DETAILS);
    blkid_probe_enable_superblocks(probe.probe, 1);
    blkid_probe_set_superblocks_flags(probe.probe, BLKID_SUBLKS_TYPE | BLKID_SUBLKS_UUID | BLKID_SUBLKS_LABEL);
    const int found = blkid_do_safeprobe(probe.probe);
    if (found < 0) {
        // -2: more than one signature, ambiguous: as much a refusal as one.
        return found == -2 ? "more than one signature" : "";
    }
    if (found == 1) return {};
    // Tested before the type, so a partition table refuses the disk even when ownArrayUuid is
    // given.
    const std::string partitions = probe.Value("PTTYPE");
    if (!partitions.empty()) return "a partition table (" + partitions + ")";
    const std::string type = probe.Value("TYPE");
    if (type.empty()) return {};
    // An empty ownArrayUuid exempts nothing: a RAID member signature that gets this far is then
    // refused.
    if (type == kRaidMemberType && !ownArrayUuid.empty() &&
        NormalizedUuid(probe.Value("UUID")) == NormalizedUuid(ownArrayUuid))
        return {};
    const std::string label = probe.Value("LABEL");
    std::string what = type == kRaidMemberType    ? "a RAID signature (linux_raid_member)"
                       : type == "LVM2_member"     ? "an LVM signature (LVM2_member)"
                       : type == "swap"            ? "a swap signature"
                                                   : "a file system (" + type + ")";
    if (!label.empty()) what += " labelled '" + label + "'";
    return what;
}

bool MountedFrom(const MdPaths& paths, const std::string& blockName) {
    const std::string text = ReadText(paths.Proc("self/mounts")).value_or("");
    std::istringstream in(text);
    std::string source, rest;
    const std::string device = "/dev/" + blockName;
    while (in >> source && std::getline(in, rest)) {
        // The disk itself or one of its partitions (sda1, nvme0n1p1).
        if (source.rfind(device, 0) == 0) return true;
    }
    return false;
}

}  // namespace

std::string NormalizedUuid(const std::string& uuid) {
    std::string digits;
    // For example "3A:4b" and "3a-4B" both become "3a4b". The casts matter because isxdigit and
    // tolower are undefined for negative char values other than EOF.
    for (char c : uuid)
        if (std::isxdigit(static_cast<unsigned char>(c))) digits += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return digits;
}

std::string WhyNotUsable(const MdPaths& paths, const DiskNode& disk, const std::string& ownArrayUuid) {
    const std::string name = disk.disk.blockName;
    const std::string where = name + " (" + disk.disk.model + ")";
    if (disk.disk.cdrom) return where + " is not a hard disk";
    if (disk.disk.sectors > kCapacityCap)
        return where + " is larger than 2 TiB, more than this console's 32-bit sector numbers can carry";
    if (MountedFrom(paths, name)) return where + " is mounted";
    const auto holders = ListFolder(paths.Sys("block/" + name + "/holders"));
    if (!holders.empty()) return where + " is in use by " + holders.front();
    // Partitions are subfolders named after the disk: for sda, "sda1" matches and "queue" does
    // not.
    for (const auto& entry : ListFolder(paths.Sys("block/" + name))) {
        if (entry.rfind(name, 0) == 0 && entry.size() > name.size())
            return where + " holds a partition (" + entry + ")";
    }
    const std::string device = paths.Dev(name);
    // An exclusive open fails while anyone else holds the disk exclusively
    // (a file system, md, device mapper).
    const int fd = ::open(device.c_str(), O_RDONLY | O_EXCL | O_CLOEXEC);
    if (fd < 0) {
        if (errno == EBUSY) return where + " is opened exclusively by another program";
        return "cannot open " + device + ": " + std::strerror(errno);
    }
    ::close(fd);
    std::string error;
    const std::string signature = SignatureOn(device, ownArrayUuid, error);
    // SignatureOn also returns an empty text when it could not open the device, so the error is
    // looked at first.
    if (!error.empty()) return error;
    if (!signature.empty()) return where + " holds " + signature + "; wipe it first if its data is not needed";
    return {};
}

}  // namespace arvenza::md
