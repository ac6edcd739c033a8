// Notices that the adapter's configuration changed, whichever program
// changed it, so a front end that shows it (the console's trees) can read
// it again. A driver that counts its changes (DiskArray_GetConfigurationCount)
// is asked for its count; any other is compared by a signature of its
// enumeration: every entry and status record, hashed.
//
// The owner calls Changed from its own timer (the console: once a second);
// the watch starts no thread and keeps no driver handle open. One thread
// uses it.
#pragma once

#include <cstdint>
#include <optional>

#include "driver/driver_binding.h"

namespace arvenza {

class ConfigurationWatch {
public:
    explicit ConfigurationWatch(const Driver& driver) : driver_(driver) {}
    ConfigurationWatch(const ConfigurationWatch&) = delete;
    ConfigurationWatch& operator=(const ConfigurationWatch&) = delete;

    // True when the configuration differs from the one seen at the last
    // call; the current one counts as seen from now on. The first call only
    // takes the current configuration as seen.
    bool Changed();
    // Takes the current configuration as seen (after the owner's own reread).
    void Rebase() { seen_ = Current(); }

    // Whether the driver counts its changes (else the enumeration is read).
    bool counted() const { return driver_->DiskArray_GetConfigurationCount != nullptr; }

private:
    uint64_t Current() const;

    const Driver& driver_;
    std::optional<uint64_t> seen_;
};

// The signature of the whole enumeration: FNV-1a over the controller count
// and every entry and status record, depth first, bounded in depth and width.
uint64_t EnumerationSignature(const Driver& driver);

}  // namespace arvenza
