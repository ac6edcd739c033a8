/*
 * Turns an adapter state into JSON and reads it back, checking the document as it goes.
 * EncodeState leaves out many fields that hold their default, and DecodeState puts the same
 * defaults back, so the two must change together. Decoding takes the settings and controllers
 * first, then devices, then arrays, since each device is checked against the controllers already
 * read. Two last passes over the finished lists check how arrays, members, spares and parents
 * refer to each other. The first fault found throws a StateError that names the place, so a caller
 * never receives a half-read state.
 */
#include "state_codec.h"

#include "disk_serial.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <map>
#include <set>
#include <type_traits>
#include <utility>
#include <vector>

#include "util/control_characters.h"

namespace arvenza::sim {

namespace {

using nlohmann::json;

// These spellings are the file format: DecodeState compares against the same literals, so a class
// added or renamed here needs the same change there, or saved files are refused as having an
// unknown class.
const char* DeviceClassName(DeviceClass c) {
    switch (c) {
        case DeviceClass::Tape: return "tape";
        case DeviceClass::CdRom: return "cdrom";
        case DeviceClass::HardDisk: break;
    }
    return "disk";
}

// As with the device classes, DecodeState holds its own copy of these words and must be kept in
// step.
const char* ArrayKindName(ArrayKind k) {
    switch (k) {
        case ArrayKind::Stripe: return "raid0";
        case ArrayKind::Span: return "jbod";
        case ArrayKind::Mirror: break;
    }
    return "raid1";
}

// bool is an integral type too, but is kept out so that Field leaves it to the library's
// conversion, which takes only true and false and refuses a number.
template <typename T>
constexpr bool kIsCount = std::is_integral_v<T> && !std::is_same_v<T, bool>;

// A whole number that fits T; the library's own conversion would wrap a
// number out of range or cut a fraction off without a word.
template <typename T>
T WholeNumber(const json& value, const std::string& where, const char* key) {
    // The JSON parser stores a number without a minus sign as unsigned, so most values take this
    // branch. For a 32-bit uid, 4294967296 is one above the maximum, fails the comparison and
    // falls through to the range error at the end.
    if (value.is_number_unsigned()) {
        const auto n = value.get<uint64_t>();
        if (n <= static_cast<uint64_t>(std::numeric_limits<T>::max())) return static_cast<T>(n);
    } else if (value.is_number_integer()) {
        // Negative numbers arrive here, as do signed values put into the JSON by code. The test
        // for n < 0 comes before the cast to unsigned, since a negative n would otherwise turn
        // into a huge number and fail even for a signed T. For an unsigned T the minimum is 0, so
        // -1 is refused by the first comparison.
        const auto n = value.get<int64_t>();
        if (n >= static_cast<int64_t>(std::numeric_limits<T>::min()) &&
            (n < 0 || static_cast<uint64_t>(n) <= static_cast<uint64_t>(std::numeric_limits<T>::max())))
            return static_cast<T>(n);
    } else {
        // Fractions end here as well, even 2.0, because the library stores them as floating point.
        throw StateError(where + ": the field '" + key + "' is not a whole number");
    }
    throw StateError(where + ": the field '" + key + "' is out of range");
}

// Picks the conversion from T at compile time, so each kind of field gets its own check and
// message. find on something that is not an object returns end(), so an entry that is a bare
// string or number is reported as lacking its first required field.
template <typename T>
T Field(const json& object, const char* key, const std::string& where) {
    auto it = object.find(key);
    if (it == object.end()) throw StateError(where + ": the field '" + key + "' is missing");
    if constexpr (kIsCount<T>) {
        return WholeNumber<T>(*it, where, key);
    } else if constexpr (std::is_same_v<T, std::vector<Uid>>) {
        if (!it->is_array()) throw StateError(where + ": the field '" + key + "' is not a list");
        std::vector<Uid> out;
        // Items are checked one by one, so a single negative or fractional entry refuses the list.
        // Uid is a plain uint32_t, which means the bad sector list is read through this branch
        // too.
        for (const json& item : *it) out.push_back(WholeNumber<Uid>(item, where, key));
        return out;
    } else {
        // The library's exception is turned into a StateError, so a wrong type reaches the caller
        // in the same form as the other faults, with the field and its place named.
        try {
            return it->get<T>();
        } catch (const json::exception&) {
            throw StateError(where + ": the field '" + key + "' has the wrong type");
        }
    }
}

// A field that holds a list or an object, where it is: the lists of a large
// adapter are most of the document, not to be copied.
const json& Part(const json& object, const char* key, const std::string& where) {
    // The reference returned lives inside `object`, so the document must outlast its use.
    auto it = object.find(key);
    if (it == object.end()) throw StateError(where + ": the field '" + key + "' is missing");
    return *it;
}

template <typename T>
T FieldOr(const json& object, const char* key, T fallback, const std::string& where) {
    // Only an absent key takes the fallback. A key that is present with null or a wrong type still
    // goes through Field and throws, so damage to an optional field is not mistaken for an older
    // file.
    if (!object.contains(key)) return fallback;
    return Field<T>(object, key, where);
}

int32_t DecodeStateField(const json& object, const std::string& where) {
    const auto text = Field<std::string>(object, "state", where);
    auto value = ParseStateName(text);
    if (!value) throw StateError(where + ": unknown state '" + text + "'");
    return *value;
}

// Judges the text alone, component by component, without touching the disk. "disks/a.img" passes,
// "disks/../a.img" fails on its second part, and a name such as "a..b" passes because only a whole
// component of dots is refused.
bool SafeRelativePath(const std::string& path) {
    if (path.empty() || path.front() == '/' || path.find('\\') != std::string::npos) return false;
    size_t start = 0;
    // The bound includes the size itself so that a trailing slash is seen: for "disks/" the second
    // round starts at 6, the length, finds an empty part and refuses. Without a trailing slash,
    // the last step sets start to one past the size and ends the loop.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        if (part.empty() || part == "." || part == "..") return false;
        start = end + 1;
    }
    return true;
}

}  // namespace

// ParseStateName finds its answers by calling this function, so the words exist in one place. A
// new state needs a case here and an entry in that function's list; otherwise it is saved under a
// word that cannot be read back.
const char* StateName(int32_t state) {
    switch (state) {
        case DeviceState_Normal: return "normal";
        case DeviceState_Critical: return "critical";
        case DeviceState_Disabled: return "disabled";
        case DeviceState_Synchronizing: return "synchronizing";
        case DeviceState_NeedsRebuild: return "needs-rebuild";
        default: return "unknown";
    }
}

std::optional<int32_t> ParseStateName(const std::string& text) {
    for (int32_t s : {DeviceState_Normal, DeviceState_Critical, DeviceState_Disabled, DeviceState_Synchronizing,
                      DeviceState_NeedsRebuild})
        if (text == StateName(s)) return s;
    // "unknown" is not accepted either, since none of the listed states produces it.
    return std::nullopt;
}

json EncodeState(const AdapterState& state) {
    json out;
    out["format"] = kStateFormatName;
    out["version"] = state.version;
    out["generation"] = state.generation;
    out["next_uid"] = state.nextUid;
    out["next_array_number"] = state.nextArrayNumber;
    out["settings"] = {{"rebuild_block_sectors", state.settings.rebuildBlockSectors}};
    json controllers = json::array();
    for (const auto& c : state.controllers)
        controllers.push_back({{"name", c.name},
                               {"manufacturer", c.manufacturer},
                               {"interrupt_level", c.interruptLevel},
                               {"channels", c.channelCount}});
    out["controllers"] = std::move(controllers);
    json devices = json::array();
    for (const auto& d : state.devices) {
        json j;
        j["uid"] = d.uid;
        j["class"] = DeviceClassName(d.deviceClass);
        j["location"] = LocationName(d.location);
        j["model"] = d.model;
        j["serial"] = d.serial;
        j["capacity_sectors"] = d.capacity;
        // Tapes and CD-ROMs may have no image, and DecodeState asks for one only from hard disks.
        if (!d.image.empty()) j["image"] = d.image;
        j["state"] = StateName(d.state);
        j["present"] = d.present;
        j["bootable"] = d.bootable;
        j["transfer"] = {{"class", d.transfer.transferClass},
                         {"mode", d.transfer.mode},
                         {"max_pio", d.transfer.maxPio},
                         {"max_mwdma", d.transfer.maxMwDma},
                         {"max_udma", d.transfer.maxUltraDma}};
        if (!d.faults.empty())
            j["faults"] = {{"bad_sectors", d.faults.badSectors}, {"slow_mbps", d.faults.slowMbps}};
        j["stamp"] = d.stamp;
        // Zero is what a missing counter reads as, so leaving it out loses nothing.
        if (d.dataWrites != 0) j["data_writes"] = d.dataWrites;
        devices.push_back(std::move(j));
    }
    out["devices"] = std::move(devices);
    json arrays = json::array();
    for (const auto& a : state.arrays) {
        json j;
        j["uid"] = a.uid;
        j["kind"] = ArrayKindName(a.kind);
        j["layout"] = a.layout;
        j["number"] = a.number;
        j["name"] = a.name;
        // DecodeState insists on a valid code for a stripe and reads a missing one as 0 for the
        // other kinds.
        if (a.kind == ArrayKind::Stripe) j["block_size_code"] = a.blockSizeCode;
        j["capacity_sectors"] = a.capacity;
        j["state"] = StateName(a.state);
        j["locked"] = a.locked;
        j["bootable"] = a.bootable;
        j["members"] = a.members;
        // Written for a mirror even when the list is empty. If the key were dropped, a mirror that
        // is not in the normal state would be read as an older file, and its members after the
        // first would all be marked incomplete though they hold the whole data.
        if (a.kind == ArrayKind::Mirror) j["incomplete"] = a.incomplete;
        if (a.spare != kNoUid) j["spare"] = a.spare;
        if (a.parent != kNoUid) j["parent"] = a.parent;
        if (a.pendingCreation) j["pending_creation"] = true;
        // The three owner fields stand for an open copy and are absent when zero. They are decoded
        // independently of each other, so one may be present without the rest, such as an owner
        // whose start stamp was not recorded.
        if (a.syncOwnerPid) j["sync_owner_pid"] = a.syncOwnerPid;
        if (a.syncOwnerToken) j["sync_owner_token"] = a.syncOwnerToken;
        if (a.syncOwnerStart) j["sync_owner_start"] = a.syncOwnerStart;
        j["stamp"] = a.stamp;
        arrays.push_back(std::move(j));
    }
    out["arrays"] = std::move(arrays);
    return out;
}

// Builds the state field by field and returns it only when the whole document has passed. Some
// values are mended instead of refused: a missing serial, a lagging array number counter, control
// characters in a name, and the state of a mirror without a whole member.
AdapterState DecodeState(const json& in) {
    if (!in.is_object()) throw StateError("the file does not hold a JSON object");
    if (FieldOr<std::string>(in, "format", "", "adapter") != kStateFormatName)
        throw StateError(std::string("the file is not a simulated adapter state (format is not '") +
                         kStateFormatName + "')");
    AdapterState state;
    // The version is settled before the other fields are read. A newer file may lack or retype
    // some of them, and the reader should hear about the version, not about a missing field.
    state.version = Field<int>(in, "version", "adapter");
    if (state.version > kStateVersion)
        throw StateError("the file was written by a newer version (" + std::to_string(state.version) +
                         ") of the simulated adapter; this library reads version " + std::to_string(kStateVersion));
    if (state.version < 1) throw StateError("the file has an invalid version " + std::to_string(state.version));
    state.generation = Field<uint64_t>(in, "generation", "adapter");
    state.nextUid = Field<Uid>(in, "next_uid", "adapter");
    state.nextArrayNumber = Field<int32_t>(in, "next_array_number", "adapter");
    // Without a settings object the defaults of AdapterSettings stay in force, and an object
    // without the block size gets the same default.
    if (in.contains("settings")) {
        const auto& s = in["settings"];
        state.settings.rebuildBlockSectors =
            FieldOr<uint32_t>(s, "rebuild_block_sectors", kDefaultRebuildBlockSectors, "settings");
        // The block size is a sector count for one step of a copy, so zero would make no progress.
        if (state.settings.rebuildBlockSectors == 0 || state.settings.rebuildBlockSectors > kMaxRebuildBlockSectors)
            throw StateError("settings: rebuild_block_sectors must be 1 to " + std::to_string(kMaxRebuildBlockSectors));
    }
    const json& controllers = Part(in, "controllers", "adapter");
    if (!controllers.is_array()) throw StateError("adapter: 'controllers' is not a list");
    for (size_t i = 0; i < controllers.size(); ++i) {
        const std::string where = "controller " + std::to_string(i + 1);
        SimController c;
        c.name = Field<std::string>(controllers[i], "name", where);
        c.manufacturer = FieldOr<std::string>(controllers[i], "manufacturer", "", where);
        c.interruptLevel = Field<int32_t>(controllers[i], "interrupt_level", where);
        c.channelCount = Field<int>(controllers[i], "channels", where);
        if (c.channelCount < 0 || c.channelCount > MAX_CHANNELS)
            throw StateError(where + ": channels must be 0 to " + std::to_string(MAX_CHANNELS));
        state.controllers.push_back(std::move(c));
    }
    std::set<Uid> uids;
    // Devices and arrays claim from the same set because they share one id space. The upper limit
    // of 1048574 keeps a uid within the 20 low bits of a handle. The last test protects TakeUid,
    // which hands out next_uid as it stands: with next_uid 9, uids 1 to 8 may be in use, and a 9
    // in the file would be given out a second time.
    auto claimUid = [&](Uid uid, const std::string& where) {
        if (uid == kNoUid || uid > kMaxUid) throw StateError(where + ": invalid uid");
        if (!uids.insert(uid).second) throw StateError(where + ": uid " + std::to_string(uid) + " is used twice");
        if (uid >= state.nextUid) throw StateError(where + ": uid is not below next_uid");
    };
    std::set<Location> locations;
    const json& devices = Part(in, "devices", "adapter");
    if (!devices.is_array()) throw StateError("adapter: 'devices' is not a list");
    for (size_t i = 0; i < devices.size(); ++i) {
        const auto& j = devices[i];
        std::string where = "device " + std::to_string(i + 1);
        SimDevice d;
        d.uid = Field<Uid>(j, "uid", where);
        const auto cls = Field<std::string>(j, "class", where);
        if (cls == "disk") d.deviceClass = DeviceClass::HardDisk;
        else if (cls == "tape") d.deviceClass = DeviceClass::Tape;
        else if (cls == "cdrom") d.deviceClass = DeviceClass::CdRom;
        else throw StateError(where + ": unknown class '" + cls + "'");
        const auto loc = Field<std::string>(j, "location", where);
        // From here on messages name the device by its location instead of its place in the list,
        // which is easier to find in the file and on the adapter.
        auto parsed = ParseLocation(loc);
        if (!parsed) throw StateError(where + ": invalid location '" + loc + "'");
        d.location = *parsed;
        where = "device " + loc;
        claimUid(d.uid, where);
        // The controller is tested first because the second test uses it as an index. With two
        // controllers, "3:1:1" has controller 2 after parsing, which is not below 2, so the list
        // is never read past its end.
        if (d.location.controller >= static_cast<int>(state.controllers.size()) ||
            d.location.channel >= state.controllers[d.location.controller].channelCount)
            throw StateError(where + ": no such controller channel");
        // DeviceAt returns one device for a location, so a second one there could not be reached
        // by it.
        if (!locations.insert(d.location).second) throw StateError(where + ": two devices at one location");
        d.model = Field<std::string>(j, "model", where);
        if (d.model.size() >= MODEL_NAME_SIZE) throw StateError(where + ": model text too long");
        d.capacity = Field<uint32_t>(j, "capacity_sectors", where);
        d.image = FieldOr<std::string>(j, "image", "", where);
        // An adapter file from before serials: the disk gets the one it
        // would have been given, kept from the next save on.
        d.serial = FieldOr<std::string>(j, "serial", "", where);
        // DeriveSerial is given the device as filled so far, so the uid, class, location, model,
        // capacity and image must be read before this line. The derived serial then passes the
        // same check as a stored one.
        if (d.serial.empty()) d.serial = DeriveSerial(d);
        if (const std::string fault = SerialFault(d.serial); !fault.empty()) throw StateError(where + ": " + fault);
        if (d.deviceClass == DeviceClass::HardDisk) {
            // The disk must reach at least one sector past the start of the data area, or it would
            // have no room for data.
            if (d.capacity <= DATA_FIRST_SECTOR) throw StateError(where + ": capacity too small");
            if (!SafeRelativePath(d.image))
                throw StateError(where + ": the image path must be a relative path inside the adapter folder");
        }
        d.state = DecodeStateField(j, where);
        d.present = FieldOr<bool>(j, "present", true, where);
        d.bootable = FieldOr<bool>(j, "bootable", false, where);
        // Once the object is there, class and mode are required, while the limits fall back to the
        // highest modes. Without the object, the defaults of TransferSettings stay.
        if (j.contains("transfer")) {
            const auto& t = j["transfer"];
            d.transfer.transferClass = Field<int32_t>(t, "class", where + " transfer");
            d.transfer.mode = Field<int32_t>(t, "mode", where + " transfer");
            d.transfer.maxPio = FieldOr<int32_t>(t, "max_pio", PIO_MODE_MAX, where);
            d.transfer.maxMwDma = FieldOr<int32_t>(t, "max_mwdma", MW_DMA_MODE_MAX, where);
            d.transfer.maxUltraDma = FieldOr<int32_t>(t, "max_udma", ULTRA_DMA_MODE_MAX, where);
        }
        if (j.contains("faults")) {
            const auto& f = j["faults"];
            d.faults.badSectors = FieldOr<std::vector<uint32_t>>(f, "bad_sectors", {}, where + " faults");
            d.faults.slowMbps = FieldOr<uint32_t>(f, "slow_mbps", 0, where + " faults");
        }
        // A handle has room for 12 bits of stamp, so the stored value is cut to what a handle can
        // carry: 4097 reads as 1. Otherwise a stamp taken from a handle could differ from the one
        // kept here.
        d.stamp = FieldOr<uint32_t>(j, "stamp", 0, where) & kStampMask;
        d.dataWrites = FieldOr<uint32_t>(j, "data_writes", 0, where);
        state.devices.push_back(std::move(d));
    }
    const json& arrays = Part(in, "arrays", "adapter");
    if (!arrays.is_array()) throw StateError("adapter: 'arrays' is not a list");
    // The number is what the front ends, the log and the metrics know an
    // array by across renames: two arrays with one would be mistaken for
    // each other.
    std::map<int32_t, size_t> numbers;
    for (size_t i = 0; i < arrays.size(); ++i) {
        const auto& j = arrays[i];
        const std::string where = "array " + std::to_string(i + 1);
        SimArray a;
        a.uid = Field<Uid>(j, "uid", where);
        claimUid(a.uid, where);
        const auto kind = Field<std::string>(j, "kind", where);
        if (kind == "raid0") a.kind = ArrayKind::Stripe;
        else if (kind == "raid1") a.kind = ArrayKind::Mirror;
        else if (kind == "jbod") a.kind = ArrayKind::Span;
        else throw StateError(where + ": unknown kind '" + kind + "'");
        a.layout = Field<uint16_t>(j, "layout", where);
        a.number = Field<int32_t>(j, "number", where);
        // The map keeps the 1-based place of the first array with each number, so the message can
        // name both. If arrays 2 and 5 carry number 3, the fifth is refused and the second is
        // named.
        if (const auto [first, fresh] = numbers.emplace(a.number, i + 1); !fresh)
            throw StateError(where + ": array number " + std::to_string(a.number) + " is also the number of array " +
                             std::to_string(first->second));
        // A counter behind the numbers in use would hand one out again.
        if (a.number >= state.nextArrayNumber && a.number < std::numeric_limits<int32_t>::max())
            state.nextArrayNumber = a.number + 1;
        a.name = Field<std::string>(j, "name", where);
        if (a.name.size() > ARRAY_NAME_MAX) throw StateError(where + ": name longer than 31 bytes");
        // A name an earlier version took (C1 controls were let through) must
        // not take the adapter offline, nor reach lines and terminals as it
        // is: each control reads as '?' and the name can be given anew.
        a.name = WithControlCharactersReplaced(a.name, kControlInStoredName);
        a.blockSizeCode = FieldOr<int32_t>(j, "block_size_code", 0, where);
        // A stripe without the field reads as 0 here and is refused, so the code is in effect
        // required for stripes and ignored for other kinds.
        if (a.kind == ArrayKind::Stripe &&
            (a.blockSizeCode < BLOCK_SIZE_CODE_16K || a.blockSizeCode > BLOCK_SIZE_CODE_64K))
            throw StateError(where + ": block_size_code must be 5 to 7");
        a.capacity = Field<uint32_t>(j, "capacity_sectors", where);
        a.state = DecodeStateField(j, where);
        a.locked = FieldOr<bool>(j, "locked", false, where);
        a.bootable = FieldOr<bool>(j, "bootable", false, where);
        a.members = Field<std::vector<Uid>>(j, "members", where);
        a.spare = FieldOr<Uid>(j, "spare", kNoUid, where);
        a.parent = FieldOr<Uid>(j, "parent", kNoUid, where);
        a.pendingCreation = FieldOr<bool>(j, "pending_creation", false, where);
        a.syncOwnerPid = FieldOr<int32_t>(j, "sync_owner_pid", 0, where);
        a.syncOwnerToken = FieldOr<uint32_t>(j, "sync_owner_token", 0, where);
        a.syncOwnerStart = FieldOr<uint64_t>(j, "sync_owner_start", 0, where);
        a.stamp = FieldOr<uint32_t>(j, "stamp", 0, where) & kStampMask;
        // Must come before the mirror rules: the fallback below starts at the second member, which
        // needs a first one to exist, and all_of over no members would be true.
        if (a.members.empty()) throw StateError(where + ": an array needs members");
        if (a.kind == ArrayKind::Mirror) {
            // For a file without the list, a critical mirror with members 4 and 7 gets 7 as
            // incomplete, while a normal mirror gets none.
            if (j.contains("incomplete")) {
                a.incomplete = Field<std::vector<Uid>>(j, "incomplete", where);
            } else if (a.state != DeviceState_Normal) {
                // Written before members were told apart: every member
                // after the source may lack data.
                a.incomplete.assign(a.members.begin() + 1, a.members.end());
            }
            // The list may only name members of this mirror.
            for (Uid m : a.incomplete)
                if (std::find(a.members.begin(), a.members.end(), m) == a.members.end())
                    throw StateError(where + ": incomplete member " + std::to_string(m) + " is no member");
            // No member holds the whole data: none can serve it or be a
            // copy's source, whatever state the file gives.
            const bool noneWhole = std::all_of(a.members.begin(), a.members.end(), [&](Uid m) {
                return std::find(a.incomplete.begin(), a.incomplete.end(), m) != a.incomplete.end();
            });
            // With members 4 and 7 both listed as incomplete, a state of "critical" in the file
            // becomes disabled, which IsUsable then reports as not usable.
            if (noneWhole) a.state = DeviceState_Disabled;
        }
        state.arrays.push_back(std::move(a));
    }
    // Cross references: every member exists and belongs to one array only.
    std::set<Uid> owned;
    // Runs only after the arrays are all loaded, because a member may be an array that stands
    // later in the file. The lists no longer change here, so the lookups can work from one cache.
    for (const auto& a : state.arrays) {
        const std::string where = "array " + std::to_string(a.uid);
        // Used for members and spares alike, with one set across the arrays. A disk can therefore
        // be neither in two arrays, nor twice in one, nor both a member and a spare.
        auto own = [&](Uid m) {
            if (!state.FindDevice(m) && !state.FindArray(m))
                throw StateError(where + ": member " + std::to_string(m) + " does not exist");
            if (m == a.uid) throw StateError(where + ": an array cannot contain itself");
            if (!owned.insert(m).second)
                throw StateError(where + ": member " + std::to_string(m) + " belongs to two arrays");
            if (const SimDevice* d = state.FindDevice(m); d && d->deviceClass != DeviceClass::HardDisk)
                throw StateError(where + ": only hard disks can be members");
        };
        for (Uid m : a.members) own(m);
        if (a.spare != kNoUid) {
            own(a.spare);
            // own also accepts an array, which is right for a member but not for a spare.
            if (!state.FindDevice(a.spare)) throw StateError(where + ": the spare must be a disk");
        }
        // Checks the link from child to parent; the next loop checks it from parent to child. Both
        // are needed: a parent field naming an array that does not list the child is caught here,
        // a listed child whose parent field says something else is caught there.
        if (const SimArray* p = a.parent ? state.FindArray(a.parent) : nullptr) {
            if (std::find(p->members.begin(), p->members.end(), a.uid) == p->members.end())
                throw StateError(where + ": its parent does not list it");
        } else if (a.parent != kNoUid) {
            throw StateError(where + ": its parent does not exist");
        }
    }
    for (const auto& a : state.arrays) {
        const std::string where = "array " + std::to_string(a.uid);
        for (Uid m : a.members) {
            const SimArray* child = state.FindArray(m);
            // Disks have no parent field and nothing below them, so only member arrays go on.
            if (!child) continue;
            if (child->parent != a.uid)
                throw StateError("array " + std::to_string(m) + ": its parent field disagrees with " + where);
            // Arrays nest one level: a RAID 0/1 (mirror of stripes) or a
            // RAID 1/0 (stripe of plain mirrors), nothing deeper.
            const bool fits = (a.kind == ArrayKind::Mirror && child->kind == ArrayKind::Stripe) ||
                              (a.kind == ArrayKind::Stripe && child->kind == ArrayKind::Mirror);
            // An array that holds arrays may have no parent itself. If mirror 20 listed stripe 10
            // and stripe 10 listed mirror 5, stripe 10 would be refused for having a parent. This
            // limit on depth is also what lets the recursion in LeafDisks end.
            if (!fits || a.parent != kNoUid)
                throw StateError(where + ": arrays nest only as a mirror of stripes or a stripe of mirrors");
            for (Uid g : child->members)
                if (state.FindArray(g)) throw StateError(where + ": arrays nest one level only");
        }
    }
    return state;
}

}  // namespace arvenza::sim
