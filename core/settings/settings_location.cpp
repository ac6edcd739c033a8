/*
 * Chooses the settings file and the default log file. ResolveSettingsPath and DefaultLogFilePath
 * collect the environment, the user and the program's folder into plain inputs, and
 * SettingsPathFor and DefaultLogFilePathFor apply the order of preference to those inputs without
 * touching the system. DefaultLogFilePath may also create the folders its path needs.
 */
#include "settings/settings_location.h"

#include <limits.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>

#include "settings/registry_file_backend.h"

namespace arvenza {

namespace {

// These modes are narrowed by the umask and apply only to folders created here; existing ones keep
// theirs.
constexpr mode_t kStateFolderMode = 0700;
constexpr mode_t kSystemLogFolderMode = 0750;

// XDG base folders count only when set to an absolute path.
std::optional<std::string> XdgFolder(const char* variable) {
    const char* value = std::getenv(variable);
    if (!value || value[0] != '/') return std::nullopt;
    return std::string(value);
}

// An empty HOME counts as unset. The fallback looks up the effective user, the same identity the
// root checks use.
std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home && home[0]) return home;
    if (const passwd* entry = getpwuid(geteuid()); entry && entry->pw_dir) return entry->pw_dir;
    return "/";
}

// Avoids a doubled slash: "/a/" and "b" give "/a/b". An empty folder gives "/b", a path from the
// root.
std::string Join(const std::string& folder, const std::string& name) {
    if (!folder.empty() && folder.back() == '/') return folder + name;
    return folder + "/" + name;
}

// Works from the top down: "/var/log/x" tries "/var", "/var/log" and "/var/log/x". The search
// starts at 1 to skip the root slash, and the end test follows mkdir so the last part is made too.
// Results are ignored because existing folders make mkdir fail.
void MakeFolders(const std::string& folder, mode_t mode) {
    for (size_t slash = folder.find('/', 1); ; slash = folder.find('/', slash + 1)) {
        const std::string part = folder.substr(0, slash);
        if (!part.empty()) mkdir(part.c_str(), mode);
        if (slash == std::string::npos) break;
    }
}

}  // namespace

std::string SettingsPathFor(const SettingsPathInputs& inputs) {
    // An empty option or environment value counts as not given and falls through to the next
    // choice.
    if (inputs.option && !inputs.option->empty()) return *inputs.option;
    if (inputs.environment && !inputs.environment->empty()) return *inputs.environment;
    if (inputs.isRoot) return kSystemSettingsFile;
    const std::string config = inputs.xdgConfigHome ? *inputs.xdgConfigHome : Join(inputs.home, ".config");
    return Join(config, kUserSettingsFile);
}

std::string ResolveSettingsPath(const std::optional<std::string>& option) {
    SettingsPathInputs inputs;
    inputs.option = option;
    if (const char* env = std::getenv(kSettingsEnvironmentVariable)) inputs.environment = env;
    inputs.isRoot = geteuid() == 0;
    inputs.xdgConfigHome = XdgFolder("XDG_CONFIG_HOME");
    inputs.home = HomeFolder();
    return SettingsPathFor(inputs);
}

std::string ProgramDirectory() {
    char buffer[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    if (n <= 0) return {};
    // readlink does not end its text with a NUL, so the length comes from `n`.
    const std::string path(buffer, static_cast<size_t>(n));
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string DefaultLogFilePathFor(const LogPathInputs& inputs) {
    // The build tree comes before the root test, so a build run as root also logs beside its
    // program.
    if (!inputs.programDirectory.empty() && inputs.inBuildTree) return Join(inputs.programDirectory, kDefaultLogFileName);
    if (inputs.isRoot) return Join(kSystemLogFolder, kDefaultLogFileName);
    const std::string state = inputs.xdgStateHome ? *inputs.xdgStateHome : Join(inputs.home, ".local/state");
    return Join(Join(state, kStateLogFolder), kDefaultLogFileName);
}

std::string DefaultLogFilePath() {
    LogPathInputs inputs;
    inputs.programDirectory = ProgramDirectory();
    std::error_code ec;
    // Compares the folders themselves, so symbolic links and a trailing slash do not matter. With
    // `ec` a missing build folder gives false instead of an exception.
    inputs.inBuildTree = !inputs.programDirectory.empty() &&
                         std::filesystem::equivalent(inputs.programDirectory, ARVENZA_BUILD_PROGRAM_DIR, ec);
    inputs.isRoot = geteuid() == 0;
    inputs.xdgStateHome = XdgFolder("XDG_STATE_HOME");
    inputs.home = HomeFolder();
    const std::string path = DefaultLogFilePathFor(inputs);
    // In the build tree the log goes into the program's own folder, which already exists.
    if (!inputs.inBuildTree)
        MakeFolders(path.substr(0, path.find_last_of('/')), inputs.isRoot ? kSystemLogFolderMode : kStateFolderMode);
    return path;
}

// Nothing is read yet: the constructor only keeps the path, and the caller still has to call Open.
std::unique_ptr<SettingsBackend> OpenSettingsBackend(const std::string& path) {
    return std::make_unique<RegistryFileBackend>(path);
}

}  // namespace arvenza
