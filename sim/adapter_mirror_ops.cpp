// The adapter object's data path: physical sector access, the block copies
// of a mirror rebuild, verification, and the stored rebuild position.
#include <unistd.h>

#include <algorithm>

#include "layout_map.h"
#include "metadata_sectors.h"
#include "sim_adapter.h"

namespace arvenza::sim {

namespace {

bool IsCopyOperation(int32_t operation) {
    return operation == MirrorOperation_Rebuild || operation == MirrorOperation_CreateDuplicate ||
           operation == MirrorOperation_Duplicate;
}

struct ImagePiece {
    std::shared_ptr<DiskImage> source, target;
    uint64_t sourceFirst, targetFirst, count;
};

// Pairs every piece of a mirror range with the images it reads and writes;
// false when the range cannot be mapped or an image is missing.
template <typename ImageLookup>
bool PlanImagePieces(const AdapterState& state, Uid mirror, uint32_t first, uint32_t count, ImageLookup imageFor,
                     std::vector<ImagePiece>& work) {
    std::vector<MirrorPiece> pieces;
    if (!PlanMirrorRange(state, mirror, first, count, pieces)) return false;
    for (const MirrorPiece& p : pieces) {
        auto source = imageFor(p.source.disk);
        auto target = imageFor(p.target.disk);
        if (!source || !target) return false;
        work.push_back({source, target, p.source.first, p.target.first, p.source.count});
    }
    return true;
}

}  // namespace

const SimDevice* SimAdapter::DiskAt(int32_t controller, int32_t channel, int32_t device) const {
    const SimDevice* d = state_.DeviceAt({controller, channel, device});
    if (!d || d->deviceClass != DeviceClass::HardDisk || !d->present || d->state == DeviceState_Disabled) return nullptr;
    return d;
}

std::shared_ptr<DiskImage> SimAdapter::PhysicalImage(int32_t controller, int32_t channel, int32_t device) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return nullptr;
    const SimDevice* d = DiskAt(controller, channel, device);
    return d ? ImageFor(state_, d->uid) : nullptr;
}

bool SimAdapter::ReadPhysical(int32_t controller, int32_t channel, int32_t device, uint32_t first, uint32_t count,
                              void* buffer) {
    if (!buffer) return false;
    const auto image = PhysicalImage(controller, channel, device);
    return image && image->Read(first, count, buffer);
}

bool SimAdapter::WritePhysical(int32_t controller, int32_t channel, int32_t device, uint32_t first, uint32_t count,
                               const void* buffer) {
    if (!buffer) return false;
    const auto image = PhysicalImage(controller, channel, device);
    if (!image) return false;
    // Data written behind a copy's back: counted before it is written, so
    // an interrupted copy never trusts a half that may hold it.
    const bool data = first < METADATA_FIRST_SECTOR || uint64_t{first} + count > DATA_FIRST_SECTOR;
    const bool config = first <= CONFIG_SECTOR && uint64_t{first} + count > CONFIG_SECTOR;
    if (count > 0 && (data || config)) {
        std::lock_guard lock(mutex_);
        const SimDevice* d = DiskAt(controller, channel, device);
        if (!d) return false;
        const Uid disk = d->uid;
        const Uid copied = MirrorOfOwnCopy(disk);
        if (data && copied == kNoUid &&
            !Mutate([disk](AdapterState& next, ChangeSet&) { return CountDataWrite(next, disk); }))
            return false;
        // A copy that moves the data itself (a mirror inside a RAID 1/0)
        // stores its position in this sector: what it copied goes to stable
        // storage first, as SetCopyPosition does for the adapter's copies.
        if (config && copied != kNoUid)
            for (Uid leaf : MirrorDisks(copied))
                if (auto leafImage = ImageFor(state_, leaf); !leafImage || !leafImage->SyncData()) return false;
    }
    return image->Write(first, count, buffer);
}

Uid SimAdapter::MirrorOfOwnCopy(Uid disk) {
    for (const auto& [handle, copy] : copies_) {
        const SimArray* mirror = state_.FindArray(copy.mirror);
        if (!mirror || mirror->state != DeviceState_Synchronizing || !OwnedHere(*mirror)) continue;
        for (Uid leaf : state_.LeafDisks(copy.mirror))
            if (leaf == disk) return copy.mirror;
    }
    return kNoUid;
}

std::optional<CopyRecord> SimAdapter::AgreedCopyRecord(Uid mirror, bool* anyPending) {
    bool pending = false;
    bool agree = true;
    std::optional<CopyRecord> recorded;
    for (Uid disk : MirrorDisks(mirror)) {
        CopyRecord r;
        const auto image = ImageFor(state_, disk);
        if (!image || !ReadCopyRecord(*image, r)) {
            agree = false;
            continue;
        }
        pending = pending || r.pending;
        if (!recorded) {
            recorded = r;
        } else if (r.source != recorded->source || r.target != recorded->target ||
                   r.sourceWrites != recorded->sourceWrites || r.targetWrites != recorded->targetWrites) {
            agree = false;  // e.g. a spare that took the target's place carries none
        } else {
            // A copy ended between the disks' stores of one position: the
            // lower one holds on every disk.
            recorded->position = std::min(recorded->position, r.position);
            recorded->pending = recorded->pending || r.pending;
        }
    }
    if (anyPending) *anyPending = pending;
    if (!agree) return std::nullopt;
    return recorded;
}

CopyRecord SimAdapter::CopyRecordNow(Uid mirror) const {
    CopyRecord record;
    Uid source, target;
    if (!MirrorHalves(state_, mirror, source, target)) return record;
    record.source = HalfIdentity(state_, source);
    record.target = HalfIdentity(state_, target);
    record.sourceWrites = HalfDataWrites(state_, source);
    record.targetWrites = HalfDataWrites(state_, target);
    return record;
}

std::vector<Uid> SimAdapter::MirrorDisks(Uid mirror) const {
    std::vector<Uid> disks;
    for (Uid leaf : state_.LeafDisks(mirror))
        if (IsUsable(state_, leaf)) disks.push_back(leaf);
    return disks;
}

DriverHandle SimAdapter::BeginMirrorCopy(DeviceId mirror) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return DRIVER_HANDLE_NONE;
    const SimArray* a = ArrayOfHandle(mirror);
    if (!a || a->kind != ArrayKind::Mirror) return DRIVER_HANDLE_NONE;
    const Uid uid = a->uid;
    for (const auto& [handle, copy] : copies_)
        if (copy.mirror == uid) {
            why_ = "a copy of this mirror is open already";
            Refuse("DiskArray_BeginRebuildingMirror");
            return DRIVER_HANDLE_NONE;
        }
    if (!Mutate([&](AdapterState& next, ChangeSet&) { return sim::BeginMirrorCopy(next, uid, why_); })) {
        Refuse("DiskArray_BeginRebuildingMirror");
        return DRIVER_HANDLE_NONE;
    }
    // A new record. The position an unfinished copy recorded stays while it
    // still holds (the same halves, nothing written since: a copy that goes
    // on, or one begun again before its first store); otherwise none until
    // this copy stores one.
    CopyRecord record = CopyRecordNow(uid);
    if (const auto old = AgreedCopyRecord(uid); old && old->pending && old->source == record.source &&
                                                old->target == record.target &&
                                                old->sourceWrites == record.sourceWrites &&
                                                old->targetWrites == record.targetWrites)
        record.position = old->position;
    record.pending = true;
    for (Uid disk : MirrorDisks(uid))
        if (auto image = ImageFor(state_, disk)) WriteCopyRecord(*image, record);
    const DriverHandle h = TakeHandle();
    copies_[h] = Copy{uid};
    return h;
}

uint32_t SimAdapter::RebuildBlockSize() {
    std::lock_guard lock(mutex_);
    return Refresh() ? state_.settings.rebuildBlockSectors : 0;
}

const SimArray* SimAdapter::LiveCopyMirror(DriverHandle copy) {
    auto it = copies_.find(copy);
    if (it == copies_.end() || !Refresh()) return nullptr;
    const SimArray* mirror = state_.FindArray(it->second.mirror);
    if (!mirror || mirror->state != DeviceState_Synchronizing || !OwnedHere(*mirror)) return nullptr;
    return mirror;
}

bool SimAdapter::CopyMirrorBlock(DriverHandle copy, uint32_t first, uint32_t count, int32_t operation) {
    std::vector<ImagePiece> work;
    {
        std::lock_guard lock(mutex_);
        if (operation != MirrorOperation_Initialize && !IsCopyOperation(operation)) return false;
        const SimArray* mirror = LiveCopyMirror(copy);
        if (!mirror) return false;
        const auto imageFor = [this](Uid disk) { return ImageFor(state_, disk); };
        if (!PlanImagePieces(state_, mirror->uid, first, count, imageFor, work)) return false;
    }
    // The data moves without the adapter lock: other mirrors go on meanwhile.
    for (const ImagePiece& p : work) {
        const bool ok = operation == MirrorOperation_Initialize
                            ? p.source->ZeroLater(p.sourceFirst, p.count) && p.target->ZeroLater(p.targetFirst, p.count)
                            : CopySectors(*p.source, p.sourceFirst, *p.target, p.targetFirst, p.count);
        if (!ok) return false;
    }
    return true;
}

// A copy that lost its mirror (a member failed, another process began the
// copy again) records nothing: its position and flag would land on the disk
// that replaced the one it copied to, which holds none of its data.
void SimAdapter::SetCopyPosition(DriverHandle copy, uint32_t sector) {
    std::lock_guard lock(mutex_);
    const SimArray* mirror = LiveCopyMirror(copy);
    if (!mirror) return;
    // The position promises the data below it to a later copy that goes on
    // from it: that data goes to stable storage first.
    const std::vector<Uid> disks = MirrorDisks(mirror->uid);
    for (Uid disk : disks)
        if (auto image = ImageFor(state_, disk); !image || !image->SyncData()) return;
    for (Uid disk : disks)
        if (auto image = ImageFor(state_, disk)) WriteRebuildPosition(*image, sector);
}

void SimAdapter::SetCopyValidFlag(DriverHandle copy, int32_t value) {
    std::lock_guard lock(mutex_);
    if (!LiveCopyMirror(copy)) return;
    auto it = copies_.find(copy);
    // Non-zero: the target half is still incomplete.
    it->second.targetCopied = value == 0;
    for (Uid disk : MirrorDisks(it->second.mirror))
        if (auto image = ImageFor(state_, disk)) WriteCopyPending(*image, value != 0);
}

bool SimAdapter::ValidateMirror(DriverHandle copy) {
    std::lock_guard lock(mutex_);
    auto it = copies_.find(copy);
    if (it == copies_.end()) return false;
    const Uid uid = it->second.mirror;
    const bool targetCopied = it->second.targetCopied;
    copies_.erase(it);
    if (!Refresh()) {
        abortsOwed_.push_back(uid);
        return false;
    }
    // The state may call the mirror whole only once its data is on stable
    // storage: a crash after the save must not leave a "Normal" mirror whose
    // copy was still in the page cache. Syncing the images first also
    // leaves the state file's own sync nothing to wait behind.
    bool durable = true;
    for (Uid disk : MirrorDisks(uid))
        if (auto image = ImageFor(state_, disk); !image || !image->SyncData()) durable = false;
    if (!durable) why_ = "the copied data could not be written to stable storage";
    const bool ok = durable && Mutate([&](AdapterState& next, ChangeSet& changes) {
        return sim::ValidateMirrorCopy(next, uid, targetCopied, changes, why_);
    });
    if (!ok) {
        Refuse("DiskArray_ValidateMirror");
        // The copy is over either way; a mirror left Synchronizing by a
        // refused validation needs another rebuild.
        if (online_) Mutate([&](AdapterState& next, ChangeSet&) { return sim::AbortMirrorCopy(next, uid); });
        if (!online_) abortsOwed_.push_back(uid);
        return false;
    }
    // A spare that took a failed member's place is a member now.
    for (Uid disk : MirrorDisks(uid))
        if (auto image = ImageFor(state_, disk)) {
            WriteCopyPending(*image, false);
            WriteConfigRole(*image, ConfigRole::Member);
        }
    return true;
}

void SimAdapter::AbortMirrorCopy(DriverHandle copy) {
    std::lock_guard lock(mutex_);
    auto it = copies_.find(copy);
    if (it == copies_.end()) return;
    const Uid uid = it->second.mirror;
    copies_.erase(it);
    if (!Refresh()) {
        abortsOwed_.push_back(uid);
        return;
    }
    for (Uid disk : MirrorDisks(uid))
        if (auto image = ImageFor(state_, disk)) image->FlushZeros();
    Mutate([&](AdapterState& next, ChangeSet&) { return sim::AbortMirrorCopy(next, uid); });
    if (!online_) abortsOwed_.push_back(uid);
}

bool SimAdapter::VerifyMirrorBlock(DeviceId mirrorId, uint32_t first, uint32_t count, bool fix, int32_t* repaired) {
    std::vector<ImagePiece> work;
    if (repaired) *repaired = 0;
    {
        std::lock_guard lock(mutex_);
        if (!Refresh()) return false;
        const SimArray* mirror = ArrayOfHandle(mirrorId);
        if (!mirror || mirror->kind != ArrayKind::Mirror || mirror->locked) return false;
        if (mirror->state != DeviceState_Normal && mirror->state != DeviceState_NeedsRebuild) return false;
        const auto imageFor = [this](Uid disk) { return ImageFor(state_, disk); };
        if (!PlanImagePieces(state_, mirror->uid, first, count, imageFor, work)) return false;
    }
    // Without fix a difference is only reported, so that a check can count
    // every differing block of the mirror.
    bool differed = false;
    for (const ImagePiece& p : work) {
        switch (CompareSectors(*p.source, p.sourceFirst, *p.target, p.targetFirst, p.count)) {
            case CompareResult::Equal: continue;
            case CompareResult::IoError: return false;
            case CompareResult::Differ: break;
        }
        differed = true;
        if (fix && !CopySectors(*p.source, p.sourceFirst, *p.target, p.targetFirst, p.count)) return false;
    }
    if (differed && repaired) *repaired = 1;
    return true;
}

uint32_t SimAdapter::StoredPosition(DeviceId mirrorId) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return 0;
    const SimArray* mirror = ArrayOfHandle(mirrorId);
    if (!mirror || mirror->kind != ArrayKind::Mirror) return 0;
    for (Uid disk : MirrorDisks(mirror->uid)) {
        uint32_t position = 0;
        if (auto image = ImageFor(state_, disk); image && ReadRebuildPosition(*image, position)) return position;
    }
    return 0;
}

bool SimAdapter::InterruptedCopyOf(DeviceId mirrorId, InterruptedCopy* copy) {
    std::lock_guard lock(mutex_);
    if (!copy || !Refresh()) return false;
    const SimArray* mirror = ArrayOfHandle(mirrorId);
    // Synchronizing: a copy whose owner runs (a dead owner's reads NeedsRebuild).
    if (!mirror || mirror->kind != ArrayKind::Mirror || mirror->state != DeviceState_NeedsRebuild) return false;
    const Uid uid = mirror->uid;
    bool pending = false;
    const std::optional<CopyRecord> recorded = AgreedCopyRecord(uid, &pending);
    if (!pending) return false;
    const CopyRecord now = CopyRecordNow(uid);
    *copy = InterruptedCopy{0, InterruptedCopy_Resumable};
    if (!recorded || recorded->source != now.source || recorded->target != now.target || now.source == 0)
        copy->reason = InterruptedCopy_OtherDisks;
    else if (recorded->sourceWrites != now.sourceWrites || recorded->targetWrites != now.targetWrites)
        copy->reason = InterruptedCopy_Written;
    else if (recorded->position <= DATA_FIRST_SECTOR || recorded->position > mirror->capacity)
        copy->reason = InterruptedCopy_NoPosition;
    else
        copy->resumeSector = recorded->position;
    return true;
}

void SimAdapter::StorePosition(DeviceId mirrorId, uint32_t sector) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return;
    const SimArray* mirror = ArrayOfHandle(mirrorId);
    if (!mirror || mirror->kind != ArrayKind::Mirror) return;
    for (Uid disk : MirrorDisks(mirror->uid))
        if (auto image = ImageFor(state_, disk)) WriteRebuildPosition(*image, sector);
}

}  // namespace arvenza::sim
