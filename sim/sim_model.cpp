/*
 * Looks up devices and arrays by uid or location and converts uids to handles and locations to
 * text. The vectors are the authority; two maps remember positions in them, and a remembered
 * position is checked against its vector before use. Uid lookups pass through Locate, which
 * rebuilds both maps once they have fallen behind. The pointers handed out lead into the vectors,
 * so they hold only until those grow or are reordered.
 */
#include "sim_model.h"

#include <algorithm>
#include <cstdio>

namespace arvenza::sim {

bool AdapterState::Holds(const Position& p, Uid uid) const {
    return p.array ? p.at < arrays.size() && arrays[p.at].uid == uid
                   : p.at < devices.size() && devices[p.at].uid == uid;
}

// emplace keeps the first entry of a key, so a uid or location held twice resolves to its first
// place, devices before arrays.
void AdapterState::Rebuild() const {
    positions_.clear();
    locations_.clear();
    positions_.reserve(devices.size() + arrays.size());
    for (size_t i = 0; i < devices.size(); ++i) {
        positions_.emplace(devices[i].uid, Position{false, i});
        locations_.emplace(devices[i].location, i);
    }
    for (size_t i = 0; i < arrays.size(); ++i) positions_.emplace(arrays[i].uid, Position{true, i});
}

const AdapterState::Position* AdapterState::Locate(Uid uid) const {
    if (uid == kNoUid) return nullptr;
    // With uid 5 remembered at place 2, erasing place 0 moves it to place 1; Holds then fails and
    // the lists are searched.
    if (const auto it = positions_.find(uid); it != positions_.end() && Holds(it->second, uid)) return &it->second;
    // Unknown or moved: the lists decide. A uid neither holds costs a look
    // through both, as before the cache; only a uid they do hold rebuilds it.
    const auto held = [uid](const auto& item) { return item.uid == uid; };
    if (std::none_of(devices.begin(), devices.end(), held) && std::none_of(arrays.begin(), arrays.end(), held))
        return nullptr;
    Rebuild();
    const auto it = positions_.find(uid);
    return it == positions_.end() ? nullptr : &it->second;
}

SimDevice* AdapterState::FindDevice(Uid uid) {
    const Position* p = Locate(uid);
    return p && !p->array ? &devices[p->at] : nullptr;
}

const SimDevice* AdapterState::FindDevice(Uid uid) const {
    return const_cast<AdapterState*>(this)->FindDevice(uid);
}

SimArray* AdapterState::FindArray(Uid uid) {
    const Position* p = Locate(uid);
    return p && p->array ? &arrays[p->at] : nullptr;
}

const SimArray* AdapterState::FindArray(Uid uid) const {
    return const_cast<AdapterState*>(this)->FindArray(uid);
}

SimDevice* AdapterState::DeviceAt(const Location& location) {
    const auto cached = [&]() -> SimDevice* {
        const auto it = locations_.find(location);
        if (it == locations_.end() || it->second >= devices.size() || !(devices[it->second].location == location))
            return nullptr;
        return &devices[it->second];
    };
    if (SimDevice* d = cached()) return d;
    const auto there = [&location](const SimDevice& d) { return d.location == location; };
    // Asking for an empty location costs one pass through the devices and leaves the cache as it
    // is.
    if (std::none_of(devices.begin(), devices.end(), there)) return nullptr;
    Rebuild();
    return cached();
}

const SimDevice* AdapterState::DeviceAt(const Location& location) const {
    return const_cast<AdapterState*>(this)->DeviceAt(location);
}

Uid AdapterState::ParentOf(Uid uid) const {
    // An array answers from its own parent field; a disk has none, so the arrays are searched for
    // it.
    if (const SimArray* a = FindArray(uid)) return a->parent;
    for (const auto& a : arrays) {
        if (a.spare == uid) return a.uid;
        if (std::find(a.members.begin(), a.members.end(), uid) != a.members.end()) return a.uid;
    }
    return kNoUid;
}

bool AdapterState::IsSpare(Uid uid) const {
    return std::any_of(arrays.begin(), arrays.end(), [uid](const SimArray& a) { return a.spare == uid; });
}

std::vector<Uid> AdapterState::LeafDisks(Uid uid) const {
    std::vector<Uid> out;
    if (FindDevice(uid)) {
        out.push_back(uid);
        return out;
    }
    const SimArray* a = FindArray(uid);
    if (!a) return out;
    // A stripe of mirrors 10 (disks 1, 2) and 11 (disks 3, 4) gives 1, 2, 3, 4. Spares are left
    // out.
    for (Uid m : a->members) {
        auto sub = LeafDisks(m);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

void AdapterState::Restamp(uint32_t& stamp) {
    ++generation;
    uint32_t next = static_cast<uint32_t>(generation) & kStampMask;
    // The mask keeps 12 bits, so generations 4096 apart look alike: stamp 5 at generation 4101
    // would stay 5 and the old handle would still match. It becomes 6.
    if (next == stamp) next = (next + 1) & kStampMask;
    stamp = next;
}

DeviceId HandleOf(Uid uid, uint32_t stamp) {
    // Uid 5 with stamp 3 gives 3 * 1048576 + 5 = 3145733.
    return (uid & ((1u << kUidBits) - 1)) | ((stamp & kStampMask) << kUidBits);
}

Uid UidOfHandle(DeviceId id) { return id & ((1u << kUidBits) - 1); }

DeviceKind KindOf(const SimDevice& device) {
    switch (device.deviceClass) {
        case DeviceClass::Tape: return DeviceKind_Tape;
        case DeviceClass::CdRom: return DeviceKind_CdRom;
        case DeviceClass::HardDisk: break;
    }
    return DeviceKind_HardDisk;
}

DeviceKind KindOf(const SimArray& array) {
    switch (array.kind) {
        case ArrayKind::Stripe: return DeviceKind_Raid0;
        case ArrayKind::Span: return DeviceKind_Jbod;
        case ArrayKind::Mirror: break;
    }
    return DeviceKind_Raid1;
}

bool IsUsable(const AdapterState& state, Uid uid) {
    // Critical or needing a rebuild still counts as usable; only a disabled or unplugged disk does
    // not.
    if (const SimDevice* d = state.FindDevice(uid)) return d->present && d->state != DeviceState_Disabled;
    if (const SimArray* a = state.FindArray(uid)) return a->state != DeviceState_Disabled;
    return false;
}

std::string LocationName(const Location& location) {
    char text[48];
    std::snprintf(text, sizeof text, "%d:%d:%d", location.controller + 1, location.channel + 1, location.device + 1);
    return text;
}

std::optional<Location> ParseLocation(const std::string& text) {
    int c = 0, ch = 0, d = 0;
    char tail = 0;
    // The fourth conversion catches trailing text: "1:2:1" converts three items and gives 0, 1, 0,
    // while "1:2:1x" converts four and is refused.
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &c, &ch, &d, &tail) != 3) return std::nullopt;
    if (c < 1 || ch < 1 || d < 1 || ch > MAX_CHANNELS || d > MAX_DEVICES_PER_CHANNEL || c > kMaxControllers) return std::nullopt;
    return Location{c - 1, ch - 1, d - 1};
}

}  // namespace arvenza::sim
