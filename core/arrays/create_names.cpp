#include "arrays/create_names.h"

#include <array>

#include "driver/device_enumerator.h"
#include "driver/record_text.h"

namespace arvenza {

namespace {
constexpr std::array<const char*, 4> kBaseNames{"RAID_0_0", "RAID_1_0", "RAID01_0", "JBOD_0"};
// A character code wraps after 255; the walk ends long before on a real
// adapter, but a driver that reports every name as taken must not loop.
constexpr int kMaxDefaultNameSteps = 256;
}  // namespace

bool ArrayNameExists(const Driver& driver, const std::string& name) {
    for (DeviceEnumerator e(driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) {
        DeviceStatus status{};
        if (!driver->DiskArray_GetStatus(e.Current()->id, &status)) continue;
        if (FieldText(status.arrayName) == name) return true;
    }
    return false;
}

std::string DefaultArrayName(const Driver& driver, int kindIndex) {
    if (kindIndex < 0 || kindIndex >= static_cast<int>(kBaseNames.size())) return {};
    std::string name = kBaseNames[static_cast<size_t>(kindIndex)];
    for (int step = 0; step < kMaxDefaultNameSteps && ArrayNameExists(driver, name); ++step)
        name.back() = static_cast<char>(static_cast<unsigned char>(name.back()) + 1);
    return name;
}

}  // namespace arvenza
