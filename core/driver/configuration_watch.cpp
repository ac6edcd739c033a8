#include "driver/configuration_watch.h"

namespace arvenza {

namespace {

constexpr uint64_t kFnvOffset = 14695981039346656037ull;
constexpr uint64_t kFnvPrime = 1099511628211ull;
// Deeper than any nesting of arrays there can be.
constexpr int kMaxDepth = 8;
// Children read of one parent at most: a driver whose search never ends
// cannot hold the watcher.
constexpr int kMaxChildren = 4096;
// Marks an unreadable status, so "unreadable" differs from any record.
constexpr uint8_t kUnreadable = 0xFF;

void Mix(uint64_t& hash, const void* data, size_t size) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * kFnvPrime;
}

void MixBelow(const Driver& driver, DeviceId parent, int depth, uint64_t& hash) {
    DeviceEntry entry{};
    const DriverHandle search = driver->DiskArray_FindFirst(parent, &entry);
    if (search == DRIVER_HANDLE_NONE) return;
    bool more = true;
    for (int n = 0; more && n < kMaxChildren; ++n) {
        Mix(hash, &entry, sizeof entry);
        DeviceStatus status{};
        if (driver->DiskArray_GetStatus(entry.id, &status))
            Mix(hash, &status, sizeof status);
        else
            Mix(hash, &kUnreadable, sizeof kUnreadable);
        if (entry.kind != DeviceKind_HardDisk && depth < kMaxDepth) {
            const DeviceEntry current = entry;
            MixBelow(driver, current.id, depth + 1, hash);
            entry = current;
        }
        more = driver->DiskArray_FindNext(search, &entry) != 0;
    }
    driver->DiskArray_FindClose(search);
    // Closes this parent's part, so a device moved one level differs.
    Mix(hash, &depth, sizeof depth);
}

}  // namespace

uint64_t EnumerationSignature(const Driver& driver) {
    uint64_t hash = kFnvOffset;
    const int32_t controllers = driver->RAIDController_GetNum();
    Mix(hash, &controllers, sizeof controllers);
    MixBelow(driver, DEVICE_ID_TOP_LEVEL, 0, hash);
    return hash;
}

bool ConfigurationWatch::Changed() {
    const uint64_t now = Current();
    const bool changed = seen_ && *seen_ != now;
    seen_ = now;
    return changed;
}

uint64_t ConfigurationWatch::Current() const {
    if (driver_->DiskArray_GetConfigurationCount) return driver_->DiskArray_GetConfigurationCount();
    return EnumerationSignature(driver_);
}

}  // namespace arvenza
