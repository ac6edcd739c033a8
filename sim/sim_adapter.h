// The simulated adapter as the driver library sees it: one object per
// process (the C entry points forward to it) that keeps the adapter folder's
// state current, answers the enumeration and status calls, makes changes
// under the folder lock, and runs the mirror copies and the failure monitor.
#pragma once

#include <cstdint>
#include <deque>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <unordered_map>
#include <string>
#include <vector>

#include "array_rules.h"
#include "disk_image.h"
#include "event_queue.h"
#include "metadata_sectors.h"
#include "sim_model.h"
#include "state_store.h"

namespace arvenza::sim {

// How soon a state that could not be read is read again.
inline constexpr std::chrono::seconds kOfflineRetryInterval{1};

class SimAdapter {
public:
    static SimAdapter& Instance();

    SimAdapter() = default;
    SimAdapter(const SimAdapter&) = delete;
    SimAdapter& operator=(const SimAdapter&) = delete;

    bool SelectFolder(const char* folder);

    // Controllers, enumeration, status.
    int32_t ControllerCount();
    bool ControllerInfoOf(int32_t index, ControllerInfo* info);
    DriverHandle FindFirst(DeviceId parent, DeviceEntry* entry);
    bool FindNext(DriverHandle search, DeviceEntry* entry);
    void FindClose(DriverHandle search);
    bool Status(DeviceId id, DeviceStatus* status);
    bool Rescan();

    // Configuration changes.
    DeviceId CreateMirror(const DeviceId* members, int32_t count, const char* name);
    DeviceId CreateSpan(const DeviceId* members, int32_t count, const char* name);
    DeviceId CreateStripe(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name);
    DeviceId CreateRaid10(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name);
    bool SetArrayName(DeviceId array, const char* name);
    bool RemoveArray(DeviceId array, ArrayKind kind, int32_t mode);
    bool AddMirrorDisk(DeviceId mirror, DeviceId disk);
    bool AddSpareDisk(DeviceId mirror, DeviceId disk);
    bool RemoveSpareDisk(DeviceId disk);
    bool SetTransferMode(DeviceId disk, int32_t classCode, int32_t mode);

    // Sector access to one disk, by its 0-based location.
    bool ReadPhysical(int32_t controller, int32_t channel, int32_t device, uint32_t first, uint32_t count,
                      void* buffer);
    bool WritePhysical(int32_t controller, int32_t channel, int32_t device, uint32_t first, uint32_t count,
                       const void* buffer);

    // Mirror copies and verification.
    DriverHandle BeginMirrorCopy(DeviceId mirror);
    uint32_t RebuildBlockSize();
    bool CopyMirrorBlock(DriverHandle copy, uint32_t first, uint32_t count, int32_t operation);
    void SetCopyPosition(DriverHandle copy, uint32_t sector);
    void SetCopyValidFlag(DriverHandle copy, int32_t value);
    bool ValidateMirror(DriverHandle copy);
    void AbortMirrorCopy(DriverHandle copy);
    bool VerifyMirrorBlock(DeviceId mirror, uint32_t first, uint32_t count, bool fix, int32_t* repaired);
    uint32_t StoredPosition(DeviceId mirror);
    // An interrupted copy of `mirror` and whether it may go on from its
    // recorded position (metadata_sectors.h, CopyRecord).
    bool InterruptedCopyOf(DeviceId mirror, InterruptedCopy* copy);
    void StorePosition(DeviceId mirror, uint32_t sector);

    // Watching from outside: a count that moves with every change of the
    // configuration seen here (another process's save, a hand edit, an own
    // change, a copy whose owner ended), and who holds a mirror's copy
    // (enum CopyOwnerState).
    uint32_t ConfigurationCount();
    int32_t CopyOwnerOf(DeviceId mirror);

    // Failure monitor.
    DriverHandle OpenMonitor();
    bool WaitForEvent(DriverHandle monitor, FailureEvent* event, DriverStopEvent stop);
    bool NextEvent(FailureEvent* event);

private:
    struct Search {
        std::vector<DeviceEntry> entries;
        size_t next = 0;
    };
    struct Monitor {
        std::unique_ptr<EventReader> reader;
        // Shared with a wait that polls it outside the adapter lock.
        std::shared_ptr<EventFileWatch> watch;
        std::deque<QueuedEvent> pending;
    };
    // The mirror of an open copy that is still the copy in progress
    // (Synchronizing, owned by this process); null for a stale one. Under
    // the lock.
    const SimArray* LiveCopyMirror(DriverHandle copy);
    struct Copy {
        Uid mirror = kNoUid;
        bool targetCopied = false;  // its valid flag was cleared: the copy reached the end
    };

    // All below run with mutex_ held.
    void EnsureFolder();
    // How hard Refresh looks for another process's change. Calls that open
    // a sequence (the controller count and the top-level search a tree
    // fill starts with, a new monitor) check the state file's identity;
    // the calls within a sequence only read the generation counter, which
    // every save bumps. Without a counter every call checks the identity.
    enum class Check { Counter, Identity, Reload };
    bool Refresh(Check check = Check::Counter);
    bool RefreshState(Check check);
    // Aborts that could not be saved (the state unreadable or unwritable)
    // are saved by the first refresh that finds the state again, so no
    // copy stays claimed by a handle that no longer exists.
    void SaveOwedAborts();
    // Rebuilds the lookups below from state_; after every change of state_.
    void Reindex();
    // A copy open in another process whose owner has died reads NeedsRebuild
    // (the file still names the owner); returns online_.
    bool ReleaseGoneOwners();
    const SimDevice* DeviceOfUid(Uid uid) const;
    const SimArray* ArrayOfUid(Uid uid) const;
    Uid ParentOfUid(Uid uid) const;
    void Report(const std::string& message);
    void SyncImages();
    std::shared_ptr<DiskImage> ImageFor(const AdapterState& state, Uid disk);
    // Makes a change under the folder lock; `change` returns false (with
    // why_) to refuse it. Config sectors of the disks in `changes` follow.
    bool Mutate(const std::function<bool(AdapterState&, ChangeSet&)>& change);
    void WriteConfigSectors(const AdapterState& state, const ChangeSet& changes);
    void Refuse(const char* operation);

    const SimDevice* VisibleDevice(DeviceId id) const;
    const SimArray* ArrayOfHandle(DeviceId id) const;
    // A device or array handle's uid, or kNoUid when stale.
    Uid UidOf(DeviceId id) const;
    DeviceId HandleOfUid(Uid uid) const;
    bool UidsOf(const DeviceId* ids, int32_t count, std::vector<Uid>& out) const;
    DeviceId Create(const char* operation, const DeviceId* members, int32_t count,
                    const std::function<Uid(AdapterState&, const std::vector<Uid>&, ChangeSet&)>& create);
    const SimDevice* DiskAt(int32_t controller, int32_t channel, int32_t device) const;
    // The image of the usable disk at a location, or null.
    std::shared_ptr<DiskImage> PhysicalImage(int32_t controller, int32_t channel, int32_t device);
    std::vector<Uid> MirrorDisks(Uid mirror) const;
    // The record a copy of `mirror` beginning now writes (position 0).
    CopyRecord CopyRecordNow(Uid mirror) const;
    // The record every usable disk of `mirror` carries alike (the lowest of
    // their positions), or none when their halves or counts differ or one
    // cannot be read; `anyPending`: one of them says a copy is unfinished.
    std::optional<CopyRecord> AgreedCopyRecord(Uid mirror, bool* anyPending = nullptr);
    // The mirror whose copy this instance runs and `disk` belongs to, or
    // kNoUid: a physical write there is that copy's own (a mirror inside a
    // RAID 1/0 is copied by the program, disk to disk).
    Uid MirrorOfOwnCopy(Uid disk);
    bool FillEvent(const QueuedEvent& queued, FailureEvent* event) const;
    bool PopEvent(Monitor& monitor, FailureEvent* event);

    std::recursive_mutex mutex_;
    std::string folder_;
    std::unique_ptr<StateStore> store_;
    AdapterState state_;
    std::optional<FileIdentity> identity_;
    GenerationCounter generation_;
    uint64_t seenGeneration_ = 0;
    // Constant-time lookups into state_ (positions in its vectors): a
    // status read or a search costs the same with 2048 disks as with 4.
    struct Index {
        std::unordered_map<Uid, size_t> devices, arrays;
        std::unordered_map<Uid, Uid> parents;  // member or spare -> its array
        std::unordered_map<Uid, Uid> firstLeaf;  // array -> its first leaf disk
        // Present devices of each (controller, channel), by device number.
        std::map<std::pair<int, int>, std::vector<size_t>> channels;
        std::vector<size_t> freeDevices;  // present, in no array, by location
        int copiesElsewhere = 0;  // arrays whose open copy belongs to another instance
    } index_;
    bool online_ = false;
    // When a state that could not be read (a transient cause such as no
    // free descriptor) is read again, even though the file is unchanged.
    std::chrono::steady_clock::time_point offlineRetryAt_{};
    // Moved by every state_ that differs from the one before (see ConfigurationCount).
    uint32_t changeCount_ = 0;
    std::string lastReported_;
    std::string why_;
    std::map<Uid, std::shared_ptr<DiskImage>> images_;
    std::map<DriverHandle, Search> searches_;
    std::map<DriverHandle, Copy> copies_;
    std::vector<Uid> abortsOwed_;
    std::map<DriverHandle, Monitor> monitors_;
    DriverHandle nextHandle_ = 1;
    DriverHandle lastMonitor_ = DRIVER_HANDLE_NONE;
    DriverHandle TakeHandle();
};

}  // namespace arvenza::sim
