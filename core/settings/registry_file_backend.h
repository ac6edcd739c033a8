// The settings key kept as a text file in the registry export syntax:
//
//   REGEDIT4
//
//   [HKEY_LOCAL_MACHINE\Software\Quenlow\Quenlow RAID Administrator]
//   "LogFile"="/var/lib/arvenza/RAID.LOG"
//   "FileSize"=dword:00000400
//
// Strings are quoted with \\ and \" escapes; numbers are dword: and up to
// eight hex digits. Blank lines and lines starting with ';' are ignored.
// Names compare without regard to case, as registry value names do.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "settings/settings_backend.h"

namespace arvenza {

using SettingEntries = std::vector<std::pair<std::string, SettingValue>>;

// Parses the file text. On failure returns false with the 1-based line
// number and what was wrong; `entries` is then left empty.
bool ParseRegistryText(const std::string& text, SettingEntries& entries, int& errorLine, std::string& errorText);

// The file text for `entries`, in their order.
std::string SerializeRegistryText(const SettingEntries& entries);

class RegistryFileBackend : public SettingsBackend {
public:
    explicit RegistryFileBackend(std::string path);

    bool Open(std::string& error) override;
    std::optional<SettingValue> Read(const std::string& name) const override;
    bool Write(const std::string& name, const SettingValue& value, std::string& error) override;
    std::string Location() const override { return path_; }

    // Where a damaged file is moved when the settings are next saved, so
    // saving over it loses nothing.
    std::string DamagedCopyPath() const { return path_ + ".damaged"; }

private:
    bool Store(const SettingEntries& entries, std::string& error);

    std::string path_;
    SettingEntries entries_;
    bool damaged_ = false;
    std::string readError_;  // why the file could not be read; writes are refused
};

}  // namespace arvenza
