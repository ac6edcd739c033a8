// The adapter object's configuration changes: each resolves its handles,
// applies the rule of array_rules.h under the folder lock, and rewrites the
// configuration sectors of the disks that joined or left an array.
#include <cstring>

#include "metadata_sectors.h"
#include "sim_adapter.h"

namespace arvenza::sim {

namespace {

// A null name becomes an empty one, which CheckArrayName accepts without looking for a duplicate,
// so an array may be created unnamed.
std::string NameText(const char* name) { return name ? std::string(name) : std::string(); }

}  // namespace

// Runs the steps the four creations share: under the lock it refreshes, turns the handles into
// uids, lets `create` work on the state Mutate hands it, and answers with a handle for the new
// uid. Failures answer DEVICE_ID_NONE. A failed refresh returns without Refuse, while a bad handle
// or a broken rule goes through it with the reason in `why_`.
DeviceId SimAdapter::Create(const char* operation, const DeviceId* members, int32_t count,
                            const std::function<Uid(AdapterState&, const std::vector<Uid>&, ChangeSet&)>& create) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return DEVICE_ID_NONE;
    std::vector<Uid> uids;
    if (!UidsOf(members, count, uids)) {
        why_ = "a member handle is invalid or stale";
        Refuse(operation);
        return DEVICE_ID_NONE;
    }
    Uid created = kNoUid;
    // Mutate's answer tells success only, so the new uid leaves the lambda through the captured
    // `created`. A rule that refuses returns kNoUid, which becomes false here.
    const bool ok = Mutate([&](AdapterState& next, ChangeSet& changes) {
        created = create(next, uids, changes);
        return created != kNoUid;
    });
    if (!ok) {
        Refuse(operation);
        return DEVICE_ID_NONE;
    }
    return HandleOfUid(created);
}

DeviceId SimAdapter::CreateMirror(const DeviceId* members, int32_t count, const char* name) {
    const std::string text = NameText(name);
    // The rule writes its reason straight into `why_`, before Create calls Refuse.
    return Create("DiskArray_CreateMirror", members, count, [&](AdapterState& s, const std::vector<Uid>& m, ChangeSet& c) {
        return sim::CreateMirror(s, m, text, c, why_);
    });
}

DeviceId SimAdapter::CreateSpan(const DeviceId* members, int32_t count, const char* name) {
    const std::string text = NameText(name);
    return Create("DiskArray_CreateSpan", members, count, [&](AdapterState& s, const std::vector<Uid>& m, ChangeSet& c) {
        return sim::CreateSpan(s, m, text, c, why_);
    });
}

// `blockSizeCode` is passed on unchecked; sim::CreateStripe refuses anything but 5, 6 or 7.
DeviceId SimAdapter::CreateStripe(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name) {
    const std::string text = NameText(name);
    return Create("DiskArray_CreateStripping", members, count,
                  [&](AdapterState& s, const std::vector<Uid>& m, ChangeSet& c) {
                      return sim::CreateStripe(s, m, blockSizeCode, text, c, why_);
                  });
}

// The handles name existing mirrors here, not disks; sim::CreateRaid10 refuses any other kind of
// member.
DeviceId SimAdapter::CreateRaid10(const DeviceId* members, int32_t count, int32_t blockSizeCode, const char* name) {
    const std::string text = NameText(name);
    return Create("DiskArray_CreateRAID10", members, count,
                  [&](AdapterState& s, const std::vector<Uid>& m, ChangeSet& c) {
                      return sim::CreateRaid10(s, m, blockSizeCode, text, c, why_);
                  });
}

// A null name is turned down at once, unlike in the creations, while an empty one is accepted and
// leaves the array unnamed.
bool SimAdapter::SetArrayName(DeviceId array, const char* name) {
    std::lock_guard lock(mutex_);
    if (!name || !Refresh()) return false;
    const SimArray* a = ArrayOfHandle(array);
    if (!a) return false;
    // The uid, not the pointer `a`, is carried across Mutate, and the array is looked up again in
    // `state_` afterwards.
    const Uid uid = a->uid;
    const std::string text = name;
    const bool ok = Mutate([&](AdapterState& next, ChangeSet&) { return sim::SetArrayName(next, uid, text, why_); });
    if (!ok) {
        Refuse("DiskArray_SetArrayName");
        return false;
    }
    // The name area of the members' configuration sectors follows; the
    // rest of those sectors (the console's marks, a rebuild position) stays.
    const SimArray* top = state_.FindArray(uid);
    // Only a top-level array's name goes to the disks; the name of an array inside another stays
    // in the state alone. Unplugged disks are skipped, and the call still succeeds, because the
    // state holds the new name by then.
    if (top && top->parent == kNoUid)
        for (Uid disk : state_.LeafDisks(uid)) {
            const SimDevice* d = state_.FindDevice(disk);
            if (!d || !d->present) continue;
            if (auto image = ImageFor(state_, disk)) WriteConfigName(*image, text);
        }
    return true;
}

bool SimAdapter::RemoveArray(DeviceId array, ArrayKind kind, int32_t mode) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return false;
    const SimArray* a = ArrayOfHandle(array);
    if (!a) return false;
    const Uid uid = a->uid;
    // sim::RemoveArray refuses only while another living owner copies the mirror. A copy opened
    // through this object has to be caught here, or its handle would outlive the mirror.
    for (const auto& [handle, copy] : copies_)
        if (copy.mirror == uid) {
            why_ = "a copy of this mirror is open in this process";
            Refuse("remove array");
            return false;
        }
    const bool ok =
        Mutate([&](AdapterState& next, ChangeSet& changes) { return sim::RemoveArray(next, uid, kind, mode, changes, why_); });
    if (!ok) Refuse("remove array");
    return ok;
}

bool SimAdapter::AddMirrorDisk(DeviceId mirror, DeviceId disk) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return false;
    const Uid m = UidOf(mirror), d = UidOf(disk);
    // A handle that does not resolve ends the call without a Refuse; only a broken rule is
    // reported that way.
    if (m == kNoUid || d == kNoUid) return false;
    const bool ok =
        Mutate([&](AdapterState& next, ChangeSet& changes) { return sim::AddMirrorDisk(next, m, d, changes, why_); });
    if (!ok) Refuse("DiskArray_AddMirrorDisk");
    return ok;
}

bool SimAdapter::AddSpareDisk(DeviceId mirror, DeviceId disk) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return false;
    const Uid m = UidOf(mirror), d = UidOf(disk);
    if (m == kNoUid || d == kNoUid) return false;
    const bool ok =
        Mutate([&](AdapterState& next, ChangeSet& changes) { return sim::AddSpareDisk(next, m, d, changes, why_); });
    if (!ok) Refuse("DiskArray_AddSpareDisk");
    return ok;
}

// The disk's handle is enough: the rule finds the mirror by looking for the array that has this
// disk as its spare.
bool SimAdapter::RemoveSpareDisk(DeviceId disk) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return false;
    const Uid d = UidOf(disk);
    if (d == kNoUid) return false;
    const bool ok =
        Mutate([&](AdapterState& next, ChangeSet& changes) { return sim::RemoveSpareDisk(next, d, changes, why_); });
    if (!ok) Refuse("DiskArray_RemoveSpareDisk");
    return ok;
}

bool SimAdapter::SetTransferMode(DeviceId disk, int32_t classCode, int32_t mode) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return false;
    const SimDevice* d = VisibleDevice(disk);
    if (!d) return false;
    const Uid uid = d->uid;
    // The ChangeSet stays unnamed because no disk joins or leaves an array by a change of mode.
    const bool ok =
        Mutate([&](AdapterState& next, ChangeSet&) { return sim::SetTransferMode(next, uid, classCode, mode, why_); });
    if (!ok) Refuse("DiskArray_SetTransferMode");
    return ok;
}

}  // namespace arvenza::sim
