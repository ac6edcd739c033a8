// Changes of the configuration, each carried out by mdadm run as a program
// with an argument vector; the driver writes no superblock of its own.
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "disk_safety.h"
#include "identify_data.h"
#include "md_adapter.h"
#include "program_runner.h"
#include "sysfs_files.h"

namespace arvenza::md {

namespace {

// Passed by the create methods as mdadm's --level. Create also compares against the mirror level,
// since a RAID 0 array is accepted as a member only there.
constexpr const char* kLevelMirror = "raid1";
constexpr const char* kLevelStripe = "raid0";
constexpr const char* kLevelSpan = "linear";
// Highest number tried by FreeArrayDevice, so the names run from md0 to md127.
constexpr int kMaxArrayNumber = 127;

// Shortens mdadm's output to one line for a refusal. A text without a newline comes back whole,
// trimmed, and an empty one stays empty.
std::string FirstLine(const std::string& text) {
    const std::string trimmed = Trim(text);
    const auto end = trimmed.find('\n');
    return end == std::string::npos ? trimmed : trimmed.substr(0, end);
}

// Chunk sizes the console offers, by block size code.
uint32_t ChunkKiBOf(int32_t code) {
    // Zero stands for a code that is not offered. CreateStripe has to refuse it, because Create
    // reads a chunk of zero as "leave --chunk out" and mdadm would then choose a size itself.
    switch (code) {
        case BLOCK_SIZE_CODE_16K: return 16;
        case BLOCK_SIZE_CODE_32K: return 32;
        case BLOCK_SIZE_CODE_64K: return 64;
        default: return 0;
    }
}

}  // namespace

// Carries out one step and reports its failure through Refuse, so callers only pass the result on.
// The changes to arrays share one order: take the lock, Reload, check the request against the
// snapshot, run mdadm, then Rescan so that the snapshot shows the outcome.
bool MdAdapter::Mdadm(const std::string& operation, const std::vector<std::string>& args) {
    std::vector<std::string> argv{paths_.mdadm};
    argv.insert(argv.end(), args.begin(), args.end());
    const ProgramResult run = RunProgram(argv);
    if (run.Ok()) return true;
    // The tests go from the earliest failure to the latest: a program that never started has no
    // output worth quoting, and one that timed out may have only part of it. Standard output is
    // quoted only when the error output is empty.
    std::string why = !run.started  ? "mdadm could not be started (" + paths_.mdadm + ")"
                      : run.timedOut ? "mdadm did not finish in time"
                                     : "mdadm: " + FirstLine(run.errors.empty() ? run.output : run.errors);
    Refuse(operation, why);
    return false;
}

std::string MdAdapter::FreeArrayDevice() const {
    // Takes the lowest number without an entry in sysfs, so gaps are filled: with md0, md1 and md3
    // present the answer is md2. An empty string means all 128 names are in use.
    for (int n = 0; n <= kMaxArrayNumber; ++n) {
        const std::string name = "md" + std::to_string(n);
        if (!Exists(paths_.Sys("block/" + name))) return name;
    }
    return {};
}

// Finds a disk that may join an array, or refuses and returns null, so callers need no message of
// their own. The caller already holds the mutex and has reloaded. The pointer comes from the
// snapshot, so callers finish with it before they Rescan.
const DiskNode* MdAdapter::Usable(const std::string& operation, DeviceId id, const std::string& ownUuid) {
    const DiskNode* disk = snapshot_->Disk(id);
    if (!disk) {
        Refuse(operation, "the disk is no longer there");
        return nullptr;
    }
    if (disk->parent != DEVICE_ID_NONE) {
        Refuse(operation, disk->disk.blockName + " already belongs to an array");
        return nullptr;
    }
    if (const std::string why = WhyNotUsable(paths_, *disk, ownUuid); !why.empty()) {
        Refuse(operation, why);
        return nullptr;
    }
    return disk;
}

// Common path of the mirror, span and stripe calls. All members are checked before mdadm runs, so
// a refusal up to that point leaves every disk as it was. count includes the spares, and a
// chunkKiB of zero means the level gets no chunk option.
DeviceId MdAdapter::Create(const std::string& operation, const DeviceId* members, int32_t count,
                           const std::string& level, uint32_t chunkKiB, const char* name, int spares) {
    std::lock_guard lock(mutex_);
    Reload();
    if (!members || count < 1) {
        Refuse(operation, "no members were given");
        return DEVICE_ID_NONE;
    }
    // A name of exactly ARRAY_NAME_MAX characters still passes. A null or empty name is allowed
    // too and just leaves --name out.
    if (name && std::strlen(name) > ARRAY_NAME_MAX) {
        Refuse(operation, "the name is longer than " + std::to_string(ARRAY_NAME_MAX) + " characters");
        return DEVICE_ID_NONE;
    }
    std::vector<std::string> devices;
    std::set<DeviceId> seen;
    for (int32_t i = 0; i < count; ++i) {
        // insert reports false in second when the id is already in the set, so a repeated disk is
        // refused before mdadm is given the same device twice.
        if (!seen.insert(members[i]).second) {
            Refuse(operation, "a member was given twice");
            return DEVICE_ID_NONE;
        }
        // Arrays are looked up first. A free stripe is taken by its md device and skips the disk
        // checks below; an id that is no array goes on to Usable.
        if (const ArrayNode* array = snapshot_->Array(members[i])) {
            // The halves of a RAID 0/1: free stripes of the adapter's.
            if (array->parent != DEVICE_ID_NONE || array->type != DeviceKind_Raid0 || level != kLevelMirror) {
                Refuse(operation, array->md.blockName + " cannot be a member here");
                return DEVICE_ID_NONE;
            }
            devices.push_back(paths_.Dev(array->md.blockName));
            continue;
        }
        const DiskNode* disk = Usable(operation, members[i]);
        if (!disk) return DEVICE_ID_NONE;
        devices.push_back(paths_.Dev(disk->disk.blockName));
    }
    const std::string device = FreeArrayDevice();
    if (device.empty()) {
        Refuse(operation, "every md device number is taken");
        return DEVICE_ID_NONE;
    }
    // A mirror of three members has one spare, so two are active; with two members there are no
    // spares and both are active.
    const int active = count - spares;
    std::vector<std::string> args{"--create", paths_.Dev(device), "--run", "--metadata=1.2", "--homehost=<none>",
                                  "--level=" + level, "--raid-devices=" + std::to_string(active)};
    if (name && *name) args.push_back("--name=" + std::string(name));
    if (chunkKiB) args.push_back("--chunk=" + std::to_string(chunkKiB));
    if (spares > 0) args.push_back("--spare-devices=" + std::to_string(spares));
    // The devices go last and in the caller's order, which matters: mdadm fills the active places
    // first, so the third disk given for a mirror becomes its spare.
    args.insert(args.end(), devices.begin(), devices.end());
    if (!Mdadm(operation, args)) return DEVICE_ID_NONE;
    // The snapshot predates the new array, so it is read again before the lookup. The block name
    // is the only handle on the array until then.
    Rescan();
    const ArrayNode* made = snapshot_->ArrayByBlock(device);
    if (!made) {
        Refuse(operation, "mdadm made " + device + " but it is not to be seen");
        return DEVICE_ID_NONE;
    }
    return made->id;
}

DeviceId MdAdapter::CreateMirror(const DeviceId* members, int32_t count, const char* name) {
    // The spare count passed below is count - 2, so this check also keeps it at 0 or 1.
    if (count != 2 && count != 3) {
        Refuse("creating a RAID 1", "a RAID 1 takes two disks and at most one spare");
        return DEVICE_ID_NONE;
    }
    return Create("creating a RAID 1", members, count, kLevelMirror, 0, name, count - 2);
}

DeviceId MdAdapter::CreateSpan(const DeviceId* members, int32_t count, const char* name) {
    return Create("creating a JBOD", members, count, kLevelSpan, 0, name, 0);
}

DeviceId MdAdapter::CreateStripe(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name) {
    const uint32_t chunk = ChunkKiBOf(blockSizeCode);
    if (!chunk) {
        Refuse("creating a RAID 0", "the block size is not one of 16K, 32K and 64K");
        return DEVICE_ID_NONE;
    }
    if (count < 2) {
        Refuse("creating a RAID 0", "a RAID 0 takes at least two disks");
        return DEVICE_ID_NONE;
    }
    return Create("creating a RAID 0", members, count, kLevelStripe, chunk, name, 0);
}

DeviceId MdAdapter::CreateRaid10(const DeviceId*, int32_t, int32_t, const char*) {
    // A stripe over two mirrors would make mirrors inside another array,
    // which the console copies itself with sector reads and writes under a
    // live array: md would have to do that copy, so the driver refuses.
    Refuse("creating a RAID 1/0",
           "a RAID 1/0 (a stripe of mirrors) is not offered on md; create a RAID 0/1 or md's own raid10 with mdadm");
    return DEVICE_ID_NONE;
}

bool MdAdapter::SetArrayName(DeviceId id, const char* name) {
    const std::string operation = "renaming";
    std::lock_guard lock(mutex_);
    Reload();
    const ArrayNode* array = snapshot_->Array(id);
    if (!array || !name) {
        Refuse(operation, "the array is no longer there");
        return false;
    }
    // An unchanged name succeeds without stopping the array. As this comes first, it also holds
    // for an array inside another one.
    if (array->name == name) return true;
    if (std::strlen(name) > ARRAY_NAME_MAX) {
        Refuse(operation, "the name is longer than " + std::to_string(ARRAY_NAME_MAX) + " characters");
        return false;
    }
    if (array->parent != DEVICE_ID_NONE) {
        Refuse(operation, array->md.blockName + " is a member of another array");
        return false;
    }
    // md keeps the name in the superblocks, which mdadm rewrites while
    // assembling: the array stops (refused while it is in use) and comes
    // back under the same device with its new name.
    std::vector<std::string> members;
    // Faulty members are left out of both assemblies below, so a rename does not bring back a disk
    // that md has failed.
    for (const MdMember& m : array->md.members)
        if (!m.Faulty()) members.push_back(paths_.Dev(m.blockName));
    const std::string device = paths_.Dev(array->md.blockName);
    // If the stop is refused, the array is still running as before and the snapshot still fits, so
    // no Rescan is needed.
    if (!Mdadm(operation, {"--stop", device})) return false;
    std::vector<std::string> assemble{"--assemble", device, "--run", "--homehost=<none>", "--update=name",
                                      "--name=" + std::string(name)};
    assemble.insert(assemble.end(), members.begin(), members.end());
    const bool renamed = Mdadm(operation, assemble);
    // This second assembly leaves out --update, so the superblocks' name is used as it stands. The
    // method still returns false when it succeeds, because the rename itself failed.
    if (!renamed) {
        // Back as it was, under its old name.
        std::vector<std::string> again{"--assemble", device, "--run"};
        again.insert(again.end(), members.begin(), members.end());
        Mdadm(operation, again);
    }
    Rescan();
    return renamed;
}

bool MdAdapter::RemoveArray(DeviceId id, uint16_t kind, int32_t /*mode*/) {
    const std::string operation = "deleting";
    std::lock_guard lock(mutex_);
    Reload();
    const ArrayNode* array = snapshot_->Array(id);
    if (!array || array->type != kind) {
        Refuse(operation, "the array is no longer there or is of another kind");
        return false;
    }
    if (array->parent != DEVICE_ID_NONE) {
        Refuse(operation, array->md.blockName + " is a member of another array");
        return false;
    }
    // The array first (refused by md while it is in use), then what it was
    // made of: superblocks wiped so no later assembly brings it back.
    const ArrayNode top = *array;
    if (!Mdadm(operation, {"--stop", paths_.Dev(top.md.blockName)})) return false;
    bool ok = true;
    // For a mirror of md0 (sda, sdb) and md1 (sdc, sdd), the steps after the mirror's stop are:
    // wipe md0, stop md0, wipe sda and sdb, then the same for md1.
    for (const MdMember& m : top.md.members) {
        // The snapshot was taken before the stop and is not renewed inside the loop, so the inner
        // stripes can still be found by name.
        if (const ArrayNode* inner = snapshot_->ArrayByBlock(m.blockName)) {
            const ArrayNode stripe = *inner;
            // The outer array's superblock lies on the stripe's own device, so it is wiped while
            // the stripe still runs. The stripe must then stop before its disks are wiped, as they
            // are in use until then. Mdadm stands left of && so that each step runs even after a
            // failure, while ok stays false once one has failed.
            ok = Mdadm(operation, {"--zero-superblock", paths_.Dev(stripe.md.blockName)}) && ok;
            ok = Mdadm(operation, {"--stop", paths_.Dev(stripe.md.blockName)}) && ok;
            for (const MdMember& d : stripe.md.members)
                ok = Mdadm(operation, {"--zero-superblock", paths_.Dev(d.blockName)}) && ok;
        } else {
            ok = Mdadm(operation, {"--zero-superblock", paths_.Dev(m.blockName)}) && ok;
        }
    }
    Rescan();
    return ok;
}

bool MdAdapter::AddSpareDisk(DeviceId mirror, DeviceId disk) {
    const std::string operation = "adding a spare";
    std::lock_guard lock(mutex_);
    Reload();
    const ArrayNode* array = snapshot_->Array(mirror);
    // Only a plain mirror that stands by itself is accepted; a mirror of stripes or a member of
    // another array is refused.
    if (!array || !array->IsMirror() || array->layout != ArrayLayout_PlainMirror || array->parent != DEVICE_ID_NONE) {
        Refuse(operation, "a spare is added to a RAID 1 of two disks");
        return false;
    }
    const std::string device = paths_.Dev(array->md.blockName);
    const DiskNode* spare = Usable(operation, disk, DetailOf(array->md.blockName).uuid);
    if (!spare) return false;
    // md decides what the disk becomes: a spare while the mirror is complete, or the target of a
    // rebuild if a member is missing.
    const bool ok = Mdadm(operation, {device, "--add", paths_.Dev(spare->disk.blockName)});
    Rescan();
    return ok;
}

bool MdAdapter::RemoveSpareDisk(DeviceId disk) {
    const std::string operation = "removing a spare";
    std::lock_guard lock(mutex_);
    Reload();
    const DiskNode* node = snapshot_->Disk(disk);
    // The array is reached through the disk's parent, so the caller names only the disk. The spare
    // flag checked next keeps active members from being pulled out.
    const ArrayNode* array = node ? snapshot_->Array(node->parent) : nullptr;
    if (!node || !array || !node->spare) {
        Refuse(operation, "the disk is not a spare");
        return false;
    }
    const std::string name = paths_.Dev(node->disk.blockName);
    bool ok = Mdadm(operation, {paths_.Dev(array->md.blockName), "--remove", name});
    // The superblock is wiped only after md has let go of the disk. If the removal fails, the disk
    // is still a member and keeps its superblock.
    if (ok) ok = Mdadm(operation, {"--zero-superblock", name});
    Rescan();
    return ok;
}

bool MdAdapter::AddMirrorDisk(DeviceId mirror, DeviceId disk) {
    const std::string operation = "adding a disk";
    std::lock_guard lock(mutex_);
    Reload();
    const ArrayNode* array = snapshot_->Array(mirror);
    if (!array || !array->IsMirror()) {
        Refuse(operation, "a disk is added to a RAID 1");
        return false;
    }
    // The counterpart of AddSpareDisk: here the mirror must lack a member, so that the added disk
    // is rebuilt onto instead of standing by.
    if (array->state != DeviceState_Critical) {
        Refuse(operation, array->md.blockName + " is not missing a member");
        return false;
    }
    const DiskNode* added = Usable(operation, disk, DetailOf(array->md.blockName).uuid);
    if (!added) return false;
    // md starts copying onto the disk at once; the rebuild the console
    // starts next takes that copy over.
    const bool ok = Mdadm(operation, {paths_.Dev(array->md.blockName), "--add", paths_.Dev(added->disk.blockName)});
    Rescan();
    return ok;
}

bool MdAdapter::SetTransferMode(DeviceId disk, int32_t classCode, int32_t mode) {
    const std::string operation = "setting a transfer mode";
    std::lock_guard lock(mutex_);
    // Only the disk's place on its controller is needed, not the state of the arrays, so an
    // existing snapshot will do.
    if (!snapshot_) Reload();
    const DiskNode* node = snapshot_->Disk(disk);
    const std::string modeName = ForceModeName(classCode, mode);
    if (!node || modeName.empty()) {
        Refuse(operation, node ? "the mode is out of range" : "the disk is no longer there");
        return false;
    }
    const AtaController& controller = snapshot_->controllers()[static_cast<size_t>(node->controller)];
    const int port = controller.ports[static_cast<size_t>(node->channel)].ataNumber;
    // libata's own setting for the next boot: one entry per device, kept
    // in the store, written whole as the kernel command line's
    // libata.force for the boot loader.
    const std::string key = std::to_string(port) + "." + (node->disk.device < 10 ? "0" : "") +
                            std::to_string(node->disk.device);
    std::map<std::string, std::string> settings;
    // The stored list is taken apart so that other devices keep their entries. From
    // "1.00:x,3.00:y", setting 3.00 to z gives "1.00:x,3.00:z". Items without a colon are dropped,
    // and a device has one entry at most.
    std::istringstream in(store_.GetValue("libata-force"));
    std::string item;
    while (std::getline(in, item, ',')) {
        const auto colon = item.find(':');
        if (colon != std::string::npos) settings[item.substr(0, colon)] = item.substr(colon + 1);
    }
    settings[key] = modeName;
    std::string force;
    for (const auto& [id, value] : settings) force += (force.empty() ? "" : ",") + id + ":" + value;
    std::string error;
    // The store comes first because later calls build the list from it; if it cannot be written,
    // the boot file is left alone.
    if (!store_.PutValue("libata-force", force, error)) {
        Refuse(operation, error);
        return false;
    }
    // The new option is appended to the variable's earlier value, so kernel options set elsewhere
    // stay in force.
    const std::string text = "# Written by the Arvenza md driver: transfer modes for the next boot.\n"
                             "GRUB_CMDLINE_LINUX=\"$GRUB_CMDLINE_LINUX libata.force=" + force + "\"\n";
    std::filesystem::create_directories(std::filesystem::path(paths_.bootSetting).parent_path());
    std::ofstream out(paths_.bootSetting, std::ios::trunc);
    out << text;
    // Flushing brings out write errors that buffering would hide until the stream closes. A file
    // that could not be opened has already left the stream failed, so this one test covers both.
    if (!out.flush()) {
        Refuse(operation, "cannot write " + paths_.bootSetting);
        return false;
    }
    return true;
}

bool MdAdapter::ReadSectors(int32_t controller, int32_t channel, int32_t device, uint32_t first, uint32_t count,
                            void* buffer) {
    std::lock_guard lock(mutex_);
    if (!snapshot_) Reload();
    const DiskNode* disk = snapshot_->DiskAt(controller, channel, device);
    std::string error;
    // The tests run left to right, so the store is reached only with a disk and a buffer. When
    // either is missing, error stays empty and the call returns false without a refusal.
    if (!disk || !buffer || !store_.Read(*disk, first, count, buffer, error)) {
        if (!error.empty()) Refuse("reading sectors", error);
        return false;
    }
    return true;
}

bool MdAdapter::WriteSectors(int32_t controller, int32_t channel, int32_t device, uint32_t first, uint32_t count,
                             const void* buffer) {
    std::lock_guard lock(mutex_);
    if (!snapshot_) Reload();
    const DiskNode* disk = snapshot_->DiskAt(controller, channel, device);
    std::string error;
    // Follows the same order as ReadSectors: a missing disk or buffer gives a plain false, and a
    // failure with a text from the store is also reported through Refuse.
    if (!disk || !buffer || !store_.Write(*disk, first, count, buffer, error)) {
        if (!error.empty()) Refuse("writing sectors", error);
        return false;
    }
    return true;
}

}  // namespace arvenza::md
