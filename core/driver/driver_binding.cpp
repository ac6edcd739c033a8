/*
 * Binds a driver library at run time: its entry points are looked up by name and kept in a
 * function table that a Driver owns together with the library handle. OpenDriver runs the whole
 * sequence: pick a path, load, select an adapter folder if one is given, then ask the library
 * whether it can work here. The first step that fails ends it with null and `error` set. Required
 * entry points are checked once, at binding; the methods here that use an optional one test it for
 * null first.
 */
#include "driver/driver_binding.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#if defined(_WIN32)
#error "Windows binding: LoadLibrary/GetProcAddress go here"
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace arvenza {

namespace {

std::filesystem::path ExecutableFolder() {
    std::error_code ec;
    auto exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    // Without a readable /proc link the search falls back to the working directory. The error_code
    // overloads report failure through `ec` instead of throwing.
    if (ec) return std::filesystem::current_path(ec);
    return exe.parent_path();
}

}  // namespace

std::unique_ptr<Driver> Driver::Load(const std::string& path, std::string& error) {
    // Clears any older error, so that the text read after a failed dlopen belongs to this call.
    dlerror();
    // RTLD_NOW makes a library with unresolved functions fail here rather than at a later call;
    // RTLD_LOCAL keeps its symbols from resolving those of libraries loaded afterwards.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        error = "cannot load driver library '" + path + "': " + (why ? why : "unknown error");
        return nullptr;
    }
    std::unique_ptr<Driver> driver(new Driver());
    // Stored before any symbol is resolved: when a required one is missing, the early return
    // destroys `driver`, whose destructor then closes the library.
    driver->library_ = library;
    driver->path_ = path;
// `#name` is both the symbol looked up and the table field, so a name in the operations list must
// match the library's unmangled export exactly.
#define ARV_RESOLVE_REQUIRED(name)                                                         \
    driver->functions_.name = reinterpret_cast<PFN_##name>(dlsym(library, #name));        \
    if (!driver->functions_.name) {                                                        \
        error = "driver library '" + path + "' lacks the entry point '" #name "'";         \
        return nullptr;                                                                    \
    }
    ARV_DRIVER_REQUIRED_OPERATIONS(ARV_RESOLVE_REQUIRED)
#undef ARV_RESOLVE_REQUIRED
#define ARV_RESOLVE_OPTIONAL(name) \
    driver->functions_.name = reinterpret_cast<PFN_##name>(dlsym(library, #name));
    ARV_DRIVER_OPTIONAL_OPERATIONS(ARV_RESOLVE_OPTIONAL)
#undef ARV_RESOLVE_OPTIONAL
    return driver;
}

std::unique_ptr<Driver> Driver::FromTable(const DriverFunctions& table, std::string& error) {
#define ARV_CHECK_REQUIRED(name)                                                  \
    if (!table.name) {                                                            \
        error = "driver table lacks the entry point '" #name "'";                 \
        return nullptr;                                                           \
    }
    ARV_DRIVER_REQUIRED_OPERATIONS(ARV_CHECK_REQUIRED)
#undef ARV_CHECK_REQUIRED
    std::unique_ptr<Driver> driver(new Driver());
    // The table is copied and `library_` stays null, so the destructor has nothing to close and
    // LoadedFromLibrary() is false.
    driver->functions_ = table;
    driver->path_ = "(in-process)";
    return driver;
}

std::vector<std::string> Driver::BundledCandidates() {
    const auto folder = ExecutableFolder();
    std::vector<std::string> candidates;
    for (const auto& candidate : {folder / kBundledDriverName,
                                  folder / ARVENZA_DRIVER_DIR_FROM_PROGRAM / kBundledDriverName,
                                  std::filesystem::path(ARVENZA_INSTALLED_DRIVER_DIR) / kBundledDriverName}) {
        // Normalizing folds ".." by text alone, so "/opt/bin/../lib/x" and "/opt/lib/x" count as
        // one candidate and are listed once.
        const std::string path = candidate.lexically_normal().string();
        if (std::find(candidates.begin(), candidates.end(), path) == candidates.end()) candidates.push_back(path);
    }
    return candidates;
}

std::string Driver::ResolvePath(const std::optional<std::string>& explicitPath) {
    if (explicitPath && !explicitPath->empty()) return *explicitPath;
    // An empty argument or variable counts as not given. A path from either is returned without an
    // existence check, so a wrong one fails in Load instead of silently falling through to a
    // bundled library.
    if (const char* fromEnv = std::getenv(kDriverPathVariable); fromEnv && *fromEnv) return fromEnv;
    for (const std::string& candidate : BundledCandidates()) {
        std::error_code ec;
        if (std::filesystem::exists(candidate, ec)) return candidate;
    }
    return {};
}

Driver::~Driver() {
    // Function pointers copied out of the table dangle once the library is unloaded.
    if (library_) dlclose(library_);
}

bool Driver::SelectAdapter(const std::string& location, std::string& error) const {
    if (!functions_.DiskArray_SelectAdapter) {
        error = "driver library '" + path_ + "' does not take an adapter folder";
        return false;
    }
    if (!functions_.DiskArray_SelectAdapter(location.c_str())) {
        error = "driver library refused the adapter folder '" + location + "'";
        return false;
    }
    // Recorded only after the library accepts, so a refusal keeps the previous location. The field
    // is mutable because this method is const.
    adapterLocation_ = location;
    return true;
}

namespace {
constexpr int32_t kReasonSize = 512;
}

bool Driver::SaysChangesApplyAtOnce(int32_t kind) const {
    return functions_.DiskArray_QueryChangeTakesEffect &&
           functions_.DiskArray_QueryChangeTakesEffect(kind) == ChangeTakesEffect_AtOnce;
}

bool Driver::AppliesChangesAtOnce(int32_t kind) const {
    // The library's own answer wins, even when it is no; the adapter folder decides only when the
    // query is absent.
    if (functions_.DiskArray_QueryChangeTakesEffect) return SaysChangesApplyAtOnce(kind);
    return functions_.DiskArray_SelectAdapter != nullptr;
}

std::string Driver::Unavailability() const {
    if (!functions_.DiskArray_QueryAvailability) return {};
    char reason[kReasonSize] = {};
    if (functions_.DiskArray_QueryAvailability(reason, kReasonSize)) return {};
    // Ends the text even if the library filled all 512 bytes. An empty reason gets a general
    // sentence below, because an empty result would mean "available".
    reason[kReasonSize - 1] = '\0';
    return reason[0] ? reason : "the driver library '" + path_ + "' cannot work on this machine";
}

std::string Driver::LastRefusal() const {
    if (!functions_.DiskArray_GetLastRefusal) return {};
    char text[kReasonSize] = {};
    if (!functions_.DiskArray_GetLastRefusal(text, kReasonSize)) return {};
    text[kReasonSize - 1] = '\0';
    return text;
}

void Driver::ReleaseEventData(FailureEvent& event) const {
    if (event.extraData != 0 && functions_.DiskArray_ReleaseEventData)
        functions_.DiskArray_ReleaseEventData(event.extraData);
    // Zeroed even when there is no release entry point; a second call with the same event then
    // does nothing.
    event.extraData = 0;
}

std::unique_ptr<Driver> OpenDriver(const std::optional<std::string>& driverPath,
                                   const std::optional<std::string>& adapterDir, std::string& error) {
    const std::string path = Driver::ResolvePath(driverPath);
    if (path.empty()) {
        error = "cannot find the driver library; tried";
        const char* separator = " ";
        for (const std::string& candidate : Driver::BundledCandidates()) {
            error += separator + ("'" + candidate + "'");
            separator = ", ";
        }
        error += std::string("; choose one with --driver PATH or the ") + kDriverPathVariable + " variable";
        return nullptr;
    }
    auto driver = Driver::Load(path, error);
    if (!driver) {
        error += std::string(" (choose another with --driver PATH or the ") + kDriverPathVariable + " variable)";
        return nullptr;
    }
    std::optional<std::string> adapter = adapterDir;
    // Only an absent argument consults the environment. One given but empty skips both the
    // variable and SelectAdapter, leaving the library's own default.
    if (!adapter) {
        if (const char* fromEnv = std::getenv(kAdapterVariable); fromEnv && *fromEnv) adapter = fromEnv;
    }
    if (adapter && !adapter->empty() && !driver->SelectAdapter(*adapter, error)) return nullptr;
    // A library that cannot work here (a real-disk driver without its kernel
    // support) stops every front end with its own sentence.
    if (std::string why = driver->Unavailability(); !why.empty()) {
        error = why;
        return nullptr;
    }
    return driver;
}

}  // namespace arvenza
