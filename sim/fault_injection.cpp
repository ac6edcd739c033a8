/*
 * Applies faults and direct settings to a stored adapter state, each as one store transaction.
 * Change runs an edit on the state that Transact hands it and turns a StateError into a false
 * result with text. The setters resolve their target inside that edit, so the uid they find and
 * the record they alter belong to the same state. Fail, Unplug and Plug share HotPlugEvent, which
 * also appends an event to the queue, so that monitors learn of the change. Corrupt alone writes
 * to a disk image.
 */
#include "fault_injection.h"

#include <algorithm>

#include "array_rules.h"
#include "disk_image.h"
#include "event_queue.h"
#include "state_codec.h"

namespace arvenza::sim {

// A text that parses as a location is settled by the device table alone, so an array whose name
// looks like "1:2:1" cannot be reached by name. Otherwise the first array with that name wins, and
// unnamed arrays are passed over so that an empty text matches none. With disksOnly, names are not
// tried at all. The result may be any device class; DiskOf narrows it to hard disks.
Uid ResolveTarget(const AdapterState& state, const std::string& text, bool disksOnly, std::string& error) {
    if (auto location = ParseLocation(text)) {
        if (const SimDevice* d = state.DeviceAt(*location)) return d->uid;
        error = "there is no device at " + text;
        return kNoUid;
    }
    if (!disksOnly) {
        for (const auto& a : state.arrays)
            if (!a.name.empty() && a.name == text) return a.uid;
        error = "'" + text + "' is neither a location like 1:2:1 nor the name of an array";
        return kNoUid;
    }
    error = "'" + text + "' is no disk location (write it like 1:2:1: controller, channel, device)";
    return kNoUid;
}

// `state` is assigned only once the store's Load has returned, so a StateError leaves the caller's
// copy as it was.
bool FaultInjector::Load(AdapterState& state, std::string& error) const {
    try {
        state = store_.Load(nullptr);
        return true;
    } catch (const StateError& e) {
        error = e.what();
        return false;
    }
}

// The edit receives `error` as its own reason string, so a refusal's text reaches the caller
// directly. Its bool is the answer given to Transact: an edit must return false whenever it set a
// reason.
bool FaultInjector::Change(const std::function<bool(AdapterState&, std::string&)>& change, std::string& error) {
    try {
        AdapterState state;
        return store_.Transact(state, [&](AdapterState& next) { return change(next, error); }, nullptr);
    } catch (const StateError& e) {
        error = e.what();
        return false;
    }
}

namespace {

SimDevice* DiskOf(AdapterState& state, const std::string& text, std::string& error) {
    const Uid uid = ResolveTarget(state, text, true, error);
    SimDevice* d = uid ? state.FindDevice(uid) : nullptr;
    if (d && d->deviceClass != DeviceClass::HardDisk) {
        error = "the device at " + text + " is no hard disk";
        return nullptr;
    }
    return d;
}

// The hard disk named by `text`, when `sector` lies on it.
SimDevice* DiskWithSector(AdapterState& state, const std::string& text, uint32_t sector, std::string& error) {
    SimDevice* d = DiskOf(state, text, error);
    // Sectors count from 0: on a disk of 1000 sectors 999 is the last one accepted.
    if (d && sector >= d->capacity) {
        error = "sector " + std::to_string(sector) + " is past the end of the disk (" + std::to_string(d->capacity) +
                " sectors)";
        return nullptr;
    }
    return d;
}

}  // namespace

// Two callbacks share `event`: the first changes the state and fills in uid and location, the
// second appends the finished event. The append has its own error string, so that its failure can
// be told from a refused change.
bool FaultInjector::HotPlugEvent(const std::string& disk, int32_t eventCode, std::string& error) {
    QueuedEvent event;
    event.eventCode = eventCode;
    event.plugNotice = eventCode == FailureEvent_DiskPlugged ? PLUG_NOTICE_PLUGGED : 0;
    bool announced = false;
    std::string appendError;
    try {
        AdapterState state;
        const bool changed = store_.Transact(
            state,
            [&](AdapterState& next) {
                SimDevice* d = DiskOf(next, disk, error);
                if (!d) return false;
                event.disk = d->uid;
                event.location = d->location;
                if (eventCode == FailureEvent_DiskFailed) return FailDisk(next, event.disk, error);
                if (eventCode == FailureEvent_DiskUnplugged) return UnplugDisk(next, event.disk, error);
                if (eventCode == FailureEvent_DiskPlugged) return PlugDisk(next, event.disk, error);
                return false;
            },
            nullptr,
            // A monitor that reads the event reads the state it announces.
            [&](const AdapterState&) { announced = AppendEvent(store_.folder(), event, appendError); });
        if (!changed) return false;
    } catch (const StateError& e) {
        error = e.what();
        return false;
    }
    // False has two meanings here. After a refusal nothing was announced; after a failed append
    // the disk has changed all the same, so a caller must not take false as leave to repeat the
    // change.
    if (!announced) error = "the change is made, but no failure monitor hears of it: " + appendError;
    return announced;
}

bool FaultInjector::Fail(const std::string& disk, std::string& error) {
    return HotPlugEvent(disk, FailureEvent_DiskFailed, error);
}

bool FaultInjector::Unplug(const std::string& disk, std::string& error) {
    return HotPlugEvent(disk, FailureEvent_DiskUnplugged, error);
}

bool FaultInjector::Plug(const std::string& disk, std::string& error) {
    return HotPlugEvent(disk, FailureEvent_DiskPlugged, error);
}

bool FaultInjector::SetBadSector(const std::string& disk, uint32_t sector, bool bad, std::string& error) {
    return Change(
        [&](AdapterState& state, std::string& why) {
            SimDevice* d = DiskWithSector(state, disk, sector, why);
            if (!d) return false;
            // The list stays sorted and free of duplicates: adding 7 to {5, 9} gives {5, 7, 9},
            // and adding it again changes nothing. Clearing a sector that is not listed also
            // succeeds.
            auto& list = d->faults.badSectors;
            const auto it = std::find(list.begin(), list.end(), sector);
            if (bad && it == list.end()) list.push_back(sector);
            if (!bad && it != list.end()) list.erase(it);
            std::sort(list.begin(), list.end());
            return true;
        },
        error);
}

bool FaultInjector::Corrupt(const std::string& disk, uint32_t sector, std::string& error) {
    // Changes no state but the disk's count of data writes; the folder lock
    // keeps it apart from other writers.
    return Change(
        [&](AdapterState& state, std::string& why) {
            SimDevice* d = DiskWithSector(state, disk, sector, why);
            if (!d) return false;
            // Open gets `why` and may fill it; the general text below is used only when no reason
            // was given.
            auto image = DiskImage::Open(store_.PathInFolder(d->image), d->capacity, why);
            uint8_t data[SECTOR_SIZE];
            if (!image || !image->Read(sector, 1, data)) {
                if (why.empty()) why = "cannot read the sector";
                return false;
            }
            // Inverting changes every byte (0x00 becomes 0xFF), so the sector is sure to differ
            // from before. A second call on the same sector restores it.
            for (uint8_t& byte : data) byte = static_cast<uint8_t>(~byte);
            // A write of its data: an interrupted copy must not trust it.
            if (sector < METADATA_FIRST_SECTOR || sector >= DATA_FIRST_SECTOR) CountDataWrite(state, d->uid);
            if (!image->Write(sector, 1, data)) {
                why = "cannot write the sector";
                return false;
            }
            return true;
        },
        error);
}

bool FaultInjector::SetSlow(const std::string& disk, uint32_t mbps, std::string& error) {
    return Change(
        [&](AdapterState& state, std::string& why) {
            SimDevice* d = DiskOf(state, disk, why);
            if (!d) return false;
            // Only records the figure among the disk's faults, beside badSectors.
            d->faults.slowMbps = mbps;
            return true;
        },
        error);
}

bool FaultInjector::SetState(const std::string& target, const std::string& stateName, std::string& error) {
    // Parsed before the transaction, so an unknown name is refused without touching the store.
    const auto value = ParseStateName(stateName);
    if (!value) {
        error = "unknown state '" + stateName + "' (normal, critical, disabled, synchronizing, needs-rebuild)";
        return false;
    }
    return Change(
        [&](AdapterState& state, std::string& why) {
            const Uid uid = ResolveTarget(state, target, false, why);
            if (uid == kNoUid) return false;
            if (SimDevice* d = state.FindDevice(uid)) {
                if (!d->present) {
                    why = "the disk is unplugged; plug it in first";
                    return false;
                }
                // Sets the state field directly: unlike Fail, it calls no array rule and queues no
                // event.
                d->state = *value;
            } else {
                // ResolveTarget took the uid from this same state, so one that is no device must
                // be an array, and FindArray needs no null test.
                state.FindArray(uid)->state = *value;
            }
            return true;
        },
        error);
}

bool FaultInjector::SetFlag(const std::string& target, const std::string& flag, bool on, std::string& error) {
    if (flag != "bootable" && flag != "locked") {
        error = "unknown flag '" + flag + "' (bootable or locked)";
        return false;
    }
    return Change(
        [&](AdapterState& state, std::string& why) {
            const Uid uid = ResolveTarget(state, target, false, why);
            if (uid == kNoUid) return false;
            // A device can take only the bootable flag; "locked" is refused for it before anything
            // is set.
            if (SimDevice* d = state.FindDevice(uid)) {
                if (flag == "locked") {
                    why = "only arrays can be locked";
                    return false;
                }
                d->bootable = on;
                return true;
            }
            SimArray* a = state.FindArray(uid);
            (flag == "locked" ? a->locked : a->bootable) = on;
            return true;
        },
        error);
}

bool FaultInjector::SetTransfer(const std::string& disk, const std::string& transferClass, int32_t mode,
                                std::string& error) {
    int32_t code;
    if (transferClass == "pio") code = TransferClassCode_Pio;
    else if (transferClass == "mwdma") code = TransferClassCode_MultiwordDma;
    else if (transferClass == "udma") code = TransferClassCode_UltraDma;
    else {
        error = "unknown transfer class '" + transferClass + "' (pio, mwdma or udma)";
        return false;
    }
    return Change(
        [&](AdapterState& state, std::string& why) {
            // Uses ResolveTarget and not DiskOf, so an optical drive can have its transfer mode
            // set too.
            const Uid uid = ResolveTarget(state, disk, true, why);
            return uid != kNoUid && sim::SetTransferMode(state, uid, code, mode, why);
        },
        error);
}

}  // namespace arvenza::sim
