/*
 * Reads the ATA disks and the md arrays on them into two maps keyed by handle, and answers the
 * later lookups from those maps alone. Read has to fill the disks before AddArrays runs, because
 * array members are found by block name among the disks already there. AddArrays picks the arrays
 * to show, links members and parents, marks mirrors of stripes, and lets Settle derive each
 * array's state. The query methods tell a disk from an array by trying the disk map first, then
 * the array map.
 */
#include "md_snapshot.h"

#include <algorithm>
#include <cstring>
#include <set>

namespace arvenza::md {

namespace {

constexpr const char* kLevelMirror = "raid1";
constexpr const char* kLevelStripe = "raid0";
constexpr const char* kLevelSpan = "linear";

// Saturates, since a plain cast would drop the high bits: 0x100000001 sectors would read as 1.
uint32_t Capped(uint64_t sectors) { return sectors > kCapacityCap ? kCapacityCap : static_cast<uint32_t>(sectors); }

// At most size - 1 bytes are copied over a zeroed field, so longer text is cut and a NUL always
// follows. The size must be at least 1, or size - 1 wraps.
void CopyText(char* field, size_t size, const std::string& text) {
    std::memset(field, 0, size);
    std::memcpy(field, text.data(), std::min(text.size(), size - 1));
}

// md levels the console knows by name only; they are shown, never changed.
uint16_t KindOfLevel(const std::string& level) {
    // A level not listed here still gets a kind, DeviceKind_Complex, so its array is shown and not
    // dropped.
    if (level == kLevelMirror) return DeviceKind_Raid1;
    if (level == kLevelStripe) return DeviceKind_Raid0;
    if (level == kLevelSpan) return DeviceKind_Jbod;
    if (level == "raid4") return DeviceKind_Raid4;
    if (level == "raid5") return DeviceKind_Raid5;
    if (level == "raid6") return DeviceKind_Raid6;
    return DeviceKind_Complex;
}

// A copy counts as running only when its upper limit is "max"; with a number there, md stops at
// that position, so the copy is treated as held.
bool SyncRunsFreely(const MdArray& md) {
    return (md.syncAction == "recover" || md.syncAction == "resync") && md.syncMax == "max";
}

}  // namespace

DeviceId DiskIdAt(int controller, int channel, int device) {
    // The place is packed into the low bits: controller 1, channel 2, device 1 gives 0x00010000 +
    // 0x100 + 0x20 + 1 = 0x00010121. Channel and device must each stay below 16, or they carry
    // into the field above and two places share a handle.
    return kDiskIdBase + (static_cast<DeviceId>(controller) << 8) + (static_cast<DeviceId>(channel) << 4) +
           static_cast<DeviceId>(device);
}

DeviceId ArrayIdOf(int minor) { return kArrayIdBase + static_cast<DeviceId>(minor); }

std::string DisplayName(const std::string& superblockName, int minor) {
    std::string name = superblockName;
    // Only the part after the first colon is kept: "box:data" gives "data". With minor 3, both
    // "box:3" and "3" give an empty name.
    const auto colon = name.find(':');
    if (colon != std::string::npos) name = name.substr(colon + 1);
    if (name == std::to_string(minor)) return {};
    return name;
}

Snapshot Snapshot::Read(const MdPaths& paths, const NameLookup& names) {
    Snapshot snapshot;
    snapshot.controllers_ = DiscoverAta(paths);
    // Controller indexes then end at 254, which keeps disk handles below kArrayIdBase, so that the
    // two kinds of handle cannot meet.
    if (snapshot.controllers_.size() > kMaxControllers) snapshot.controllers_.resize(kMaxControllers);
    for (size_t c = 0; c < snapshot.controllers_.size(); ++c) {
        const auto& ports = snapshot.controllers_[c].ports;
        for (size_t p = 0; p < ports.size(); ++p) {
            for (const AtaDisk& disk : ports[p].disks) {
                DiskNode node;
                node.id = DiskIdAt(static_cast<int>(c), static_cast<int>(p), disk.device);
                node.controller = static_cast<int>(c);
                // The channel is the port's position in the controller's list, the same number
                // that ControllerInfoOf uses to rebuild the handle.
                node.channel = static_cast<int>(p);
                node.disk = disk;
                snapshot.disks_[node.id] = node;
            }
        }
    }
    snapshot.AddArrays(paths, names);
    return snapshot;
}

void Snapshot::AddArrays(const MdPaths& paths, const NameLookup& names) {
    const auto listed = ReadMdstatNames(paths);
    mdPresent_ = listed.has_value();
    // Without the list the disks stay as they are, all at top level, and the array map stays
    // empty.
    if (!listed) return;
    std::map<std::string, MdArray> read;
    for (const auto& name : *listed) {
        // An array that cannot be read is left out, and so is any array built on it, since its
        // member then matches nothing known.
        if (auto array = ReadArray(paths, name)) read[name] = *array;
    }
    // An array is the adapter's when every member is a whole ATA disk
    // (not an ATAPI drive) or another array of the adapter's; others
    // (partitions, other buses) are left alone and not shown.
    std::set<std::string> ours;
    // One pass may not be enough, because arrays are visited by name. If md0 mirrors md1 and md2,
    // the first pass refuses md0 and accepts the other two, the second accepts md0, and the third
    // adds nothing and ends the loop.
    for (size_t pass = 0; pass <= read.size(); ++pass) {
        bool grew = false;
        for (const auto& [name, array] : read) {
            // The empty check is needed because all_of is true for an empty list, which would
            // accept an array without members.
            if (ours.count(name) || array.members.empty()) continue;
            const bool all = std::all_of(array.members.begin(), array.members.end(), [&](const MdMember& m) {
                const DiskNode* disk = DiskByBlock(m.blockName);
                return (disk && !disk->disk.cdrom) || ours.count(m.blockName) > 0;
            });
            if (all) {
                ours.insert(name);
                grew = true;
            }
        }
        if (!grew) break;
    }
    // All accepted arrays enter the map before any member is linked, so that ArrayByBlock finds an
    // inner array whatever the order.
    for (const auto& name : ours) {
        ArrayNode node;
        node.md = read[name];
        node.id = ArrayIdOf(node.md.minor);
        node.type = KindOfLevel(node.md.level);
        node.layout = node.IsMirror() ? ArrayLayout_PlainMirror : 0;
        // The lookup may be an empty function; the array then has no name.
        node.name = DisplayName(names ? names(name) : std::string(), node.md.minor);
        arrays_[node.id] = node;
    }
    // Members and parents, then the layout of mirrors of stripes.
    for (auto& [id, array] : arrays_) {
        // Spares and failed members are set aside and appended after the loop. Members A, B
        // (failed), C (spare) and D end up as A, D, B, C, so a working disk comes first whenever
        // there is one, and Status takes the array's place from the first entry.
        std::vector<DeviceId> spares, failed;
        for (const MdMember& m : array.md.members) {
            DeviceId memberId = DEVICE_ID_NONE;
            if (const DiskNode* disk = DiskByBlock(m.blockName)) {
                // DiskByBlock gives a const pointer, so the node is looked up again by its handle
                // to change it. The key exists, so operator[] inserts nothing.
                DiskNode& node = disks_[disk->id];
                node.parent = id;
                node.spare = m.IsSpare();
                // Faulty is tested first: a failed member that also has a write error is shown as
                // disabled, not critical.
                node.state = m.Faulty() ? DeviceState_Disabled
                             : m.Has("write_error") || m.Has("want_replacement") ? DeviceState_Critical
                                                                              : DeviceState_Normal;
                memberId = disk->id;
            } else if (const ArrayNode* inner = ArrayByBlock(m.blockName)) {
                // This changes an entry of the map being looped over, which is fine because the
                // key is already there and no entry is added.
                arrays_[inner->id].parent = id;
                memberId = inner->id;
            }
            if (memberId == DEVICE_ID_NONE) continue;
            if (m.IsSpare()) {
                spares.push_back(memberId);
                array.hasSpare = true;
            } else if (m.Faulty()) {
                failed.push_back(memberId);
            } else {
                array.members.push_back(memberId);
            }
        }
        array.members.insert(array.members.end(), failed.begin(), failed.end());
        array.members.insert(array.members.end(), spares.begin(), spares.end());
    }
    for (auto& [id, array] : arrays_) {
        if (!array.IsMirror()) continue;
        // Every member must be a RAID 0 array. A mirror of one stripe and one plain disk keeps the
        // plain layout, because Array gives null for a disk's handle.
        const bool ofStripes = !array.members.empty() &&
                               std::all_of(array.members.begin(), array.members.end(), [&](DeviceId m) {
                                   const ArrayNode* inner = Array(m);
                                   return inner && inner->type == DeviceKind_Raid0;
                               });
        if (!ofStripes) continue;
        array.layout = ArrayLayout_Raid01;
        // The stripes get the mark too, so either level shows that it belongs to a mirror of
        // stripes.
        for (DeviceId m : array.members) arrays_[m].layout = ArrayLayout_Raid01;
    }
    for (auto& [id, array] : arrays_) Settle(array);
}

void Snapshot::Settle(ArrayNode& array) {
    // Works from the array's own md data only, never from the state of other nodes, so arrays can
    // be settled in any order.
    const MdArray& md = array.md;
    if (!md.Active()) {
        array.state = DeviceState_Disabled;
        return;
    }
    int inSync = 0, recovering = 0, faulty = 0;
    // A member is counted once, at the first test it meets; one that meets none, such as an idle
    // spare, adds to no count.
    for (const MdMember& m : md.members) {
        if (m.Faulty()) ++faulty;
        else if (m.InSync()) ++inSync;
        else if (m.Recovering()) ++recovering;
    }
    // These levels are never shown as synchronizing here. A stripe with raidDisks 2 and one member
    // in sync is disabled, while a RAID 5 with raidDisks 3 and two in sync is critical.
    if (!array.IsMirror()) {
        const bool whole = faulty == 0 && md.degraded == 0 && inSync >= md.raidDisks;
        const bool redundant = array.type != DeviceKind_Raid0 && array.type != DeviceKind_Jbod;
        array.state = whole ? DeviceState_Normal
                      : redundant && inSync > 0 ? DeviceState_Critical
                                                : DeviceState_Disabled;
        return;
    }
    // Copying is tested before degradation, since a mirror being rebuilt is usually degraded as
    // well and would otherwise show as critical. With one member in sync and one recovering,
    // "recover" with the limit "max" gives synchronizing; the same mirror with a numeric limit
    // needs a rebuild.
    if (inSync == 0) {
        array.state = DeviceState_Disabled;
    } else if (recovering > 0 || md.syncAction == "resync") {
        // md copying on its own is a copy in progress; one held or frozen
        // waits for a rebuild.
        array.state = SyncRunsFreely(md) ? DeviceState_Synchronizing : DeviceState_NeedsRebuild;
    } else if (md.degraded > 0 || inSync < md.raidDisks) {
        array.state = DeviceState_Critical;
    } else {
        array.state = DeviceState_Normal;
    }
}

std::optional<std::vector<DeviceEntry>> Snapshot::Children(DeviceId parent) const {
    std::vector<DeviceEntry> entries;
    if (parent == DEVICE_ID_TOP_LEVEL) {
        for (const auto& [id, array] : arrays_)
            if (array.parent == DEVICE_ID_NONE) entries.push_back({id, array.type, 0});
        for (const auto& [id, disk] : disks_)
            if (disk.parent == DEVICE_ID_NONE)
                entries.push_back({id, disk.disk.cdrom ? DeviceKind_CdRom : DeviceKind_HardDisk, 0});
        return entries;
    }
    const ArrayNode* array = Array(parent);
    // A disk's handle ends here too, so it gives nullopt, unlike an array without linked members,
    // which gives an empty list.
    if (!array) return std::nullopt;
    for (DeviceId m : array->members) {
        if (const DiskNode* disk = Disk(m)) entries.push_back({m, DeviceKind_HardDisk, disk->spare ? 1 : 0});
        else if (const ArrayNode* inner = Array(m)) entries.push_back({m, inner->type, 0});
    }
    return entries;
}

bool Snapshot::Status(DeviceId id, DeviceStatus* status) const {
    if (!status) return false;
    // Fields not set below read as zero, and an unknown handle leaves the record cleared.
    std::memset(status, 0, sizeof *status);
    if (const DiskNode* disk = Disk(id)) {
        status->controller = static_cast<uint32_t>(disk->controller);
        status->channel = static_cast<uint32_t>(disk->channel);
        status->device = static_cast<uint32_t>(disk->disk.device);
        status->type = disk->disk.cdrom ? DeviceKind_CdRom : DeviceKind_HardDisk;
        std::string model = disk->disk.model;
        status->capacity = Capped(disk->disk.sectors);
        if (disk->disk.sectors > kCapacityCap) {
            status->flags |= kDeviceFlagCapacityCapped;
            // The model is shortened first so that the 8 characters of the mark fit before the
            // NUL; otherwise CopyText could cut off the mark itself.
            const size_t room = MODEL_NAME_SIZE - 1 - std::strlen(kCappedModelMark);
            if (model.size() > room) model.resize(room);
            model += kCappedModelMark;
        }
        CopyText(status->modelName, sizeof status->modelName, model);
        // The whole field: a serial of 20 characters has no NUL.
        std::memcpy(status->serialNumber, disk->disk.serial.data(),
                    std::min(disk->disk.serial.size(), sizeof status->serialNumber));
        // Counted in sectors, not bytes, as is the chunk size given for an array below.
        status->blockSize = disk->disk.logicalBlock / SECTOR_SIZE;
        status->spare = disk->spare ? 1 : 0;
        status->transferClass = disk->disk.transferClass;
        status->transferMode = disk->disk.transferMode;
        // Clamped before the cast, because a negative mode would wrap: -1 would become 255.
        status->maxMwDmaMode = static_cast<uint8_t>(std::max(0, std::min(disk->disk.maxMwDmaMode, MW_DMA_MODE_MAX)));
        status->maxUltraDmaMode =
            static_cast<uint8_t>(std::max(0, std::min(disk->disk.maxUltraDmaMode, ULTRA_DMA_MODE_MAX)));
        status->arrayNumber = 0;
        status->parent = disk->parent;
        status->state = disk->state;
        return true;
    }
    if (const ArrayNode* array = Array(id)) {
        // An array's place is that of its first member disk.
        DeviceId first = array->members.empty() ? DEVICE_ID_NONE : array->members.front();
        // Goes down through first members until a disk is reached: from a mirror to its first
        // stripe, then to that stripe's first disk. The guard bounds the walk by the number of
        // arrays. If no disk is found, the place stays zero.
        for (size_t guard = 0; guard < arrays_.size() && Array(first); ++guard) {
            const ArrayNode* inner = Array(first);
            first = inner->members.empty() ? DEVICE_ID_NONE : inner->members.front();
        }
        if (const DiskNode* disk = Disk(first)) {
            status->controller = static_cast<uint32_t>(disk->controller);
            status->channel = static_cast<uint32_t>(disk->channel);
            status->device = static_cast<uint32_t>(disk->disk.device);
        }
        status->type = array->type;
        status->layout = array->layout;
        status->capacity = Capped(array->md.sectors);
        if (array->md.sectors > kCapacityCap) status->flags |= kDeviceFlagCapacityCapped;
        status->blockSize = static_cast<uint32_t>(array->md.chunkBytes / SECTOR_SIZE);
        status->spare = array->hasSpare ? 1 : 0;
        status->arrayNumber = array->md.minor;
        status->parent = array->parent;
        status->state = array->state;
        CopyText(status->arrayName, sizeof status->arrayName, array->name);
        return true;
    }
    return false;
}

bool Snapshot::ControllerInfoOf(int index, ControllerInfo* info) const {
    if (!info || index < 0 || index >= static_cast<int>(controllers_.size())) return false;
    // Also sets each deviceCount to zero, which the loop below relies on when it appends.
    std::memset(info, 0, sizeof *info);
    const AtaController& controller = controllers_[static_cast<size_t>(index)];
    CopyText(info->name, sizeof info->name,
             (controller.driverName.empty() ? std::string("ATA") : controller.driverName) + " host " +
                 controller.pciAddress);
    CopyText(info->manufacturer, sizeof info->manufacturer,
             controller.vendorId.empty() ? std::string() : "PCI vendor " + controller.vendorId);
    info->interruptLevel = controller.irq;
    info->channelCount = static_cast<int32_t>(controller.ports.size());
    for (size_t p = 0; p < controller.ports.size(); ++p) {
        ChannelInfo& channel = info->channels[p];
        for (const AtaDisk& disk : controller.ports[p].disks)
            channel.devices[channel.deviceCount++] = DiskIdAt(index, static_cast<int>(p), disk.device);
    }
    return true;
}

const DiskNode* Snapshot::Disk(DeviceId id) const {
    const auto it = disks_.find(id);
    return it == disks_.end() ? nullptr : &it->second;
}

const DiskNode* Snapshot::DiskAt(int controller, int channel, int device) const {
    // A negative part would borrow from the field above: channel 1 with device -1 computes to the
    // handle of channel 0, device 15.
    if (controller < 0 || channel < 0 || device < 0) return nullptr;
    return Disk(DiskIdAt(controller, channel, device));
}

const DiskNode* Snapshot::DiskByBlock(const std::string& blockName) const {
    // The pointer returned leads into the map, so it must not outlive this snapshot.
    for (const auto& [id, disk] : disks_)
        if (disk.disk.blockName == blockName) return &disk;
    return nullptr;
}

const ArrayNode* Snapshot::Array(DeviceId id) const {
    const auto it = arrays_.find(id);
    return it == arrays_.end() ? nullptr : &it->second;
}

const ArrayNode* Snapshot::ArrayByBlock(const std::string& blockName) const {
    for (const auto& [id, array] : arrays_)
        if (array.md.blockName == blockName) return &array;
    return nullptr;
}

DeviceId Snapshot::TopOf(DeviceId id) const {
    DeviceId current = id;
    // Climbs one parent at a time: a disk in a stripe in a mirror ends at the mirror. The bound
    // allows one step from the disk plus one for each array. An unknown handle has no parent and
    // comes back unchanged.
    for (size_t guard = 0; guard <= arrays_.size(); ++guard) {
        DeviceId parent = DEVICE_ID_NONE;
        if (const DiskNode* disk = Disk(current)) parent = disk->parent;
        else if (const ArrayNode* array = Array(current)) parent = array->parent;
        if (parent == DEVICE_ID_NONE) return current;
        current = parent;
    }
    return current;
}

}  // namespace arvenza::md
