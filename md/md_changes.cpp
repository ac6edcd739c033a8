// Changes of the configuration. This version reads md and changes nothing:
// every change is refused with its reason.
#include "md_adapter.h"

namespace arvenza::md {

namespace {
constexpr const char* kReadOnly = "this version of the md driver shows arrays and does not change them";
}

DeviceId MdAdapter::CreateMirror(const DeviceId*, int32_t, const char*) {
    Refuse("creating a RAID 1", kReadOnly);
    return DEVICE_ID_NONE;
}
DeviceId MdAdapter::CreateSpan(const DeviceId*, int32_t, const char*) {
    Refuse("creating a JBOD", kReadOnly);
    return DEVICE_ID_NONE;
}
DeviceId MdAdapter::CreateStripe(const DeviceId*, int32_t, int32_t, const char*) {
    Refuse("creating a RAID 0", kReadOnly);
    return DEVICE_ID_NONE;
}
DeviceId MdAdapter::CreateRaid10(const DeviceId*, int32_t, int32_t, const char*) {
    Refuse("creating a RAID 1/0", kReadOnly);
    return DEVICE_ID_NONE;
}
bool MdAdapter::SetArrayName(DeviceId, const char*) {
    Refuse("renaming", kReadOnly);
    return false;
}
bool MdAdapter::RemoveArray(DeviceId, uint16_t, int32_t) {
    Refuse("deleting", kReadOnly);
    return false;
}
bool MdAdapter::AddMirrorDisk(DeviceId, DeviceId) {
    Refuse("adding a disk", kReadOnly);
    return false;
}
bool MdAdapter::AddSpareDisk(DeviceId, DeviceId) {
    Refuse("adding a spare", kReadOnly);
    return false;
}
bool MdAdapter::RemoveSpareDisk(DeviceId) {
    Refuse("removing a spare", kReadOnly);
    return false;
}
bool MdAdapter::SetTransferMode(DeviceId, int32_t, int32_t) {
    Refuse("setting a transfer mode", kReadOnly);
    return false;
}
bool MdAdapter::ReadSectors(int32_t, int32_t, int32_t, uint32_t, uint32_t, void*) { return false; }
bool MdAdapter::WriteSectors(int32_t, int32_t, int32_t, uint32_t, uint32_t, const void*) { return false; }
DriverHandle MdAdapter::BeginCopy(DeviceId) {
    Refuse("a mirror copy", kReadOnly);
    return DRIVER_HANDLE_NONE;
}
uint32_t MdAdapter::CopyBlockSize() { return 0; }
bool MdAdapter::CopyBlock(DriverHandle, uint32_t, uint32_t, int32_t) { return false; }
void MdAdapter::SetCopyPosition(DriverHandle, uint32_t) {}
void MdAdapter::SetCopyValidFlag(DriverHandle, int32_t) {}
bool MdAdapter::ValidateMirror(DriverHandle) { return false; }
void MdAdapter::AbortCopy(DriverHandle) {}
bool MdAdapter::VerifyBlock(DeviceId, uint32_t, uint32_t, bool, int32_t*) { return false; }
uint32_t MdAdapter::StoredPosition(DeviceId) { return 0; }
void MdAdapter::StorePosition(DeviceId, uint32_t) {}

}  // namespace arvenza::md
