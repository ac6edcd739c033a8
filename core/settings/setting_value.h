// One stored setting: a string or a 32-bit number, as the registry types
// them. The reader treats a value of the other type as missing.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

namespace arvenza {

using SettingValue = std::variant<std::string, uint32_t>;

inline bool IsString(const SettingValue& value) { return std::holds_alternative<std::string>(value); }
inline bool IsNumber(const SettingValue& value) { return std::holds_alternative<uint32_t>(value); }

}  // namespace arvenza
