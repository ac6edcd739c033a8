/*
 * Stands in for the RAID driver in tests: free functions fill a driver table, and each works on
 * the one living FakeDriver. Tests add disks and arrays as nodes with a parent; the search and
 * status functions then answer from that tree. Many other calls are only written down, as text or
 * in lists, and answered from a result field or a hook that the test sets, with a fixed answer
 * when no hook is there. Searches, recorded calls and released tokens each have a mutex, so code
 * under test may call from several threads.
 */
#include "fake_driver.h"

#include <cstring>
#include <stdexcept>

#include "driver/record_text.h"
#include "util/format.h"

namespace arvenza::testing {

// The table's functions take no context argument, so this pointer is their only way to the
// instance.
FakeDriver* FakeDriver::current = nullptr;

namespace {

// Dereferences without a check: driver functions may be called only while a FakeDriver is alive.
FakeDriver& F() { return *FakeDriver::current; }

int32_t GetNum() { return static_cast<int32_t>(F().controllers_.size()); }
int32_t GetInfo(int32_t index, ControllerInfo* info) {
    if (index < 0 || index >= GetNum()) return 0;
    *info = F().controllers_[static_cast<size_t>(index)];
    return 1;
}

DriverHandle FindFirst(DeviceId parent, DeviceEntry* entry);
// pos refers into searchPos_, so the increment moves the stored position. With children 4, 7 and
// 9, FindFirst hands out 4 and stores 1; the calls here give 7, then 9, then 0. Reaching the end
// does not close the search.
int32_t FindNext(DriverHandle search, DeviceEntry* entry) {
    auto& f = F();
    std::lock_guard lock(f.searchMutex());
    auto it = f.searches_.find(search);
    if (it == f.searches_.end()) return 0;
    size_t& pos = f.searchPos_[search];
    if (pos >= it->second.size()) return 0;
    *entry = f.devices_.at(it->second[pos++]).entry;
    return 1;
}
void FindClose(DriverHandle search) {
    auto& f = F();
    f.Record(Format("DiskArray_FindClose(%d)", search));
    std::lock_guard lock(f.searchMutex());
    // Only a handle that was still open counts, so closing twice adds nothing and closedSearches
    // can be held against openSearches to find a search left open.
    if (f.searches_.erase(search)) ++f.closedSearches;
}
int32_t GetStatus(DeviceId id, DeviceStatus* status) {
    auto& f = F();
    // Counted before any check, so failed reads count too. An id in failingStatus_ still turns up
    // in searches; only its status cannot be read.
    f.CountStatusRead(id);
    if (f.failingStatus_.count(id)) return 0;
    auto it = f.devices_.find(id);
    if (it == f.devices_.end()) return 0;
    *status = it->second.status;
    return 1;
}
int32_t Ok0() { return 1; }
DeviceId RecordCreate(const char* operation, const DeviceId* members, int32_t count, int32_t blockSizeCode,
                      const char* name) {
    auto& f = F();
    FakeDriver::CreateCall call{operation, {}, blockSizeCode, name ? name : ""};
    for (int32_t i = 0; members && i < count; ++i) call.members.push_back(members[i]);
    // Stored before the hook runs, so a refused creation is on record as well. No device is added
    // here: a test that wants the new array to exist adds it in onCreate and returns its id.
    // Without a hook the creation fails with DEVICE_ID_NONE.
    f.createCalls.push_back(call);
    return f.onCreate ? f.onCreate(call) : DEVICE_ID_NONE;
}
DeviceId CreateMirror(const DeviceId* m, int32_t n, const char* name) { return RecordCreate("Mirror", m, n, 0, name); }
DeviceId CreateSpan(const DeviceId* m, int32_t n, const char* name) { return RecordCreate("Span", m, n, 0, name); }
DeviceId CreateStripe(const DeviceId* m, int32_t n, int32_t block, const char* name) {
    return RecordCreate("Stripe", m, n, block, name);
}
DeviceId CreateRaid10(const DeviceId* m, int32_t n, int32_t block, const char* name) {
    return RecordCreate("RAID10", m, n, block, name);
}
int32_t RemoveStripe(DeviceId id) {
    F().removedStripes.push_back(id);
    return 1;
}
int32_t SetName(DeviceId id, const char* name) {
    auto& f = F();
    auto it = f.devices_.find(id);
    if (it == f.devices_.end()) return 0;
    // Changes the stored node, so the next status read already shows the new name.
    SetFieldText(it->second.status.arrayName, name);
    return 1;
}
// The plain successes below neither record the call nor touch the device tree.
int32_t IdOp(DeviceId) { return 1; }
int32_t IdIdOp(DeviceId, DeviceId) { return 1; }
int32_t AddMirrorDisk(DeviceId mirror, DeviceId disk) {
    F().Record(Format("DiskArray_AddMirrorDisk(%u,%u)", mirror, disk));
    // Without a hook this reports success, yet the disk keeps its old parent; a test that needs it
    // moved must do so in the hook.
    return F().addMirrorDisk ? F().addMirrorDisk(mirror, disk) : 1;
}
int32_t RemoveMirror(DeviceId id, int32_t mode) {
    F().removedMirrors.emplace_back(id, mode);
    return 1;
}
int32_t TransferOp(DeviceId, int32_t, int32_t) { return 1; }

// Null for a location without an image, which makes reads and writes there fail.
std::vector<uint8_t>* DiskAt(int32_t c, int32_t ch, int32_t d) {
    auto& disks = F().disks;
    auto it = disks.find({c, ch, d});
    return it == disks.end() ? nullptr : &it->second;
}
int32_t ReadSectors(int32_t c, int32_t ch, int32_t d, uint32_t first, uint32_t count, void* buffer) {
    F().Record(Format("Read(%d,%d,%d,%u,%u)", c, ch, d, first, count));
    auto* disk = DiskAt(c, ch, d);
    // Widened before multiplying, because a byte offset can outgrow 32 bits: with 512-byte
    // sectors, sector 8388608 starts at 4294967296.
    const size_t begin = size_t(first) * SECTOR_SIZE, bytes = size_t(count) * SECTOR_SIZE;
    if (!disk || begin + bytes > disk->size()) return 0;
    std::memcpy(buffer, disk->data() + begin, bytes);
    return 1;
}
int32_t WriteSectors(int32_t c, int32_t ch, int32_t d, uint32_t first, uint32_t count, const void* buffer) {
    F().Record(Format("Write(%d,%d,%d,%u,%u)", c, ch, d, first, count));
    auto* disk = DiskAt(c, ch, d);
    const size_t begin = size_t(first) * SECTOR_SIZE, bytes = size_t(count) * SECTOR_SIZE;
    // A request that runs even partly past the end is refused whole: no byte is written and the
    // image never grows. It has been recorded all the same.
    if (!disk || begin + bytes > disk->size()) return 0;
    std::memcpy(disk->data() + begin, buffer, bytes);
    return 1;
}
DriverHandle BeginRebuild(DeviceId id) {
    F().Record(Format("DiskArray_BeginRebuildingMirror(%u)", id));
    return F().beginRebuildResult;
}
uint32_t BlockSize() { return F().rebuildBlockSize; }
int32_t RebuildBlock(DriverHandle h, uint32_t first, uint32_t count, int32_t op) {
    F().Record(Format("DiskArray_RebuildMirrorBlock(%d,%u,%u,%d)", h, first, count, op));
    // The hook can fail a chosen block by its range or operation. It is not given the handle,
    // which appears only in the recorded text.
    return F().rebuildBlock ? F().rebuildBlock(first, count, op) : 1;
}
void SetRebuilt(DriverHandle h, uint32_t sector) {
    F().Record(Format("DiskArray_SetRebuiltSector(%d,%u)", h, sector));
}
void SetValid(DriverHandle h, int32_t v) { F().Record(Format("DiskArray_SetValidFlag(%d,%d)", h, v)); }
int32_t Validate(DriverHandle h) {
    F().Record(Format("DiskArray_ValidateMirror(%d)", h));
    return F().validateResult;
}
void Abort(DriverHandle h) { F().Record(Format("DiskArray_AbortMirrorRebuilding(%d)", h)); }
int32_t VerifyBlock(DeviceId id, uint32_t first, uint32_t count, int32_t fix, int32_t* repaired) {
    F().Record(Format("DiskArray_VerifyMirrorBlock(%u,%u,%u,%d)", id, first, count, fix));
    // With a hook, setting the repaired count is the hook's job, and the pointer it gets may be
    // null.
    if (F().verifyBlock) return F().verifyBlock(first, count, fix, repaired);
    if (repaired) *repaired = 0;
    return 1;
}
uint32_t GetRebuiltEx(DeviceId id) {
    F().Record(Format("DiskArray_GetRebuiltSectorEx(%u)", id));
    return F().RebuiltSectorEx(id);
}
// Unlike SetRebuilt, which only records, this keeps the sector by device id, so GetRebuiltEx can
// read it back later.
void SetRebuiltEx(DeviceId id, uint32_t sector) {
    F().Record(Format("DiskArray_SetRebuiltSectorEx(%u,%u)", id, sector));
    F().SetRebuiltSectorEx(id, sector);
}
DriverHandle OpenMonitor() { return F().openMonitorResult; }
int32_t WaitForFailure(DriverHandle h, FailureEvent* event, DriverStopEvent stop) {
    // Returns 0 at once when there is no hook. A test that needs a real wait has to block in the
    // hook and watch stop there.
    return F().waitForFailure ? F().waitForFailure(h, event, stop) : 0;
}
int32_t RaiseError(FailureEvent* event) { return F().raiseError ? F().raiseError(event) : 0; }
void ReleaseEventData(uint32_t token) { F().NoteReleased(token); }

DriverHandle FindFirst(DeviceId parent, DeviceEntry* entry) {
    auto& f = F();
    std::lock_guard lock(f.searchMutex());
    std::vector<DeviceId> children;
    // Callers ask for the top with DEVICE_ID_TOP_LEVEL, while top-level nodes are stored with
    // DEVICE_ID_NONE as their parent.
    const DeviceId wanted = parent == DEVICE_ID_TOP_LEVEL ? DEVICE_ID_NONE : parent;
    // Walks order_, so children come out in the order the test added them.
    for (DeviceId id : f.order_)
        if (f.devices_.at(id).parent == wanted) children.push_back(id);
    // No handle is made for an empty result, so there is nothing to close and openSearches stays
    // as it was.
    if (children.empty()) return DRIVER_HANDLE_NONE;
    // The running count doubles as the handle, so a handle is not used twice, even after its
    // search was closed.
    const DriverHandle handle = ++f.openSearches;
    f.searches_[handle] = children;
    f.searchPos_[handle] = 1;
    *entry = f.devices_.at(children[0]).entry;
    return handle;
}

}  // namespace

FakeDriver::FakeDriver() {
    // Thrown before current is changed, so the first instance goes on working.
    if (current) throw std::logic_error("one FakeDriver at a time");
    current = this;
    DriverFunctions t;
    t.RAIDController_GetNum = GetNum;
    t.RAIDController_GetInfo = GetInfo;
    t.DiskArray_FindFirst = FindFirst;
    t.DiskArray_FindNext = FindNext;
    t.DiskArray_FindClose = FindClose;
    t.DiskArray_GetStatus = GetStatus;
    t.DiskArray_RescanAll = Ok0;
    t.DiskArray_CreateMirror = CreateMirror;
    t.DiskArray_CreateSpan = CreateSpan;
    t.DiskArray_CreateStripping = CreateStripe;
    t.DiskArray_CreateRAID10 = CreateRaid10;
    t.DiskArray_SetArrayName = SetName;
    t.DiskArray_RemoveStripping = RemoveStripe;
    t.DiskArray_RemoveSpan = IdOp;
    t.DiskArray_RemoveMirror = RemoveMirror;
    t.DiskArray_AddMirrorDisk = AddMirrorDisk;
    t.DiskArray_AddSpareDisk = IdIdOp;
    t.DiskArray_RemoveSpareDisk = IdOp;
    t.DiskArray_SetTransferMode = TransferOp;
    t.DiskArray_ReadPhysicalDiskSectors = ReadSectors;
    t.DiskArray_WritePhysicalDiskSectors = WriteSectors;
    t.DiskArray_BeginRebuildingMirror = BeginRebuild;
    t.DiskArray_QueryRebuildingBlockSize = BlockSize;
    t.DiskArray_RebuildMirrorBlock = RebuildBlock;
    t.DiskArray_SetRebuiltSector = SetRebuilt;
    t.DiskArray_SetValidFlag = SetValid;
    t.DiskArray_ValidateMirror = Validate;
    t.DiskArray_AbortMirrorRebuilding = Abort;
    t.DiskArray_VerifyMirrorBlock = VerifyBlock;
    t.DiskArray_GetRebuiltSectorEx = GetRebuiltEx;
    t.DiskArray_SetRebuiltSectorEx = SetRebuiltEx;
    t.DiskArray_OpenFailureMonitor = OpenMonitor;
    t.DiskArray_WaitForFailure = WaitForFailure;
    t.DiskArray_RaiseError = RaiseError;
    t.DiskArray_ReleaseEventData = ReleaseEventData;
    std::string error;
    // FromTable can turn the table down; the reason it gives then becomes the exception's text.
    driver_ = Driver::FromTable(t, error);
    if (!driver_) throw std::logic_error(error);
}

// Lets the next test build its own instance.
FakeDriver::~FakeDriver() { current = nullptr; }

std::vector<uint32_t> FakeDriver::ReleasedTokens() const {
    std::lock_guard lock(releasedMutex_);
    return releasedTokens_;
}

void FakeDriver::NoteReleased(uint32_t token) {
    std::lock_guard lock(releasedMutex_);
    releasedTokens_.push_back(token);
}

void FakeDriver::Record(std::string call) {
    std::lock_guard lock(recordMutex_);
    calls.push_back(std::move(call));
}

// Hands out a copy made under the lock. Use it instead of reading calls directly while another
// thread may still be driving.
std::vector<std::string> FakeDriver::Calls() const {
    std::lock_guard lock(recordMutex_);
    return calls;
}

uint32_t FakeDriver::RebuiltSectorEx(DeviceId id) const {
    std::lock_guard lock(recordMutex_);
    const auto it = rebuiltSectors_.find(id);
    // A device whose sector was never set reads as 0.
    return it == rebuiltSectors_.end() ? 0 : it->second;
}

void FakeDriver::SetRebuiltSectorEx(DeviceId id, uint32_t sector) {
    std::lock_guard lock(recordMutex_);
    rebuiltSectors_[id] = sector;
}

DeviceId FakeDriver::Add(const DeviceStatus& status, DeviceId parent, bool isSpare) {
    return AddWithEntryKind(status, status.type, parent, isSpare);
}

DeviceId FakeDriver::AddWithEntryKind(const DeviceStatus& status, int32_t entryKind, DeviceId parent, bool isSpare) {
    const DeviceId id = nextId_++;
    Node node;
    node.status = status;
    // The parent is kept twice and must agree: searches go by node.parent, while status reads
    // return status.parent. Whatever parent the given status held is overwritten.
    node.status.parent = parent;
    node.parent = parent;
    // entryKind is what a search reports, and it may differ from the type that a status read
    // gives; Add makes them equal.
    node.entry = DeviceEntry{id, entryKind, isSpare ? 1 : 0};
    devices_[id] = node;
    order_.push_back(id);
    return id;
}

DeviceStatus DiskStatus(const std::string& model, uint32_t capacity, int32_t state, uint32_t controller,
                        uint32_t channel, uint32_t device) {
    // Zeroed first, so every field not set below reads as 0 or empty text.
    DeviceStatus s{};
    s.controller = controller;
    s.channel = channel;
    s.device = device;
    s.type = DeviceKind_HardDisk;
    SetFieldText(s.modelName, model);
    s.capacity = capacity;
    s.state = state;
    s.parent = DEVICE_ID_NONE;
    s.transferClass = TransferClass_UltraDma;
    // Equal to maxUltraDmaMode below, so the disk starts at its highest mode; a test for a slowed
    // disk lowers it before adding.
    s.transferMode = 5;
    s.maxMwDmaMode = 2;
    s.maxUltraDmaMode = 5;
    return s;
}

DeviceStatus ArrayStatus(uint16_t type, uint16_t layout, const std::string& name, uint32_t capacity, int32_t state) {
    DeviceStatus s{};
    s.type = type;
    s.layout = layout;
    SetFieldText(s.arrayName, name);
    s.capacity = capacity;
    s.state = state;
    s.parent = DEVICE_ID_NONE;
    // The same for every array built here. A test that needs distinct numbers must change them
    // before Add, which stores a copy.
    s.arrayNumber = 1;
    return s;
}

}  // namespace arvenza::testing
