/*
 * Walks a parent's devices through one driver search: the constructor loads the first entry, Next
 * overwrites that same entry, and Close ends the search.
 */
#include "driver/device_enumerator.h"

namespace arvenza {

DeviceEnumerator::DeviceEnumerator(const Driver& driver, DeviceId parent) : driver_(driver) {
    searchHandle = driver_->DiskArray_FindFirst(parent, &entry);
    valid = searchHandle != DRIVER_HANDLE_NONE ? 1 : 0;
}

DeviceEnumerator::~DeviceEnumerator() { Close(); }

DeviceEnumerator& DeviceEnumerator::Next() {
    // After a failed open or a Close, the walk simply stays invalid.
    if (searchHandle != DRIVER_HANDLE_NONE) valid = driver_->DiskArray_FindNext(searchHandle, &entry) ? 1 : 0;
    return *this;
}

void DeviceEnumerator::Close() {
    if (searchHandle != DRIVER_HANDLE_NONE) {
        driver_->DiskArray_FindClose(searchHandle);
        searchHandle = DRIVER_HANDLE_NONE;
    }
    valid = 0;
}

}  // namespace arvenza
