// The adapter's own metadata on member disks, sectors 1 to 9 (1 to 8 are
// reserved and left empty). Sector 9 is the configuration sector whose
// console-visible fields (driver_api.h CONFIG_*) sit at their offsets, with
// the adapter's own fields in bytes the console passes through unchanged.
// It describes the array, not the disk: both halves of a mirror carry the
// same sector, so a finished copy leaves two identical images.
#pragma once

#include <cstdint>
#include <string>

#include "disk_image.h"
#include "sim_model.h"

namespace arvenza::sim {

inline constexpr char kConfigMagic[8] = {'A', 'R', 'V', 'Z', 'C', 'F', 'G', '1'};

// Adapter-owned bytes of the configuration sector (all little-endian).
inline constexpr size_t kConfigMagicOffset = 0;         // 8 bytes
inline constexpr size_t kConfigArrayUidOffset = 8;      // 4: the array the disk is in
inline constexpr size_t kConfigMemberCountOffset = 14;  // 2
inline constexpr size_t kConfigArrayKindOffset = 16;    // 2: DeviceKind
inline constexpr size_t kConfigLayoutOffset = 18;       // 2
inline constexpr size_t kConfigCapacityOffset = 20;     // 4: the array's sectors
inline constexpr size_t kConfigBlockSizeOffset = 24;    // 4: stripe block, sectors
inline constexpr size_t kConfigRoleOffset = 28;         // 1: ConfigRole
inline constexpr size_t kConfigTopArrayUidOffset = 32;  // 4: the top-level array
inline constexpr size_t kConfigCopyPendingOffset = 472; // 1: a copy onto this mirror is unfinished
// The copy record (CopyRecord), written when a copy begins; zero in a
// sector written before it was kept, which reads as no record.
inline constexpr size_t kConfigCopySourceOffset = 48;        // 4: identity of the source half
inline constexpr size_t kConfigCopyTargetOffset = 52;        // 4: identity of the target half
inline constexpr size_t kConfigCopySourceWritesOffset = 56;  // 4: the source's data writes then
inline constexpr size_t kConfigCopyTargetWritesOffset = 60;  // 4: the target's data writes then

enum class ConfigRole : uint8_t { None = 0, Member = 1, Spare = 2 };

struct MemberConfig {
    Uid arrayUid = kNoUid;
    Uid topArrayUid = kNoUid;
    uint16_t memberCount = 0;
    uint16_t arrayKind = 0;
    uint16_t layout = 0;
    uint32_t capacity = 0;
    uint32_t blockSize = 0;
    ConfigRole role = ConfigRole::None;
    std::string topArrayName;  // in the name area
};

// What sector 9 of `disk` should hold in `state` (role None: in no array).
MemberConfig ConfigFor(const AdapterState& state, Uid disk);

// Writes a fresh configuration sector: rebuild position 0, counter 1.
bool WriteMemberConfig(DiskImage& image, const MemberConfig& config);
bool ClearMemberConfig(DiskImage& image);

// Whether a copy that ended unfinished may go on from its recorded
// position. When a copy begins, every disk of the mirror gets the same
// record: which halves it copies between (a disk's uid, or a hash of a
// stripe's disks' uids) and the data-write counts of both halves
// (SimDevice::dataWrites, summed over a stripe's disks), with the position
// set back to 0 until the copy stores one. The copy's own writes leave the
// counts alone; any other write to a half's data through the adapter (a
// physical write, `arvenza-sim corrupt`) moves them. A later copy goes on
// from the recorded position only when the mirror's halves now are the
// same disks with the same counts: the same disk, nothing else wrote to it.
// (A write to an image file behind the adapter's back is not seen, as a
// disk written in another machine is not.) Positions are stored only once
// the copied data is on stable storage, so a crash or a reboot cannot leave
// a position ahead of the data.
struct CopyRecord {
    uint32_t source = 0;
    uint32_t target = 0;
    uint32_t sourceWrites = 0;
    uint32_t targetWrites = 0;
    uint32_t position = 0;
    bool pending = false;
    bool operator==(const CopyRecord&) const = default;
};
bool ReadCopyRecord(DiskImage& image, CopyRecord& record);
// Writes every field of `record`, the position and pending flag included.
bool WriteCopyRecord(DiskImage& image, const CopyRecord& record);

bool ReadRebuildPosition(DiskImage& image, uint32_t& position);
bool WriteRebuildPosition(DiskImage& image, uint32_t position);
bool WriteCopyPending(DiskImage& image, bool pending);
bool WriteConfigRole(DiskImage& image, ConfigRole role);
// Only the name area: a rename keeps every other field of the sector.
bool WriteConfigName(DiskImage& image, const std::string& topArrayName);

uint32_t LoadLe32(const uint8_t* p);
void StoreLe32(uint8_t* p, uint32_t value);
void StoreLe16(uint8_t* p, uint16_t value);

}  // namespace arvenza::sim
