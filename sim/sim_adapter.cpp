// The adapter object's state keeping: folder, reloads, handles, and the
// enumeration and status answers.
#include "sim_adapter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "array_rules.h"
#include "metadata_sectors.h"
#include "monitor/journal_stream.h"
#include "state_codec.h"

namespace arvenza::sim {

namespace {

constexpr const char* kTraceEnvironment = "ARVENZA_SIM_TRACE";

// Truncates to N - 1 bytes and zeroes the rest, so the field ends in a NUL and carries no old
// bytes: with N = 8, a name of ten characters keeps its first seven.
template <size_t N>
void CopyText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), std::min(text.size(), N - 1));
}

}  // namespace

SimAdapter& SimAdapter::Instance() {
    static SimAdapter adapter;
    return adapter;
}

// INT32_MAX is followed by 1, because adding to it would overflow a signed integer. Call with
// mutex_ held, as FindFirst does.
DriverHandle SimAdapter::TakeHandle() {
    const DriverHandle h = nextHandle_;
    nextHandle_ = nextHandle_ == INT32_MAX ? 1 : nextHandle_ + 1;
    return h;
}

// The folder is checked before anything is touched, so a failed call leaves the adapter selected
// so far in use.
bool SimAdapter::SelectFolder(const char* folder) {
    std::lock_guard lock(mutex_);
    if (!folder || !*folder) return false;
    struct stat st {};
    if (::stat(folder, &st) != 0 || !S_ISDIR(st.st_mode)) {
        Report(std::string("the adapter folder '") + folder + "' does not exist (create it with: arvenza-sim init " +
               folder + " --preset demo)");
        return false;
    }
    folder_ = folder;
    store_ = std::make_unique<StateStore>(folder_);
    // What follows belongs to the old folder. With no identity_, neither shortcut in RefreshState
    // applies, so the next refresh has to load the new folder's state; as online_ is false, that
    // load also counts as a change.
    identity_.reset();
    generation_.Unmap();
    online_ = false;
    images_.clear();
    searches_.clear();
    copies_.clear();
    abortsOwed_.clear();
    monitors_.clear();
    return true;
}

// The default folder is settled on first use, so a SelectFolder call made earlier takes
// precedence.
void SimAdapter::EnsureFolder() {
    if (store_) return;
    folder_ = DefaultAdapterFolder();
    store_ = std::make_unique<StateStore>(folder_);
}

// What is reported keeps the adapter from being used: an error, also for
// the journal when the program runs as a service.
void SimAdapter::Report(const std::string& message) {
    // A failure met again on each poll is printed once. Only the latest message is kept, and a
    // successful load clears it, so the same failure after a recovery is printed again.
    if (message == lastReported_) return;
    lastReported_ = message;
    const bool journal = IsJournalStream(::fileno(stderr), std::getenv(kJournalStreamVariable));
    std::fprintf(stderr, "%sarvenza-sim: %s\n", journal ? PriorityPrefix(LinePriority::Error).c_str() : "",
                 message.c_str());
}

// Prints why_ as it stands, so it has to be called before another Mutate clears it. The variable
// only has to exist; its value is not looked at.
void SimAdapter::Refuse(const char* operation) {
    if (std::getenv(kTraceEnvironment)) std::fprintf(stderr, "arvenza-sim: %s refused: %s\n", operation, why_.c_str());
}

bool SimAdapter::Refresh(Check check) {
    const bool online = RefreshState(check);
    if (online && !abortsOwed_.empty()) SaveOwedAborts();
    // Not the result from above: saving the owed aborts goes through Mutate, which can itself take
    // the adapter offline.
    return online_;
}

void SimAdapter::SaveOwedAborts() {
    std::vector<Uid> owed;
    owed.swap(abortsOwed_);  // Mutate refreshes: this must not run again inside it
    for (Uid mirror : owed) {
        Mutate([&](AdapterState& next, ChangeSet&) { return sim::AbortMirrorCopy(next, mirror); });
        // Still offline after the attempt means the abort was not saved, so it is owed again and a
        // later refresh that finds the adapter online retries it.
        if (!online_) abortsOwed_.push_back(mirror);
    }
}

// Brings state_ up to date by the cheapest step that `check` permits: Counter may stop at the
// mapped counter, Identity goes on to compare the file's identity, and Reload reads the file in
// any case. Returns whether the adapter is online.
bool SimAdapter::RefreshState(Check check) {
    EnsureFolder();
    // A read that failed is tried again on a timer, not only once the file
    // changes: its cause may have been passing.
    if (!online_ && identity_ && std::chrono::steady_clock::now() >= offlineRetryAt_) check = Check::Reload;
    // An unchanged counter answers without looking at the file. This holds while offline too: a
    // file that failed to load is left alone until the counter moves, a stricter check sees a new
    // identity, or the retry time comes.
    if (check == Check::Counter && identity_ && generation_.mapped() && generation_.Load() == seenGeneration_)
        return ReleaseGoneOwners();
    // A Counter check skips this step; with nothing mapped it goes on to compare identities
    // instead.
    if (check != Check::Counter && !generation_.StillIn(folder_)) generation_.Map(folder_);
    // The counter before the identity: a save renames, then bumps, so a
    // change seen by neither is seen by the next call.
    const uint64_t generation = generation_.Load();
    const auto current = IdentityOf(store_->StatePath());
    if (check != Check::Reload && current && identity_ && *current == *identity_) {
        // The file is the one already loaded, so only the counter is noted; the next Counter check
        // can then stop at the first test.
        seenGeneration_ = generation;
        return ReleaseGoneOwners();
    }
    try {
        FileIdentity identity;
        // Loaded into a local, so a throw leaves state_ as it was. The identity kept is the one
        // Load reports, since `current` was taken earlier and the file may have been replaced in
        // between.
        AdapterState loaded = store_->Load(&identity);
        state_ = std::move(loaded);
        // Has to run before online_ and identity_ are overwritten. Coming back online, a first
        // load and a different file count as changes; a forced reload of the same file does not.
        if (!online_ || !identity_ || !(identity == *identity_)) ++changeCount_;
        identity_ = identity;
        seenGeneration_ = generation;
        online_ = true;
        lastReported_.clear();
        Reindex();
        SyncImages();
    } catch (const StateError& e) {
        // Only the step from online to offline counts, so repeated failures do not look like new
        // changes to a caller of ConfigurationCount.
        if (online_) ++changeCount_;
        online_ = false;
        // Remembering the identity of the file that failed keeps each call from reading it again.
        // If there was no file, identity_ becomes empty and the next call tries at once, without
        // the timer.
        identity_ = current;
        seenGeneration_ = generation;
        images_.clear();
        offlineRetryAt_ = std::chrono::steady_clock::now() + kOfflineRetryInterval;
        Report(std::string(e.what()) + "; the adapter is offline");
    }
    return online_;
}

bool SimAdapter::ReleaseGoneOwners() {
    // Unchanged on disk, but a copy's owner may have died since.
    if (online_ && index_.copiesElsewhere > 0) {
        const int before = index_.copiesElsewhere;
        // This alters the state in memory only; nothing is saved here. If two copies were owned
        // elsewhere and one owner is gone, the count drops from 2 to 1 and changeCount_ rises by
        // one.
        ReleaseDeadCopies(state_);
        index_.copiesElsewhere = 0;
        for (const SimArray& a : state_.arrays) index_.copiesElsewhere += a.syncOwnerPid != 0 && !OwnedHere(a);
        if (index_.copiesElsewhere != before) ++changeCount_;
    }
    return online_;
}

// Has to follow each replacement of state_, because the index stores positions in its vectors. The
// uid maps are built first and moved into index_, since the second half looks things up through
// DeviceOfUid, ArrayOfUid and ParentOfUid, which read index_.
void SimAdapter::Reindex() {
    Index index;
    for (size_t i = 0; i < state_.devices.size(); ++i) index.devices[state_.devices[i].uid] = i;
    for (size_t i = 0; i < state_.arrays.size(); ++i) {
        const SimArray& a = state_.arrays[i];
        index.arrays[a.uid] = i;
        index.copiesElsewhere += a.syncOwnerPid != 0 && !OwnedHere(a);
        // try_emplace keeps the first entry, so a uid listed by two arrays belongs to the one that
        // comes first in state_.arrays.
        for (Uid m : a.members) index.parents.try_emplace(m, a.uid);
        if (a.spare != kNoUid) index.parents.try_emplace(a.spare, a.uid);
    }
    index_ = std::move(index);
    for (const SimArray& a : state_.arrays) {
        // For a mirror of two stripes this goes from the mirror to its first stripe, then to that
        // stripe's first disk. An array without members ends at kNoUid and gets no firstLeaf
        // entry.
        Uid leaf = a.uid;
        // Down the first members to a disk, bounded by the nesting there can be.
        for (int depth = 0; depth < 8 && !DeviceOfUid(leaf); ++depth) {
            const SimArray* inner = ArrayOfUid(leaf);
            leaf = inner && !inner->members.empty() ? inner->members.front() : kNoUid;
        }
        if (DeviceOfUid(leaf)) index_.firstLeaf[a.uid] = leaf;
    }
    for (size_t i = 0; i < state_.devices.size(); ++i) {
        const SimDevice& d = state_.devices[i];
        // A missing disk is left out of the channels and the free list but stays in
        // index_.devices, so an array that still holds it can report it.
        if (!d.present) continue;
        index_.channels[{d.location.controller, d.location.channel}].push_back(i);
        if (ParentOfUid(d.uid) == kNoUid) index_.freeDevices.push_back(i);
    }
    // Sorting by location makes the enumeration order independent of the order of the devices in
    // the state.
    const auto byLocation = [this](size_t a, size_t b) { return state_.devices[a].location < state_.devices[b].location; };
    for (auto& [channel, devices] : index_.channels) std::sort(devices.begin(), devices.end(), byLocation);
    std::sort(index_.freeDevices.begin(), index_.freeDevices.end(), byLocation);
}

// The pointer leads into state_.devices and is good only until the next refresh or Mutate replaces
// state_. The same goes for ArrayOfUid.
const SimDevice* SimAdapter::DeviceOfUid(Uid uid) const {
    const auto it = index_.devices.find(uid);
    return it == index_.devices.end() ? nullptr : &state_.devices[it->second];
}

const SimArray* SimAdapter::ArrayOfUid(Uid uid) const {
    const auto it = index_.arrays.find(uid);
    return it == index_.arrays.end() ? nullptr : &state_.arrays[it->second];
}

// An array carries its parent itself; a disk does not, so its holder comes from the index, which
// covers members and spares.
Uid SimAdapter::ParentOfUid(Uid uid) const {
    if (const SimArray* a = ArrayOfUid(uid)) return a->parent;
    const auto it = index_.parents.find(uid);
    return it == index_.parents.end() ? kNoUid : it->second;
}

// Keeps open images in step with the new state: one whose device is gone, or whose path or
// capacity differs, is dropped and opened afresh by ImageFor when needed; the others take over the
// current faults. A caller still holding the shared pointer keeps a dropped image alive.
void SimAdapter::SyncImages() {
    for (auto it = images_.begin(); it != images_.end();) {
        const SimDevice* d = state_.FindDevice(it->first);
        if (!d || store_->PathInFolder(d->image) != it->second->path() || d->capacity != it->second->capacity()) {
            it = images_.erase(it);
        } else {
            it->second->SetFaults(d->faults);
            ++it;
        }
    }
}

// Opens an image on first use and caches it by disk uid. Null means there is nothing to access: an
// unknown uid, a device that is no hard disk, no image name, or a failed open, which is reported.
std::shared_ptr<DiskImage> SimAdapter::ImageFor(const AdapterState& state, Uid disk) {
    const SimDevice* d = state.FindDevice(disk);
    if (!d || d->deviceClass != DeviceClass::HardDisk || d->image.empty()) return nullptr;
    const std::string path = store_->PathInFolder(d->image);
    if (auto it = images_.find(disk); it != images_.end() && it->second->path() == path) return it->second;
    std::string error;
    auto image = DiskImage::Open(path, d->capacity, error);
    if (!image) {
        Report(error);
        return nullptr;
    }
    if (!image->writable())
        Report("the adapter '" + folder_ + "' cannot be written (its disk images are read-only to this user): "
               "it can be read, but not changed");
    image->SetFaults(d->faults);
    images_[disk] = image;
    return image;
}

// Runs `change` on a state inside a store transaction, then takes over the result and brings
// index, images and config sectors in line. False means that `change` declined, or that the
// adapter was offline, locked or failing. The caller holds mutex_.
bool SimAdapter::Mutate(const std::function<bool(AdapterState&, ChangeSet&)>& change) {
    EnsureFolder();
    if (!Refresh()) return false;
    ChangeSet changes;
    why_.clear();
    try {
        FileIdentity identity;
        AdapterState result;
        const bool changed = store_->Transact(
            result, [&](AdapterState& next) { return change(next, changes); }, &identity);
        state_ = std::move(result);
        // The result is taken over even if `change` declined, so a state that differs from the one
        // last loaded is still counted, by its identity.
        if (changed || !identity_ || !(identity == *identity_)) ++changeCount_;
        identity_ = identity;
        // Our own save bumped the counter: nothing new to read.
        if (!generation_.StillIn(folder_)) generation_.Map(folder_);
        seenGeneration_ = generation_.Load();
        Reindex();
        SyncImages();
        // Comes last, because the sectors describe the state just adopted and opening an image
        // relies on the synced cache.
        if (changed) WriteConfigSectors(state_, changes);
        return changed;
    } catch (const FolderLockTimeout& e) {
        // A lock that could not be had fails this operation only: the adapter stays online with
        // the state it had.
        why_ = e.what();
        Report(why_);
        return false;
    } catch (const StateError& e) {
        online_ = false;
        // With no identity the next refresh loads the file again at once instead of waiting for
        // the retry time.
        identity_.reset();
        Report(std::string(e.what()) + "; the adapter is offline");
        return false;
    }
}

void SimAdapter::WriteConfigSectors(const AdapterState& state, const ChangeSet& changes) {
    for (Uid disk : changes.released) {
        const SimDevice* d = state.FindDevice(disk);
        // A disk released from one array and taken into another by the same change has a parent
        // again, so it is not cleared here; the loop over `joined` writes its new config. An
        // unplugged disk is skipped in both loops.
        if (!d || !d->present || state.ParentOf(disk) != kNoUid) continue;
        if (auto image = ImageFor(state, disk)) ClearMemberConfig(*image);
    }
    for (Uid disk : changes.joined) {
        const SimDevice* d = state.FindDevice(disk);
        if (!d || !d->present) continue;
        if (auto image = ImageFor(state, disk)) WriteMemberConfig(*image, ConfigFor(state, disk));
    }
}

const SimDevice* SimAdapter::VisibleDevice(DeviceId id) const {
    const Uid uid = UidOfHandle(id);
    const SimDevice* d = DeviceOfUid(uid);
    // A handle is made from uid and stamp. Comparing the whole handle turns away one issued before
    // a Restamp, even though its uid still exists.
    if (!d || HandleOf(uid, d->stamp) != id) return nullptr;
    // An unplugged disk stays visible only as a missing member of an array.
    if (!d->present && ParentOfUid(uid) == kNoUid) return nullptr;
    return d;
}

const SimArray* SimAdapter::ArrayOfHandle(DeviceId id) const {
    const Uid uid = UidOfHandle(id);
    const SimArray* a = ArrayOfUid(uid);
    if (!a || HandleOf(uid, a->stamp) != id) return nullptr;
    return a;
}

Uid SimAdapter::UidOf(DeviceId id) const {
    if (id == DEVICE_ID_NONE || id == DEVICE_ID_TOP_LEVEL) return kNoUid;
    if (const SimDevice* d = VisibleDevice(id)) return d->uid;
    if (const SimArray* a = ArrayOfHandle(id)) return a->uid;
    return kNoUid;
}

// Unlike UidOf this does not test visibility, so a uid taken from the state gets its handle even
// if the disk is unplugged.
DeviceId SimAdapter::HandleOfUid(Uid uid) const {
    if (const SimDevice* d = DeviceOfUid(uid)) return HandleOf(uid, d->stamp);
    if (const SimArray* a = ArrayOfUid(uid)) return HandleOf(uid, a->stamp);
    return DEVICE_ID_NONE;
}

// One unknown id fails the whole list, and `out` may then hold the ids before it, so use it only
// after true. Duplicates are passed on for the caller to judge.
bool SimAdapter::UidsOf(const DeviceId* ids, int32_t count, std::vector<Uid>& out) const {
    out.clear();
    if (!ids || count <= 0 || count > kMaxArrayMembers) return false;
    for (int32_t i = 0; i < count; ++i) {
        const Uid uid = UidOf(ids[i]);
        if (uid == kNoUid) return false;
        out.push_back(uid);
    }
    return true;
}

int32_t SimAdapter::ControllerCount() {
    std::lock_guard lock(mutex_);
    if (!Refresh(Check::Identity)) return 0;
    return static_cast<int32_t>(state_.controllers.size());
}

bool SimAdapter::ControllerInfoOf(int32_t index, ControllerInfo* info) {
    std::lock_guard lock(mutex_);
    if (!info || !Refresh() || index < 0 || index >= static_cast<int32_t>(state_.controllers.size())) return false;
    const SimController& c = state_.controllers[index];
    std::memset(info, 0, sizeof *info);
    CopyText(info->name, c.name);
    CopyText(info->manufacturer, c.manufacturer);
    info->interruptLevel = c.interruptLevel;
    info->channelCount = c.channelCount;
    for (int ch = 0; ch < c.channelCount; ++ch) {
        std::vector<const SimDevice*> on;
        // A channel without present disks has no entry in the index, which leaves `on` empty and
        // the channel's count at 0.
        if (const auto it = index_.channels.find({index, ch}); it != index_.channels.end())
            for (size_t i : it->second) on.push_back(&state_.devices[i]);
        ChannelInfo& channel = info->channels[ch];
        for (size_t k = 0; k < on.size() && k < MAX_DEVICES_PER_CHANNEL; ++k)
            channel.devices[k] = HandleOf(on[k]->uid, on[k]->stamp);
        // Unused slots are set explicitly. With one disk, slot 0 holds its handle and the rest
        // hold DEVICE_ID_NONE; disks beyond MAX_DEVICES_PER_CHANNEL are left out and the count is
        // capped to match.
        for (size_t k = on.size(); k < MAX_DEVICES_PER_CHANNEL; ++k) channel.devices[k] = DEVICE_ID_NONE;
        channel.deviceCount = static_cast<int32_t>(std::min<size_t>(on.size(), MAX_DEVICES_PER_CHANNEL));
    }
    return true;
}

// Takes a snapshot of the children that FindNext then walks without refreshing, so a change in
// mid-search neither skips nor repeats entries. No children, or an id that is no current array,
// gives DRIVER_HANDLE_NONE and leaves no search to close.
DriverHandle SimAdapter::FindFirst(DeviceId parent, DeviceEntry* entry) {
    std::lock_guard lock(mutex_);
    if (!entry || !Refresh(parent == DEVICE_ID_TOP_LEVEL ? Check::Identity : Check::Counter)) return DRIVER_HANDLE_NONE;
    Search search;
    auto add = [&](Uid uid, bool spare) {
        DeviceEntry e{};
        e.id = HandleOfUid(uid);
        if (const SimDevice* d = DeviceOfUid(uid)) e.kind = KindOf(*d);
        if (const SimArray* a = ArrayOfUid(uid)) e.kind = KindOf(*a);
        e.isSpare = spare ? 1 : 0;
        search.entries.push_back(e);
    };
    if (parent == DEVICE_ID_TOP_LEVEL) {
        // Outermost arrays come first, then the disks in no array; nested arrays and member disks
        // appear only under their parent.
        for (const auto& a : state_.arrays)
            if (a.parent == kNoUid) add(a.uid, false);
        for (size_t i : index_.freeDevices) add(state_.devices[i].uid, false);
    } else if (const SimArray* a = ArrayOfHandle(parent)) {
        for (Uid m : a->members) add(m, false);
        if (a->spare != kNoUid) add(a->spare, true);
    }
    if (search.entries.empty()) return DRIVER_HANDLE_NONE;
    *entry = search.entries.front();
    // Entry 0 has just been handed out, so FindNext continues at 1.
    search.next = 1;
    const DriverHandle h = TakeHandle();
    searches_[h] = std::move(search);
    return h;
}

bool SimAdapter::FindNext(DriverHandle handle, DeviceEntry* entry) {
    std::lock_guard lock(mutex_);
    auto it = searches_.find(handle);
    // At the end the search stays in the map, and further calls keep returning false until
    // FindClose, Rescan or SelectFolder removes it.
    if (!entry || it == searches_.end() || it->second.next >= it->second.entries.size()) return false;
    *entry = it->second.entries[it->second.next++];
    return true;
}

void SimAdapter::FindClose(DriverHandle handle) {
    std::lock_guard lock(mutex_);
    searches_.erase(handle);
}

bool SimAdapter::Status(DeviceId id, DeviceStatus* status) {
    std::lock_guard lock(mutex_);
    if (!status || !Refresh()) return false;
    const SimDevice* d = VisibleDevice(id);
    // The kind of object is found by trying disks first; past the next check exactly one of the
    // two pointers is set.
    const SimArray* a = d ? nullptr : ArrayOfHandle(id);
    if (!d && !a) return false;
    std::memset(status, 0, sizeof *status);
    const Uid uid = d ? d->uid : a->uid;
    const Uid parent = ParentOfUid(uid);
    status->parent = parent == kNoUid ? DEVICE_ID_NONE : HandleOfUid(parent);
    if (d) {
        status->controller = static_cast<uint32_t>(d->location.controller);
        status->channel = static_cast<uint32_t>(d->location.channel);
        status->device = static_cast<uint32_t>(d->location.device);
        status->type = static_cast<uint16_t>(KindOf(*d));
        CopyText(status->modelName, d->model);
        // The whole field: a serial of 20 characters has no NUL.
        std::memcpy(status->serialNumber, d->serial.data(), std::min(d->serial.size(), sizeof status->serialNumber));
        status->capacity = d->capacity;
        const SimArray* holder = ArrayOfUid(parent);
        // For a disk this says that it is its array's spare; for an array, further down, that it
        // has one.
        status->spare = holder && holder->spare == uid ? 1 : 0;
        status->flags = d->bootable ? DeviceFlag_Bootable : 0;
        status->transferClass = d->transfer.transferClass;
        status->transferMode = d->transfer.mode;
        // A negative mode is raised to 0 before the cast, since -1 in a uint8_t would read as 255.
        status->maxMwDmaMode = static_cast<uint8_t>(std::max(0, d->transfer.maxMwDma));
        status->maxUltraDmaMode = static_cast<uint8_t>(std::max(0, d->transfer.maxUltraDma));
        // A missing member reports Disabled whatever state is stored for it.
        status->state = d->present ? d->state : DeviceState_Disabled;
        return true;
    }
    // An array reports the location of its first disk.
    const auto leaf = index_.firstLeaf.find(uid);
    // If no disk was found beneath the array, the location fields keep the zeros from the memset.
    if (const SimDevice* first = leaf == index_.firstLeaf.end() ? nullptr : DeviceOfUid(leaf->second)) {
        status->controller = static_cast<uint32_t>(first->location.controller);
        status->channel = static_cast<uint32_t>(first->location.channel);
        status->device = static_cast<uint32_t>(first->location.device);
    }
    status->type = static_cast<uint16_t>(KindOf(*a));
    status->layout = a->layout;
    status->capacity = a->capacity;
    // The code is a power of two: 7 gives 1 << 7 = 128. Arrays other than stripes report 0.
    status->blockSize = a->kind == ArrayKind::Stripe ? 1u << a->blockSizeCode : 0;
    status->spare = a->spare != kNoUid ? 1 : 0;
    status->flags = (a->bootable ? DeviceFlag_Bootable : 0) | (a->locked ? DeviceFlag_NotAvailable : 0);
    // Set explicitly, as the memset would leave 0 in place of -1.
    status->transferClass = -1;
    status->transferMode = -1;
    status->arrayNumber = a->number;
    status->state = a->state;
    CopyText(status->arrayName, a->name);
    return true;
}

uint32_t SimAdapter::ConfigurationCount() {
    std::lock_guard lock(mutex_);
    // The identity as well as the counter: a hand edit of the state file
    // bumps no counter. One stat per call.
    Refresh(Check::Identity);
    // Returned even when the refresh failed, because going offline is itself counted. Callers
    // learn of a change by comparing with an earlier value.
    return changeCount_;
}

int32_t SimAdapter::CopyOwnerOf(DeviceId mirrorId) {
    std::lock_guard lock(mutex_);
    if (!Refresh()) return CopyOwner_None;
    const SimArray* mirror = ArrayOfHandle(mirrorId);
    if (!mirror || mirror->kind != ArrayKind::Mirror || mirror->syncOwnerPid == 0) return CopyOwner_None;
    if (OwnedHere(*mirror)) return CopyOwner_ThisProcess;
    // A recorded owner whose process is gone counts as no owner, even while its pid is still in
    // the state.
    return OtherOwnerAlive(*mirror) ? CopyOwner_OtherProcess : CopyOwner_None;
}

bool SimAdapter::Rescan() {
    std::lock_guard lock(mutex_);
    EnsureFolder();
    if (!Refresh(Check::Reload)) return false;
    // Open searches hold handles with the old stamps, which the restamping below makes invalid.
    searches_.clear();
    // Every handle changes: a rescan numbers the devices anew.
    return Mutate([](AdapterState& next, ChangeSet&) {
        for (auto& d : next.devices) next.Restamp(d.stamp);
        for (auto& a : next.arrays) next.Restamp(a.stamp);
        return true;
    });
}

}  // namespace arvenza::sim
