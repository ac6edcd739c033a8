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
