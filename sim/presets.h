// The ready-made adapters `arvenza-sim init` creates: their controllers,
// disks and arrays, and sample data on the arrays that hold data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace arvenza::sim {

inline constexpr uint64_t kDefaultDiskBytes = 64ull << 20;
inline constexpr uint64_t kMinDiskBytes = 1ull << 20;
inline constexpr uint64_t kMaxDiskBytes = 0xFFFFF000ull * 512;  // capacity is a 32-bit sector count

const std::vector<std::string>& PresetNames();
std::string PresetDescription(const std::string& name);

// "64M", "1G", "512K", "1048576": bytes, or 0 when the text is no size.
uint64_t ParseDiskSize(const std::string& text);

// True for a size the presets can use; else `why` says what is allowed.
bool CheckDiskSize(uint64_t diskBytes, std::string& why);

// Creates `folder` (it must not hold an adapter yet) with the preset.
bool InitAdapter(const std::string& folder, const std::string& preset, uint64_t diskBytes, std::string& error);

}  // namespace arvenza::sim
