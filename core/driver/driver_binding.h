// The run-time binding to a driver library: one table of the library's
// entry points, filled from a shared library (dlopen) or handed in by a test.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "driver/driver_api.h"

namespace arvenza {

// Every operation the console calls. Optional entry points are listed apart.
#define ARV_DRIVER_REQUIRED_OPERATIONS(X)                                                    \
    X(RAIDController_GetNum)                                                                 \
    X(RAIDController_GetInfo)                                                                \
    X(DiskArray_FindFirst)                                                                   \
    X(DiskArray_FindNext)                                                                    \
    X(DiskArray_FindClose)                                                                   \
    X(DiskArray_GetStatus)                                                                   \
    X(DiskArray_RescanAll)                                                                   \
    X(DiskArray_CreateMirror)                                                                \
    X(DiskArray_CreateSpan)                                                                  \
    X(DiskArray_CreateStripping)                                                             \
    X(DiskArray_CreateRAID10)                                                                \
    X(DiskArray_SetArrayName)                                                                \
    X(DiskArray_RemoveStripping)                                                             \
    X(DiskArray_RemoveSpan)                                                                  \
    X(DiskArray_RemoveMirror)                                                                \
    X(DiskArray_AddMirrorDisk)                                                               \
    X(DiskArray_AddSpareDisk)                                                                \
    X(DiskArray_RemoveSpareDisk)                                                             \
    X(DiskArray_SetTransferMode)                                                             \
    X(DiskArray_ReadPhysicalDiskSectors)                                                     \
    X(DiskArray_WritePhysicalDiskSectors)                                                    \
    X(DiskArray_BeginRebuildingMirror)                                                       \
    X(DiskArray_QueryRebuildingBlockSize)                                                    \
    X(DiskArray_RebuildMirrorBlock)                                                          \
    X(DiskArray_SetRebuiltSector)                                                            \
    X(DiskArray_SetValidFlag)                                                                \
    X(DiskArray_ValidateMirror)                                                              \
    X(DiskArray_AbortMirrorRebuilding)                                                       \
    X(DiskArray_VerifyMirrorBlock)                                                           \
    X(DiskArray_GetRebuiltSectorEx)                                                          \
    X(DiskArray_SetRebuiltSectorEx)                                                          \
    X(DiskArray_OpenFailureMonitor)                                                          \
    X(DiskArray_WaitForFailure)                                                              \
    X(DiskArray_RaiseError)

#define ARV_DRIVER_OPTIONAL_OPERATIONS(X)                                                    \
    X(DiskArray_ReleaseEventData)                                                            \
    X(DiskArray_SelectAdapter)                                                               \
    X(DiskArray_GetConfigurationCount)                                                       \
    X(DiskArray_QueryCopyOwner)                                                              \
    X(DiskArray_QueryAvailability)                                                           \
    X(DiskArray_GetLastRefusal)                                                              \
    X(DiskArray_QueryInterruptedCopy)                                                        \
    X(DiskArray_QueryChangeTakesEffect)

struct DriverFunctions {
#define ARV_DRIVER_FIELD(name) PFN_##name name = nullptr;
    ARV_DRIVER_REQUIRED_OPERATIONS(ARV_DRIVER_FIELD)
    ARV_DRIVER_OPTIONAL_OPERATIONS(ARV_DRIVER_FIELD)
#undef ARV_DRIVER_FIELD
};

// Where a front end finds its driver: --driver PATH, then this variable,
// then the simulated adapter bundled with the program.
inline constexpr const char* kDriverPathVariable = "ARVENZA_DRIVER";
// Where a front end finds the simulated adapter's folder: --adapter DIR,
// then this variable, then the library's own default.
inline constexpr const char* kAdapterVariable = "ARVENZA_ADAPTER";
inline constexpr const char* kBundledDriverName = "libarvenza_sim.so";

class Driver {
public:
    // Loads a shared library and resolves every required entry point.
    // On failure returns null and sets `error` to a text naming the path
    // and, when the library opened, the first missing symbol.
    static std::unique_ptr<Driver> Load(const std::string& path, std::string& error);

    // Binds an in-process table (the tests' fake backend). Every required
    // entry must be set.
    static std::unique_ptr<Driver> FromTable(const DriverFunctions& table, std::string& error);

    // The library path a front end uses: explicit, else the environment
    // variable, else the first bundled candidate that exists. Empty when
    // none is given and no candidate exists.
    static std::string ResolvePath(const std::optional<std::string>& explicitPath);

    // Where the bundled simulated adapter may be, in the order tried:
    // beside the executable (the build tree), the library folder relative
    // to the executable (an install to any prefix or DESTDIR), the library
    // folder of the configured prefix.
    static std::vector<std::string> BundledCandidates();

    ~Driver();
    Driver(const Driver&) = delete;
    Driver& operator=(const Driver&) = delete;

    const DriverFunctions* operator->() const { return &functions_; }
    const DriverFunctions& functions() const { return functions_; }
    const std::string& path() const { return path_; }

    // Points a folder-based library at an adapter folder. False with an
    // error text when the library refuses it or has no such entry point.
    bool SelectAdapter(const std::string& location, std::string& error) const;
    // Whether the library keeps its adapter in a folder, and the folder
    // last selected (empty: the library's own default).
    // False for a function table handed in directly (tests).
    bool LoadedFromLibrary() const { return library_ != nullptr; }
    bool HasAdapterFolders() const { return functions_.DiskArray_SelectAdapter != nullptr; }
    const std::string& adapterLocation() const { return adapterLocation_; }

    // Whether changes of `kind` (enum ChangeKind) take effect at once, with
    // no restart: what the library says when it says (SaysChangesApplyAtOnce),
    // else true for a folder-based (simulated) library, the one kind that
    // selects an adapter folder; real hardware waits for a restart.
    bool AppliesChangesAtOnce(int32_t kind = ChangeKind_Arrays) const;
    // The library itself says that changes of `kind` apply at once: the
    // front ends offer no restart for them and leave the restart sentences
    // out of what they say.
    bool SaysChangesApplyAtOnce(int32_t kind) const;

    // Empty when the library can work here (or does not say); else its
    // one sentence on why not.
    std::string Unavailability() const;
    // The library's reason for its last refused change; empty when none.
    std::string LastRefusal() const;

    // Hands a FailureEvent's extraData back to the library, once.
    void ReleaseEventData(FailureEvent& event) const;

private:
    Driver() = default;
    DriverFunctions functions_;
    void* library_ = nullptr;
    std::string path_;
    mutable std::string adapterLocation_;
};

// Front-end helper: resolve, load, and select the adapter folder if one is
// given (explicitly or through the environment). Null with `error` set.
std::unique_ptr<Driver> OpenDriver(const std::optional<std::string>& driverPath,
                                   const std::optional<std::string>& adapterDir, std::string& error);

}  // namespace arvenza
