// The driver library's C entry points: each forwards to the process's
// SimAdapter and turns its answers into the interface's result codes.
#define ARV_DRIVER_IMPLEMENTATION
#include "driver/driver_api.h"

#include "sim_adapter.h"

using arvenza::sim::ArrayKind;
using arvenza::sim::SimAdapter;

namespace {

// Looked up on every call, so the entry points keep no adapter pointer of their own.
SimAdapter& Adapter() { return SimAdapter::Instance(); }
// The interface reports success as 1 and failure as 0. Entry points that return a count, an id, a
// handle or a position pass it on without this.
int32_t Ok(bool ok) { return ok ? 1 : 0; }

}  // namespace

extern "C" {

// A count and not a result code: 1 here means one controller.
int32_t RAIDController_GetNum(void) { return Adapter().ControllerCount(); }

int32_t RAIDController_GetInfo(int32_t index, ControllerInfo* info) {
    return Ok(Adapter().ControllerInfoOf(index, info));
}

// The handle returned here is the one DiskArray_FindNext and DiskArray_FindClose take.
DriverHandle DiskArray_FindFirst(DeviceId parent, DeviceEntry* entry) { return Adapter().FindFirst(parent, entry); }

int32_t DiskArray_FindNext(DriverHandle search, DeviceEntry* entry) { return Ok(Adapter().FindNext(search, entry)); }

void DiskArray_FindClose(DriverHandle search) { Adapter().FindClose(search); }

int32_t DiskArray_GetStatus(DeviceId id, DeviceStatus* status) { return Ok(Adapter().Status(id, status)); }

int32_t DiskArray_RescanAll(void) { return Ok(Adapter().Rescan()); }

// Returns the adapter's device id as it is, like the other create calls, so the result must not be
// read as 1 or 0.
DeviceId DiskArray_CreateMirror(const DeviceId* members, int32_t count, const char* name) {
    return Adapter().CreateMirror(members, count, name);
}

DeviceId DiskArray_CreateSpan(const DeviceId* members, int32_t count, const char* name) {
    return Adapter().CreateSpan(members, count, name);
}

// The block size travels as the interface's code; nothing here turns it into a size.
DeviceId DiskArray_CreateStripping(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name) {
    return Adapter().CreateStripe(members, count, blockSizeCode, name);
}

DeviceId DiskArray_CreateRAID10(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name) {
    return Adapter().CreateRaid10(members, count, blockSizeCode, name);
}

int32_t DiskArray_SetArrayName(DeviceId array, const char* name) { return Ok(Adapter().SetArrayName(array, name)); }

// The three remove calls share RemoveArray and differ in the kind they pass. Stripes and spans
// have no mode in the interface, so theirs is fixed at 0.
int32_t DiskArray_RemoveStripping(DeviceId array) { return Ok(Adapter().RemoveArray(array, ArrayKind::Stripe, 0)); }

int32_t DiskArray_RemoveSpan(DeviceId array) { return Ok(Adapter().RemoveArray(array, ArrayKind::Span, 0)); }

// Only the mirror variant lets the caller choose the mode.
int32_t DiskArray_RemoveMirror(DeviceId array, int32_t mode) {
    return Ok(Adapter().RemoveArray(array, ArrayKind::Mirror, mode));
}

int32_t DiskArray_AddMirrorDisk(DeviceId mirror, DeviceId disk) { return Ok(Adapter().AddMirrorDisk(mirror, disk)); }

int32_t DiskArray_AddSpareDisk(DeviceId mirror, DeviceId disk) { return Ok(Adapter().AddSpareDisk(mirror, disk)); }

int32_t DiskArray_RemoveSpareDisk(DeviceId disk) { return Ok(Adapter().RemoveSpareDisk(disk)); }

int32_t DiskArray_SetTransferMode(DeviceId disk, int32_t classCode, int32_t mode) {
    return Ok(Adapter().SetTransferMode(disk, classCode, mode));
}

// Addresses the disk by controller, channel and device instead of by DeviceId, so no id has to be
// looked up first.
int32_t DiskArray_ReadPhysicalDiskSectors(int32_t controller, int32_t channel, int32_t device, uint32_t firstSector,
                                          uint32_t count, void* buffer) {
    return Ok(Adapter().ReadPhysical(controller, channel, device, firstSector, count, buffer));
}

int32_t DiskArray_WritePhysicalDiskSectors(int32_t controller, int32_t channel, int32_t device, uint32_t firstSector,
                                           uint32_t count, const void* buffer) {
    return Ok(Adapter().WritePhysical(controller, channel, device, firstSector, count, buffer));
}

// The handle returned here is what the block copy, position, valid flag, validate and abort calls
// below expect. Verification and the calls ending in Ex take the mirror's id instead.
DriverHandle DiskArray_BeginRebuildingMirror(DeviceId mirror) { return Adapter().BeginMirrorCopy(mirror); }

uint32_t DiskArray_QueryRebuildingBlockSize(void) { return Adapter().RebuildBlockSize(); }

int32_t DiskArray_RebuildMirrorBlock(DriverHandle rebuild, uint32_t firstSector, uint32_t count, int32_t operation) {
    return Ok(Adapter().CopyMirrorBlock(rebuild, firstSector, count, operation));
}

// Gives no result, so a caller cannot tell from this call whether the position was taken.
void DiskArray_SetRebuiltSector(DriverHandle rebuild, uint32_t sector) { Adapter().SetCopyPosition(rebuild, sector); }

void DiskArray_SetValidFlag(DriverHandle rebuild, int32_t value) { Adapter().SetCopyValidFlag(rebuild, value); }

int32_t DiskArray_ValidateMirror(DriverHandle rebuild) { return Ok(Adapter().ValidateMirror(rebuild)); }

void DiskArray_AbortMirrorRebuilding(DriverHandle rebuild) { Adapter().AbortMirrorCopy(rebuild); }

int32_t DiskArray_VerifyMirrorBlock(DeviceId mirror, uint32_t firstSector, uint32_t count, int32_t fix,
                                    int32_t* repaired) {
    // Any nonzero `fix` asks for repair, so -1 works like 1. The return value and `repaired` are
    // separate answers.
    return Ok(Adapter().VerifyMirrorBlock(mirror, firstSector, count, fix != 0, repaired));
}

// Works on the mirror's id, so the position can be read without a rebuild handle. The value is a
// sector number, and 0 is not a failure code.
uint32_t DiskArray_GetRebuiltSectorEx(DeviceId mirror) { return Adapter().StoredPosition(mirror); }

// The counterpart by mirror id of DiskArray_SetRebuiltSector, which needs the handle of a copy.
void DiskArray_SetRebuiltSectorEx(DeviceId mirror, uint32_t sector) { Adapter().StorePosition(mirror, sector); }

DriverHandle DiskArray_OpenFailureMonitor(void) { return Adapter().OpenMonitor(); }

// Needs a handle from DiskArray_OpenFailureMonitor. The stop event is handed to the adapter
// together with it.
int32_t DiskArray_WaitForFailure(DriverHandle monitor, FailureEvent* event, DriverStopEvent stopEvent) {
    return Ok(Adapter().WaitForEvent(monitor, event, stopEvent));
}

// Unlike DiskArray_WaitForFailure, this takes neither a monitor handle nor a stop event.
int32_t DiskArray_RaiseError(FailureEvent* event) { return Ok(Adapter().NextEvent(event)); }

// The simulated adapter hands out no event data (extraData stays 0).
void DiskArray_ReleaseEventData(uint32_t /*token*/) {}

// The location is passed on as the adapter's folder.
int32_t DiskArray_SelectAdapter(const char* location) { return Ok(Adapter().SelectFolder(location)); }

uint32_t DiskArray_GetConfigurationCount(void) { return Adapter().ConfigurationCount(); }

// The adapter's code is returned unchanged, without Ok, so it must not be treated as plain success
// or failure.
int32_t DiskArray_QueryCopyOwner(DeviceId mirror) { return Adapter().CopyOwnerOf(mirror); }

// The return value tells whether the call succeeded; the details go through `copy`.
int32_t DiskArray_QueryInterruptedCopy(DeviceId mirror, InterruptedCopy* copy) {
    return Ok(Adapter().InterruptedCopyOf(mirror, copy));
}

}  // extern "C"
