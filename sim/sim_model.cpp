#include "sim_model.h"

#include <algorithm>
#include <cstdio>

namespace arvenza::sim {

SimDevice* AdapterState::FindDevice(Uid uid) {
    for (auto& d : devices)
        if (d.uid == uid) return &d;
    return nullptr;
}

const SimDevice* AdapterState::FindDevice(Uid uid) const {
    return const_cast<AdapterState*>(this)->FindDevice(uid);
}

SimArray* AdapterState::FindArray(Uid uid) {
    for (auto& a : arrays)
        if (a.uid == uid) return &a;
    return nullptr;
}

const SimArray* AdapterState::FindArray(Uid uid) const {
    return const_cast<AdapterState*>(this)->FindArray(uid);
}

SimDevice* AdapterState::DeviceAt(const Location& location) {
    for (auto& d : devices)
        if (d.location == location) return &d;
    return nullptr;
}

const SimDevice* AdapterState::DeviceAt(const Location& location) const {
    return const_cast<AdapterState*>(this)->DeviceAt(location);
}

Uid AdapterState::ParentOf(Uid uid) const {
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
    for (Uid m : a->members) {
        auto sub = LeafDisks(m);
        out.insert(out.end(), sub.begin(), sub.end());
    }
    return out;
}

void AdapterState::Restamp(uint32_t& stamp) {
    ++generation;
    uint32_t next = static_cast<uint32_t>(generation) & kStampMask;
    if (next == stamp) next = (next + 1) & kStampMask;
    stamp = next;
}

DeviceId HandleOf(Uid uid, uint32_t stamp) {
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
    if (std::sscanf(text.c_str(), "%d:%d:%d%c", &c, &ch, &d, &tail) != 3) return std::nullopt;
    if (c < 1 || ch < 1 || d < 1 || ch > MAX_CHANNELS || d > MAX_DEVICES_PER_CHANNEL || c > 64) return std::nullopt;
    return Location{c - 1, ch - 1, d - 1};
}

}  // namespace arvenza::sim
