// Where the md driver finds the kernel's files and its helpers. Every path
// of the running system hangs below one root, so tests can point the whole
// library at a fake tree; the mdadm program and the driver's store can be
// moved apart. Read once from the environment by the process's adapter.
#pragma once

#include <string>

namespace arvenza::md {

// A prefix for /sys, /proc and /dev (tests: a fake tree); empty = the system.
inline constexpr const char* kRootVariable = "ARVENZA_MD_ROOT";
// The mdadm program to run (tests: a recording stub).
inline constexpr const char* kMdadmVariable = "ARVENZA_MD_MDADM";
// The driver's store of the sectors it keeps for the console.
inline constexpr const char* kStoreVariable = "ARVENZA_MD_STORE";
// Where the kernel command line setting for transfer modes is written.
inline constexpr const char* kBootSettingVariable = "ARVENZA_MD_BOOT_SETTING";

inline constexpr const char* kDefaultMdadm = "/sbin/mdadm";
inline constexpr const char* kDefaultStore = "/var/lib/arvenza/md";
inline constexpr const char* kDefaultBootSetting = "/etc/default/grub.d/arvenza-md.cfg";

struct MdPaths {
    std::string root;  // "" or a folder without a trailing slash
    std::string mdadm = kDefaultMdadm;
    std::string store = kDefaultStore;
    std::string bootSetting = kDefaultBootSetting;

    std::string Sys(const std::string& rest) const { return root + "/sys/" + rest; }
    std::string Proc(const std::string& rest) const { return root + "/proc/" + rest; }
    std::string Dev(const std::string& rest) const { return root + "/dev/" + rest; }
    // True when the paths are those of the running system (a real euid check applies).
    bool IsSystem() const { return root.empty(); }

    static MdPaths FromEnvironment();
};

}  // namespace arvenza::md
