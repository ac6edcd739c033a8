// An in-process driver for tests: a small table of controllers, devices and
// arrays. Status calls can be made to fail per id; searches are counted so a
// test sees every opened search closed exactly once; every call is logged.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "driver/driver_binding.h"

namespace arvenza::testing {

class FakeDriver {
public:
    FakeDriver();   // becomes the current fake; only one exists at a time
    ~FakeDriver();
    FakeDriver(const FakeDriver&) = delete;
    FakeDriver& operator=(const FakeDriver&) = delete;

    // The binding over this fake's table.
    const Driver& driver() const { return *driver_; }

    // Adds a device with `status` below `parent` (DEVICE_ID_NONE = top level)
    // and returns its id. The entry's kind defaults to the status type.
    DeviceId Add(const DeviceStatus& status, DeviceId parent = DEVICE_ID_NONE, bool isSpare = false);
    // Adds a child whose enumeration entry says `entryKind` (may differ from
    // the status type, as a driver may report).
    DeviceId AddWithEntryKind(const DeviceStatus& status, int32_t entryKind, DeviceId parent, bool isSpare = false);

    DeviceStatus& Status(DeviceId id) { return devices_.at(id).status; }
    void FailStatusOf(DeviceId id) { failingStatus_.insert(id); }
    // Status calls per id, failed ones included (the user-interface thread's).
    std::map<DeviceId, int> statusReads;
    // Task workers read statuses beside the test's thread.
    void CountStatusRead(DeviceId id) {
        std::lock_guard lock(recordMutex_);
        ++statusReads[id];
    }

    void AddController(const ControllerInfo& info) { controllers_.push_back(info); }

    int openSearches = 0;
    int closedSearches = 0;
    int openSearchesNow() const {
        std::lock_guard lock(searchMutex_);
        return openSearches - closedSearches;
    }
    // Held by the searches: a task's thread enumerates beside the
    // user-interface thread.
    std::mutex& searchMutex() const { return searchMutex_; }
    std::vector<std::string> calls;  // "DiskArray_RebuildMirrorBlock(7,10,64,2)"
    // Appends to `calls`; worker threads of tasks call the driver too.
    void Record(std::string call);
    // A copy of `calls` taken under the lock Record holds: read this while
    // a task's thread may still call the driver.
    std::vector<std::string> Calls() const;
    // The stored copy position of DiskArray_GetRebuiltSectorEx (0 until set).
    uint32_t RebuiltSectorEx(DeviceId id) const;
    void SetRebuiltSectorEx(DeviceId id, uint32_t sector);

    // Overrides for the mirror operations; the defaults succeed.
    std::function<int32_t(uint32_t first, uint32_t count, int32_t op)> rebuildBlock;
    std::function<int32_t(uint32_t first, uint32_t count, int32_t fix, int32_t* repaired)> verifyBlock;
    uint32_t rebuildBlockSize = 64;
    // Every DiskArray_RemoveMirror call: {array, mode}. Kept apart from
    // `calls` so existing call logs stay as they were.
    std::vector<std::pair<DeviceId, int32_t>> removedMirrors;
    DriverHandle beginRebuildResult = 7;
    int32_t validateResult = 1;  // what DiskArray_ValidateMirror answers
    // Overrides for DiskArray_AddMirrorDisk (default: succeeds).
    std::function<int32_t(DeviceId mirror, DeviceId disk)> addMirrorDisk;

    // The failure monitor's calls. The defaults: a monitor whose waits end at
    // once. The wait and raise overrides run on the monitor thread; set
    // them before it starts.
    DriverHandle openMonitorResult = 1;
    std::function<int32_t(DriverHandle, FailureEvent*, DriverStopEvent)> waitForFailure;
    std::function<int32_t(FailureEvent*)> raiseError;
    // Every token handed back through DiskArray_ReleaseEventData.
    std::vector<uint32_t> ReleasedTokens() const;
    void NoteReleased(uint32_t token);

    // Every creation call, in order: "Mirror", "Stripe", "Span", "RAID10".
    struct CreateCall {
        std::string operation;
        std::vector<DeviceId> members;
        int32_t blockSizeCode = 0;
        std::string name;
    };
    std::vector<CreateCall> createCalls;
    // Answers a creation call; unset: every creation fails.
    std::function<DeviceId(const CreateCall&)> onCreate;
    // Every DiskArray_RemoveStripping call.
    std::vector<DeviceId> removedStripes;

    // Sector images for physical reads and writes, keyed by location.
    std::map<std::tuple<int, int, int>, std::vector<uint8_t>> disks;

    static FakeDriver* current;

    struct Node {
        DeviceStatus status{};
        DeviceEntry entry{};
        DeviceId parent = DEVICE_ID_NONE;
    };
    std::map<DeviceId, Node> devices_;
    std::vector<DeviceId> order_;
    std::set<DeviceId> failingStatus_;
    std::vector<ControllerInfo> controllers_;
    std::map<DriverHandle, std::vector<DeviceId>> searches_;
    std::map<DriverHandle, size_t> searchPos_;

private:
    mutable std::mutex searchMutex_;
    mutable std::mutex releasedMutex_;
    std::vector<uint32_t> releasedTokens_;
    mutable std::mutex recordMutex_;
    std::map<DeviceId, uint32_t> rebuiltSectors_;
    std::unique_ptr<Driver> driver_;
    DeviceId nextId_ = 100;
    DriverHandle nextSearch_ = 1;
};

// Status records for table setups.
DeviceStatus DiskStatus(const std::string& model, uint32_t capacity, int32_t state = DeviceState_Normal,
                        uint32_t controller = 0, uint32_t channel = 0, uint32_t device = 0);
DeviceStatus ArrayStatus(uint16_t type, uint16_t layout, const std::string& name, uint32_t capacity,
                         int32_t state = DeviceState_Normal);

}  // namespace arvenza::testing
