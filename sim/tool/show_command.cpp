/*
 * Writes one adapter state to standard output, as indented JSON or as a plain text listing.
 * PrintAdapter chooses between the two: the JSON branch takes EncodeState's document and adds
 * fields derived from the state, while the text branch goes through the controllers, the disks on
 * each, and then the arrays. The helpers in the anonymous namespace turn enum values, handles and
 * sector counts into words for these branches. The state is read and not changed, so no order of
 * calls matters.
 */
#include "show_command.h"

#include <cstdio>
#include <iostream>

#include <nlohmann/json.hpp>

#include "state_codec.h"

namespace arvenza::sim {

namespace {

const char* ClassText(DeviceClass c) {
    switch (c) {
        case DeviceClass::Tape: return "tape";
        case DeviceClass::CdRom: return "cd-rom";
        case DeviceClass::HardDisk: break;
    }
    return "disk";
}

std::string KindText(const SimArray& a) {
    switch (a.kind) {
        case ArrayKind::Stripe: return "RAID 0";
        case ArrayKind::Span: return "JBOD";
        case ArrayKind::Mirror: break;
    }
    // Both mirror types share ArrayKind::Mirror; only the layout tells them apart.
    return a.layout == ArrayLayout_Raid01 ? "RAID 0/1" : "RAID 1";
}

// A uid may belong to a disk or to an array, since arrays can be members of arrays, so both tables
// are searched. An array without a name reads as its number, such as "#3", and a uid found in
// neither reads "?".
std::string MemberText(const AdapterState& state, Uid uid) {
    if (const SimDevice* d = state.FindDevice(uid)) return LocationName(d->location);
    if (const SimArray* a = state.FindArray(uid)) return a->name.empty() ? "#" + std::to_string(a->number) : a->name;
    return "?";
}

std::string TransferText(const TransferSettings& t) {
    static const char* const kUltra[] = {"ATA/16", "ATA/25", "ATA/33", "ATA/44", "ATA/66", "ATA/100"};
    char text[64];
    // The range test must come before kUltra is indexed. Mode 2, for example, reads "ATA/33".
    if (t.transferClass == TransferClass_UltraDma && t.mode >= 0 && t.mode <= ULTRA_DMA_MODE_MAX)
        std::snprintf(text, sizeof text, "%s", kUltra[t.mode]);
    else if (t.transferClass == TransferClass_MultiwordDma)
        std::snprintf(text, sizeof text, "MW DMA %d", t.mode);
    else
        std::snprintf(text, sizeof text, "PIO %d", t.mode);
    return text;
}

std::string SizeText(uint32_t sectors) {
    char text[32];
    // At 512 bytes a sector, 2048 sectors make one MiB: 8192 sectors read "4.0 MiB".
    std::snprintf(text, sizeof text, "%.1f MiB", sectors / 2048.0);
    return text;
}

}  // namespace

void PrintAdapter(const AdapterState& state, const std::string& folder, bool json) {
    if (json) {
        nlohmann::json out = EncodeState(state);
        out["folder"] = folder;
        for (auto& d : out["devices"])
            if (d.contains("image")) d["image_path"] = folder + "/" + d["image"].get<std::string>();
        // The index pairs each array with its JSON entry, so EncodeState must write the arrays in
        // the order of state.arrays.
        for (size_t i = 0; i < state.arrays.size(); ++i) {
            nlohmann::json names = nlohmann::json::array();
            for (Uid m : state.arrays[i].members) names.push_back(MemberText(state, m));
            out["arrays"][i]["member_names"] = names;
            // A spare of zero means that there is none, and the field is then left out.
            if (state.arrays[i].spare) out["arrays"][i]["spare_name"] = MemberText(state, state.arrays[i].spare);
            out["arrays"][i]["type"] = KindText(state.arrays[i]);
        }
        std::cout << out.dump(2) << "\n";
        return;
    }
    std::printf("Adapter %s (state version %d, generation %llu, rebuild block %u sectors)\n", folder.c_str(),
                state.version, static_cast<unsigned long long>(state.generation), state.settings.rebuildBlockSectors);
    for (size_t c = 0; c < state.controllers.size(); ++c) {
        const SimController& controller = state.controllers[c];
        std::printf("Controller %zu: %s, IRQ %d, %d channel(s)\n", c + 1, controller.name.c_str(),
                    controller.interruptLevel, controller.channelCount);
        for (const auto& d : state.devices) {
            // Locations count controllers from zero while the heading above prints c + 1. A disk
            // whose controller index matches no entry is not listed in the text.
            if (d.location.controller != static_cast<int>(c)) continue;
            std::string extra;
            if (!d.present) extra += " unplugged";
            if (d.bootable) extra += " bootable";
            if (!d.faults.badSectors.empty()) extra += " bad-sectors:" + std::to_string(d.faults.badSectors.size());
            if (d.faults.slowMbps) extra += " slow:" + std::to_string(d.faults.slowMbps) + "MB/s";
            std::printf("  %-7s %-6s %-18s %10s  %-13s %-7s%s", LocationName(d.location).c_str(), ClassText(d.deviceClass),
                        d.model.c_str(), SizeText(d.capacity).c_str(), StateName(d.state),
                        TransferText(d.transfer).c_str(), extra.c_str());
            if (!d.image.empty()) std::printf("  %s/%s", folder.c_str(), d.image.c_str());
            std::printf("\n");
        }
    }
    std::printf("Arrays:%s\n", state.arrays.empty() ? " none" : "");
    for (const auto& a : state.arrays) {
        std::string members;
        for (Uid m : a.members) members += (members.empty() ? "" : ", ") + MemberText(state, m);
        std::string extra;
        if (a.spare) extra += " spare " + MemberText(state, a.spare);
        if (a.parent) extra += " in " + MemberText(state, a.parent);
        if (a.locked) extra += " locked";
        if (a.bootable) extra += " bootable";
        // The code is a power of two in sectors: code 7 gives 1 << 7, or "block 128 sectors".
        if (a.kind == ArrayKind::Stripe) extra += " block " + std::to_string(1u << a.blockSizeCode) + " sectors";
        std::printf("  #%-3d %-10s %-8s %10s  %-13s members %s%s\n", a.number,
                    a.name.empty() ? "(no name)" : a.name.c_str(), KindText(a).c_str(), SizeText(a.capacity).c_str(),
                    StateName(a.state), members.c_str(), extra.c_str());
    }
}

}  // namespace arvenza::sim
