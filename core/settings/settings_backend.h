// Where the settings key lives. On Windows this is the registry key itself;
// elsewhere a typed text file stands in for it. Every write is stored at
// once, as a registry write would be, so a failure part-way leaves the
// values written before it in place.
#pragma once

#include <optional>
#include <string>

#include "settings/setting_value.h"

namespace arvenza {

// The key every setting of the console lives under.
inline constexpr const char* kSettingsKeyName = "Software\\Quenlow\\Quenlow RAID Administrator";

class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;

    // Opens the key, creating it when missing. False when it cannot be read
    // at all; `error` then says why (file and line for a damaged file).
    // A damaged key still accepts writes; one that could not be read at all
    // refuses them, so a save never replaces values it could not see.
    virtual bool Open(std::string& error) = 0;

    // The stored value, or nothing when the name is not there.
    virtual std::optional<SettingValue> Read(const std::string& name) const = 0;

    // Stores one value; false when it could not be stored (`error` says why).
    virtual bool Write(const std::string& name, const SettingValue& value, std::string& error) = 0;

    // Where the values are kept, for messages.
    virtual std::string Location() const = 0;
};

}  // namespace arvenza
