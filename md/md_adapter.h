// The md driver as the driver library sees it: one object per process (the
// C entry points forward to it) that reads the machine into a Snapshot,
// answers the enumeration and status calls from it, and runs the failure
// monitor. Every call may come from any thread; one lock guards the state.
#pragma once

#include <chrono>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "driver/driver_api.h"
#include "kernel_events.h"
#include "md_paths.h"
#include "md_snapshot.h"
#include "sector_store.h"

namespace arvenza::md {

// How often the failure monitor reads the kernel's state while no kernel
// event (a uevent, md's event on /proc/mdstat) wakes it earlier.
inline constexpr int kMonitorPollMilliseconds = 1000;
// The copy block the core's loops work in: 8 MiB, large enough that md's
// own pace is not held back by the windows between blocks.
inline constexpr uint32_t kCopyBlockSectors = 16384;
// A block of a copy or a verification that md does not move on for this
// long has failed.
inline constexpr int kNoProgressSeconds = 60;
// How long md may stay idle over a degraded mirror before its recovery
// starts (it takes a spare in its own thread) until a copy counts as given up.
inline constexpr int kRecoveryStartSeconds = 5;
// How far md may copy ahead of the block the core waits for: about this
// long at md's pace (at least one block). md waits for all its writes each
// time it passes half way to sync_max, so a short window slows it down; a
// pause holds md about this long after the block it asked for.
inline constexpr int kCopyLookaheadMilliseconds = 1000;
// How often a waiting block call reads md's whole state (failures, bad
// blocks) besides its live position.
inline constexpr int kCopyStateMilliseconds = 50;
// How often a waiting block call looks at md's progress.
inline constexpr int kProgressPollMicroseconds = 1000;

class MdAdapter {
public:
    static MdAdapter& Instance();
    explicit MdAdapter(MdPaths paths);

    // Empty when the driver can work here; else the one sentence that says
    // why not (no md in this kernel, not root, no mdadm).
    std::string Unavailability() const;

    int32_t ControllerCount();
    bool ControllerInfoOf(int32_t index, ControllerInfo* info);
    DriverHandle FindFirst(DeviceId parent, DeviceEntry* entry);
    bool FindNext(DriverHandle search, DeviceEntry* entry);
    void FindClose(DriverHandle search);
    bool Status(DeviceId id, DeviceStatus* status);
    bool Rescan();
    uint32_t ConfigurationCount();

    // Changes, sector access and copies (md_changes.cpp, md_copies.cpp).
    DeviceId CreateMirror(const DeviceId* members, int32_t count, const char* name);
    DeviceId CreateSpan(const DeviceId* members, int32_t count, const char* name);
    DeviceId CreateStripe(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name);
    DeviceId CreateRaid10(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name);
    bool SetArrayName(DeviceId array, const char* name);
    // `kind` is the kind the caller takes the array for; `mode` as RemoveMirror's.
    bool RemoveArray(DeviceId array, uint16_t kind, int32_t mode);
    bool AddMirrorDisk(DeviceId mirror, DeviceId disk);
    bool AddSpareDisk(DeviceId mirror, DeviceId disk);
    bool RemoveSpareDisk(DeviceId disk);
    bool SetTransferMode(DeviceId disk, int32_t classCode, int32_t mode);
    bool ReadSectors(int32_t controller, int32_t channel, int32_t device, uint32_t first, uint32_t count,
                     void* buffer);
    bool WriteSectors(int32_t controller, int32_t channel, int32_t device, uint32_t first, uint32_t count,
                      const void* buffer);
    DriverHandle BeginCopy(DeviceId mirror);
    uint32_t CopyBlockSize();
    bool CopyBlock(DriverHandle copy, uint32_t first, uint32_t count, int32_t operation);
    void SetCopyPosition(DriverHandle copy, uint32_t sector);
    void SetCopyValidFlag(DriverHandle copy, int32_t value);
    bool ValidateMirror(DriverHandle copy);
    void AbortCopy(DriverHandle copy);
    bool VerifyBlock(DeviceId mirror, uint32_t first, uint32_t count, bool fix, int32_t* repaired);
    uint32_t StoredPosition(DeviceId mirror);
    void StorePosition(DeviceId mirror, uint32_t sector);

    DriverHandle OpenMonitor();
    bool WaitForEvent(DriverHandle monitor, FailureEvent* event, DriverStopEvent stop);
    bool NextEvent(FailureEvent* event);

    // Refuses a call the driver does not carry out, saying why on the
    // standard error (the console's journal).
    void Refuse(const std::string& operation, const std::string& why);
    const std::string& lastRefusal() const { return lastRefusal_; }

    const MdPaths& paths() const { return paths_; }

private:
    struct Search {
        std::vector<DeviceEntry> entries;
        size_t next = 0;
    };
    struct ArrayDetail {
        std::string name, uuid;
    };
    // A copy md does for the core: a recovery or resync held by sync_max
    // windows, or repair windows over a mirror that needs no recovery.
    struct Copy {
        int minor = -1;
        bool recovery = false;
        uint64_t windowEnd = 0;  // the sync_max written last
        // md's pace, from the blocks done so far (sectors per second; 0
        // before the second block), for how far the window runs ahead.
        double pace = 0;
        uint64_t lastEnd = 0;
        std::chrono::steady_clock::time_point lastDoneAt;
        // What md had marked when the copy began: on the members copied
        // from, only a member failing or a bad block recorded during the
        // copy fails it.
        std::set<std::string> faultyAtBegin;
        std::string badBlocksAtBegin;
        // The members copied onto (not in sync when the copy began; all of
        // them for repair windows): a write error or a bad block on one
        // fails the copy whenever md recorded it, even in md's own recovery
        // before the copy began.
        std::set<std::string> targets;
    };
    struct Monitor {
        std::unique_ptr<Snapshot> seen;
        std::deque<FailureEvent> pending;
        std::unique_ptr<KernelEvents> wakes;  // used by the waiting thread only
    };
    // All below with mutex_ held.
    void Reload();
    std::string NameOf(const std::string& blockName);
    DriverHandle TakeHandle();
    ArrayDetail DetailOf(const std::string& blockName);
    // Runs mdadm with `args`; on failure refuses `operation` with mdadm's words.
    bool Mdadm(const std::string& operation, const std::vector<std::string>& args);
    std::string FreeArrayDevice() const;
    DeviceId Create(const std::string& operation, const DeviceId* members, int32_t count, const std::string& level,
                    uint32_t chunkKiB, const char* name, int spares);
    // The md folder of an array's sysfs entry, and writes to it.
    std::string MdFile(const MdArray& md, const std::string& file) const;
    bool MdWrite(const MdArray& md, const std::string& file, const std::string& value);
    // md's current reading of one array, fresh from sysfs.
    std::optional<MdArray> Fresh(int minor) const;
    const DiskNode* Usable(const std::string& operation, DeviceId disk, const std::string& ownUuid = {});
    // The copy lost data: on its sources since it began, on its targets ever.
    bool Lost(const Copy& copy, const MdArray& md) const;
    bool RunWindow(const MdArray& md, const std::string& action, uint64_t first, uint64_t end, uint64_t* mismatches);

    MdPaths paths_;
    std::recursive_mutex mutex_;
    std::unique_ptr<Snapshot> snapshot_;
    std::string namesFor_;  // the arrays' lines of /proc/mdstat the cached names belong to
    std::map<std::string, ArrayDetail> names_;
    SectorStore store_;
    std::map<DriverHandle, Copy> copies_;
    std::map<DriverHandle, Search> searches_;
    std::map<DriverHandle, Monitor> monitors_;
    DriverHandle lastMonitor_ = DRIVER_HANDLE_NONE;
    DriverHandle nextHandle_ = 1;
    std::string lastRefusal_;
};

}  // namespace arvenza::md
