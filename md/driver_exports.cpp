// The md driver library's C entry points: each forwards to the process's
// MdAdapter and turns its answers into the interface's result codes.
#define ARV_DRIVER_IMPLEMENTATION
#include "driver/driver_api.h"

#include <cstring>
#include <string>

#include "md_adapter.h"

using arvenza::md::MdAdapter;

namespace {

// The entry points that need state go through this one instance, so a handle given out by one call
// can be passed to another.
MdAdapter& Adapter() { return MdAdapter::Instance(); }
int32_t Ok(bool ok) { return ok ? 1 : 0; }

}  // namespace

extern "C" {

// Returns 1 when the driver can be used. The reason is optional: with a null buffer or a size
// below 1 only the result is given. Otherwise the text is cut to fit and ended with a NUL: 20
// characters into a size of 16 leaves 15 and the NUL. When nothing is wrong the buffer gets an
// empty string.
int32_t DiskArray_QueryAvailability(char* reason, int32_t size) {
    const std::string why = Adapter().Unavailability();
    if (reason && size > 0) {
        const size_t n = std::min(why.size(), static_cast<size_t>(size - 1));
        std::memcpy(reason, why.data(), n);
        reason[n] = '\0';
    }
    return Ok(why.empty());
}

// Unlike the availability call, this leaves the buffer untouched and returns 0 when there is no
// refusal to tell or no room for it; a cut text still returns 1.
int32_t DiskArray_GetLastRefusal(char* text, int32_t size) {
    const std::string why = Adapter().lastRefusal();
    if (!text || size <= 0 || why.empty()) return 0;
    const size_t n = std::min(why.size(), static_cast<size_t>(size - 1));
    std::memcpy(text, why.data(), n);
    text[n] = '\0';
    return 1;
}

int32_t RAIDController_GetNum(void) { return Adapter().ControllerCount(); }

int32_t RAIDController_GetInfo(int32_t index, ControllerInfo* info) { return Ok(Adapter().ControllerInfoOf(index, info)); }

// The handle returned here is what FindNext and FindClose take. It comes back as the adapter gave
// it, not as a 1 or 0.
DriverHandle DiskArray_FindFirst(DeviceId parent, DeviceEntry* entry) { return Adapter().FindFirst(parent, entry); }

int32_t DiskArray_FindNext(DriverHandle search, DeviceEntry* entry) { return Ok(Adapter().FindNext(search, entry)); }

void DiskArray_FindClose(DriverHandle search) { Adapter().FindClose(search); }

int32_t DiskArray_GetStatus(DeviceId id, DeviceStatus* status) { return Ok(Adapter().Status(id, status)); }

int32_t DiskArray_RescanAll(void) { return Ok(Adapter().Rescan()); }

// The create calls return the adapter's DeviceId as it is, so the outcome has to be read from the
// id and not from a 1 or 0.
DeviceId DiskArray_CreateMirror(const DeviceId* members, int32_t count, const char* name) {
    return Adapter().CreateMirror(members, count, name);
}

DeviceId DiskArray_CreateSpan(const DeviceId* members, int32_t count, const char* name) {
    return Adapter().CreateSpan(members, count, name);
}

// The block size travels as a code, not as a byte count, and is handed on as received.
DeviceId DiskArray_CreateStripping(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name) {
    return Adapter().CreateStripe(members, count, blockSizeCode, name);
}

DeviceId DiskArray_CreateRAID10(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name) {
    return Adapter().CreateRaid10(members, count, blockSizeCode, name);
}

int32_t DiskArray_SetArrayName(DeviceId array, const char* name) { return Ok(Adapter().SetArrayName(array, name)); }

// The array kind goes along with the id, so the adapter knows which removal was called. Stripes
// and spans offer the caller no mode and pass a fixed 1.
int32_t DiskArray_RemoveStripping(DeviceId array) { return Ok(Adapter().RemoveArray(array, DeviceKind_Raid0, 1)); }

int32_t DiskArray_RemoveSpan(DeviceId array) { return Ok(Adapter().RemoveArray(array, DeviceKind_Jbod, 1)); }

int32_t DiskArray_RemoveMirror(DeviceId array, int32_t mode) {
    return Ok(Adapter().RemoveArray(array, DeviceKind_Raid1, mode));
}

int32_t DiskArray_AddMirrorDisk(DeviceId mirror, DeviceId disk) { return Ok(Adapter().AddMirrorDisk(mirror, disk)); }

int32_t DiskArray_AddSpareDisk(DeviceId mirror, DeviceId disk) { return Ok(Adapter().AddSpareDisk(mirror, disk)); }

int32_t DiskArray_RemoveSpareDisk(DeviceId disk) { return Ok(Adapter().RemoveSpareDisk(disk)); }

int32_t DiskArray_SetTransferMode(DeviceId disk, int32_t classCode, int32_t mode) {
    return Ok(Adapter().SetTransferMode(disk, classCode, mode));
}

// Addresses the disk by its place rather than by DeviceId. The buffer's size is not passed, so the
// caller has to provide room for all count sectors.
int32_t DiskArray_ReadPhysicalDiskSectors(int32_t controller, int32_t channel, int32_t device, uint32_t firstSector,
                                          uint32_t count, void* buffer) {
    return Ok(Adapter().ReadSectors(controller, channel, device, firstSector, count, buffer));
}

int32_t DiskArray_WritePhysicalDiskSectors(int32_t controller, int32_t channel, int32_t device, uint32_t firstSector,
                                           uint32_t count, const void* buffer) {
    return Ok(Adapter().WriteSectors(controller, channel, device, firstSector, count, buffer));
}

// The handle returned is what the block, position, valid flag, validate and abort calls below
// take.
DriverHandle DiskArray_BeginRebuildingMirror(DeviceId mirror) { return Adapter().BeginCopy(mirror); }

uint32_t DiskArray_QueryRebuildingBlockSize(void) { return Adapter().CopyBlockSize(); }

int32_t DiskArray_RebuildMirrorBlock(DriverHandle rebuild, uint32_t firstSector, uint32_t count, int32_t operation) {
    return Ok(Adapter().CopyBlock(rebuild, firstSector, count, operation));
}

void DiskArray_SetRebuiltSector(DriverHandle rebuild, uint32_t sector) { Adapter().SetCopyPosition(rebuild, sector); }

void DiskArray_SetValidFlag(DriverHandle rebuild, int32_t value) { Adapter().SetCopyValidFlag(rebuild, value); }

int32_t DiskArray_ValidateMirror(DriverHandle rebuild) { return Ok(Adapter().ValidateMirror(rebuild)); }

void DiskArray_AbortMirrorRebuilding(DriverHandle rebuild) { Adapter().AbortCopy(rebuild); }

// Works on the mirror's id, with no copy handle. Any nonzero fix becomes true.
int32_t DiskArray_VerifyMirrorBlock(DeviceId mirror, uint32_t firstSector, uint32_t count, int32_t fix,
                                    int32_t* repaired) {
    return Ok(Adapter().VerifyBlock(mirror, firstSector, count, fix != 0, repaired));
}

// The two Ex calls take the mirror's id, so they need no copy handle, unlike
// DiskArray_SetRebuiltSector.
uint32_t DiskArray_GetRebuiltSectorEx(DeviceId mirror) { return Adapter().StoredPosition(mirror); }

void DiskArray_SetRebuiltSectorEx(DeviceId mirror, uint32_t sector) { Adapter().StorePosition(mirror, sector); }

DriverHandle DiskArray_OpenFailureMonitor(void) { return Adapter().OpenMonitor(); }

// The monitor handle comes from DiskArray_OpenFailureMonitor.
int32_t DiskArray_WaitForFailure(DriverHandle monitor, FailureEvent* event, DriverStopEvent stopEvent) {
    return Ok(Adapter().WaitForEvent(monitor, event, stopEvent));
}

int32_t DiskArray_RaiseError(FailureEvent* event) { return Ok(Adapter().NextEvent(event)); }

// The md driver hands out no event data (extraData stays 0).
void DiskArray_ReleaseEventData(uint32_t /*token*/) {}

uint32_t DiskArray_GetConfigurationCount(void) { return Adapter().ConfigurationCount(); }

// md changes arrays and spares at once; a transfer mode is a libata.force
// setting, read at the next boot.
int32_t DiskArray_QueryChangeTakesEffect(int32_t kind) {
    // Any kind other than a transfer mode, an unknown one included, is answered with at once.
    return kind == ChangeKind_TransferMode ? ChangeTakesEffect_AtRestart : ChangeTakesEffect_AtOnce;
}

}  // extern "C"
