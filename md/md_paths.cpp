/*
 * Builds the path set from environment variables with built-in defaults; the default store and
 * boot setting move below a given root, while the default mdadm program does not.
 */
#include "md_paths.h"

#include <cstdlib>

namespace arvenza::md {

namespace {

std::string Variable(const char* name, const std::string& fallback) {
    const char* value = std::getenv(name);
    // A variable set to an empty string counts as unset.
    return value && *value ? std::string(value) : fallback;
}

}  // namespace

MdPaths MdPaths::FromEnvironment() {
    MdPaths paths;
    paths.root = Variable(kRootVariable, "");
    while (!paths.root.empty() && paths.root.back() == '/') paths.root.pop_back();
    paths.mdadm = Variable(kMdadmVariable, kDefaultMdadm);
    paths.store = Variable(kStoreVariable, paths.root.empty() ? kDefaultStore : paths.root + kDefaultStore);
    paths.bootSetting =
        Variable(kBootSettingVariable, paths.root.empty() ? kDefaultBootSetting : paths.root + kDefaultBootSetting);
    return paths;
}

}  // namespace arvenza::md
