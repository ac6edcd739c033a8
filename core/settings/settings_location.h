// Where the settings file and the default event log live on this system.
//
// Settings file, first match wins: the --settings option of a front end,
// the ARVENZA_SETTINGS environment variable, /etc/arvenza/settings.reg
// when running as root, else ${XDG_CONFIG_HOME:-~/.config}/arvenza/settings.reg.
//
// Default log file "RAID.LOG": beside the program only in the build tree's
// program folder; an installed program never writes beside itself, so root's
// log goes to /var/log/arvenza/ and a user's to
// ${XDG_STATE_HOME:-~/.local/state}/arvenza/.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "settings/settings_backend.h"

namespace arvenza {

inline constexpr const char* kSettingsEnvironmentVariable = "ARVENZA_SETTINGS";
inline constexpr const char* kSystemSettingsFile = "/etc/arvenza/settings.reg";
inline constexpr const char* kUserSettingsFile = "arvenza/settings.reg";  // below the config folder
inline constexpr const char* kDefaultLogFileName = "RAID.LOG";
inline constexpr const char* kStateLogFolder = "arvenza";  // below the state folder
inline constexpr const char* kSystemLogFolder = "/var/log/arvenza";

// What the choice of the settings file depends on.
struct SettingsPathInputs {
    std::optional<std::string> option;      // --settings FILE
    std::optional<std::string> environment; // ARVENZA_SETTINGS
    bool isRoot = false;
    std::optional<std::string> xdgConfigHome;
    std::string home;
};
std::string SettingsPathFor(const SettingsPathInputs& inputs);

// The settings file for this process, given a front end's --settings value.
std::string ResolveSettingsPath(const std::optional<std::string>& option);

// The folder of the running program with a trailing '/', or empty when it
// cannot be found.
std::string ProgramDirectory();

// What the choice of the default log file depends on.
struct LogPathInputs {
    std::string programDirectory;  // with its trailing '/'
    bool inBuildTree = false;      // the program runs from the build's own folder
    bool isRoot = false;
    std::optional<std::string> xdgStateHome;
    std::string home;
};
std::string DefaultLogFilePathFor(const LogPathInputs& inputs);

// The default log path for this process; creates the state folder when the
// log goes there.
std::string DefaultLogFilePath();

// The settings key behind `path` (the registry itself on Windows).
std::unique_ptr<SettingsBackend> OpenSettingsBackend(const std::string& path);

}  // namespace arvenza
