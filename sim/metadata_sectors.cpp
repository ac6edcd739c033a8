/*
 * Builds, reads and updates the configuration sector that the adapter keeps on member disks.
 * ConfigFor derives its contents from the state and WriteMemberConfig lays them out as a whole new
 * sector. The later updates go through RewriteConfig, which reads the sector, changes a few bytes
 * and writes it back, so the fields they don't touch survive. None of these functions takes a lock
 * or checks the magic; the caller must keep other writers away between read and write.
 */
#include "metadata_sectors.h"

#include <algorithm>
#include <cstring>

namespace arvenza::sim {

// Each byte is widened before its shift: a plain uint8_t would become a signed int, which a top
// byte of 0x80 or more shifted by 24 does not fit.
uint32_t LoadLe32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

// Lowest byte first: 0x12345678 is stored as 78 56 34 12, whatever the host's byte order.
void StoreLe32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

void StoreLe16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

// Describes the array directly above the disk, plus the top-level array. For a disk in a RAID 0/1
// the kind, layout and capacity are those of its stripe, while the top uid and name are the
// mirror's.
MemberConfig ConfigFor(const AdapterState& state, Uid disk) {
    MemberConfig config;
    const Uid parent = state.ParentOf(disk);
    const SimArray* array = state.FindArray(parent);
    if (!array) return config;
    config.arrayUid = array->uid;
    config.role = array->spare == disk ? ConfigRole::Spare : ConfigRole::Member;
    config.memberCount = static_cast<uint16_t>(array->members.size());
    config.arrayKind = static_cast<uint16_t>(KindOf(*array));
    config.layout = array->layout;
    config.capacity = array->capacity;
    config.blockSize = array->kind == ArrayKind::Stripe ? 1u << array->blockSizeCode : 0;
    // Climbs until an array has no parent; an array that stands alone is its own top. Each parent
    // uid must name an array in `state`, as the result is used untested.
    const SimArray* top = array;
    while (top->parent != kNoUid) top = state.FindArray(top->parent);
    config.topArrayUid = top->uid;
    config.topArrayName = top->name;
    return config;
}

bool WriteMemberConfig(DiskImage& image, const MemberConfig& config) {
    // Starting from zeros also erases any earlier copy record and pending flag, so this is for a
    // new membership and not for an update.
    uint8_t sector[SECTOR_SIZE] = {};
    std::memcpy(sector + kConfigMagicOffset, kConfigMagic, sizeof kConfigMagic);
    StoreLe32(sector + kConfigArrayUidOffset, config.arrayUid);
    StoreLe16(sector + kConfigMemberCountOffset, config.memberCount);
    StoreLe16(sector + kConfigArrayKindOffset, config.arrayKind);
    StoreLe16(sector + kConfigLayoutOffset, config.layout);
    StoreLe32(sector + kConfigCapacityOffset, config.capacity);
    StoreLe32(sector + kConfigBlockSizeOffset, config.blockSize);
    sector[kConfigRoleOffset] = static_cast<uint8_t>(config.role);
    StoreLe32(sector + kConfigTopArrayUidOffset, config.topArrayUid);
    StoreLe32(sector + CONFIG_COUNTER_OFFSET, 1);
    StoreLe32(sector + CONFIG_REBUILD_POSITION_OFFSET, 0);
    // Copies at most one byte less than the area holds, so a longer name is cut and a zero still
    // ends it.
    std::memcpy(sector + CONFIG_NAME_AREA_OFFSET, config.topArrayName.data(),
                std::min<size_t>(config.topArrayName.size(), CONFIG_NAME_AREA_SIZE - 1));
    return image.Write(CONFIG_SECTOR, 1, sector);
}

bool ClearMemberConfig(DiskImage& image) { return image.Zero(CONFIG_SECTOR, 1); }

bool ReadRebuildPosition(DiskImage& image, uint32_t& position) {
    uint8_t sector[SECTOR_SIZE];
    if (!image.Read(CONFIG_SECTOR, 1, sector)) return false;
    position = LoadLe32(sector + CONFIG_REBUILD_POSITION_OFFSET);
    return true;
}

namespace {

// `change` edits the sector buffer in place. When the read fails nothing is written, so a sector
// is never rebuilt from unknown bytes.
template <typename Change>
bool RewriteConfig(DiskImage& image, Change change) {
    uint8_t sector[SECTOR_SIZE];
    if (!image.Read(CONFIG_SECTOR, 1, sector)) return false;
    change(sector);
    return image.Write(CONFIG_SECTOR, 1, sector);
}

}  // namespace

// Stores the position alone, leaving the identities and write counts of the copy record as they
// were when the copy began.
bool WriteRebuildPosition(DiskImage& image, uint32_t position) {
    return RewriteConfig(image, [position](uint8_t* s) { StoreLe32(s + CONFIG_REBUILD_POSITION_OFFSET, position); });
}

// `record` is filled only after a good read; on failure it keeps the caller's values. Any nonzero
// pending byte counts as pending.
bool ReadCopyRecord(DiskImage& image, CopyRecord& record) {
    uint8_t sector[SECTOR_SIZE];
    if (!image.Read(CONFIG_SECTOR, 1, sector)) return false;
    record.source = LoadLe32(sector + kConfigCopySourceOffset);
    record.target = LoadLe32(sector + kConfigCopyTargetOffset);
    record.sourceWrites = LoadLe32(sector + kConfigCopySourceWritesOffset);
    record.targetWrites = LoadLe32(sector + kConfigCopyTargetWritesOffset);
    record.position = LoadLe32(sector + CONFIG_REBUILD_POSITION_OFFSET);
    record.pending = sector[kConfigCopyPendingOffset] != 0;
    return true;
}

// All fields go out in one sector write, so the position is stored together with the identities
// and counts it belongs to.
bool WriteCopyRecord(DiskImage& image, const CopyRecord& record) {
    return RewriteConfig(image, [&record](uint8_t* s) {
        StoreLe32(s + kConfigCopySourceOffset, record.source);
        StoreLe32(s + kConfigCopyTargetOffset, record.target);
        StoreLe32(s + kConfigCopySourceWritesOffset, record.sourceWrites);
        StoreLe32(s + kConfigCopyTargetWritesOffset, record.targetWrites);
        StoreLe32(s + CONFIG_REBUILD_POSITION_OFFSET, record.position);
        s[kConfigCopyPendingOffset] = record.pending ? 1 : 0;
    });
}

bool WriteCopyPending(DiskImage& image, bool pending) {
    return RewriteConfig(image, [pending](uint8_t* s) { s[kConfigCopyPendingOffset] = pending ? 1 : 0; });
}

bool WriteConfigRole(DiskImage& image, ConfigRole role) {
    return RewriteConfig(image, [role](uint8_t* s) { s[kConfigRoleOffset] = static_cast<uint8_t>(role); });
}

bool WriteConfigName(DiskImage& image, const std::string& topArrayName) {
    return RewriteConfig(image, [&topArrayName](uint8_t* s) {
        // Cleared first, or a shorter new name would leave the tail of the old one behind it.
        std::memset(s + CONFIG_NAME_AREA_OFFSET, 0, CONFIG_NAME_AREA_SIZE);
        std::memcpy(s + CONFIG_NAME_AREA_OFFSET, topArrayName.data(),
                    std::min<size_t>(topArrayName.size(), CONFIG_NAME_AREA_SIZE - 1));
    });
}

}  // namespace arvenza::sim
