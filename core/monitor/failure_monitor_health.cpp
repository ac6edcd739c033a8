/*
 * Takes a snapshot of the adapter's arrays and disks, judges whether an array is healthy, and
 * turns the result into text or JSON that can be published as a file. The reading functions query
 * the driver and fill plain structs; the judging and rendering functions work from those structs
 * alone, so one snapshot gives consistent answers. UnhealthyReason is the single rule for health:
 * an empty reason means healthy, and the text, the JSON and the yes-or-no checks are derived from
 * it. A device that cannot be read stays in an array's report, flagged as unreadable, instead of
 * being dropped.
 */
#include "monitor/failure_monitor_health.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <nlohmann/json.hpp>

#include "driver/creation_leftover.h"
#include "driver/device_enumerator.h"
#include "driver/device_text.h"
#include "driver/record_text.h"
#include "util/format.h"
#include "util/json_schema.h"


namespace arvenza {

namespace {

// Arrays nest stripe > mirror > disk at most; the bound guards against a
// driver that reports a cycle.
constexpr int kMaxDepth = 8;
// mkostemp fills in the Xs.
constexpr const char* kTemporarySuffix = ".tmp.XXXXXX";

// Tape and CD-ROM devices count as disks here; whatever is not one of these three kinds is treated
// as an array and its members are walked.
bool IsDisk(int32_t kind) { return kind == DeviceKind_HardDisk || kind == DeviceKind_Tape || kind == DeviceKind_CdRom; }

// The driver counts from zero and the text from one: controller 0, channel 1, device 2 becomes
// 1:2:3.
std::string Location(const DeviceStatus& s) { return Format("%u:%u:%u", s.controller + 1, s.channel + 1, s.device + 1); }

// Walks the members of `array`: disks into `out.members`, arrays into
// `out.inner` (mirrors also into `out.mirrors`). Returns the number of
// spares directly below `array`.
int CollectMembers(const Driver& driver, DeviceId array, int depth, ArrayHealth& out) {
    // The top-level array starts at depth 0, so depths 0 to 8 are read and a ninth nesting step
    // adds nothing.
    if (depth > kMaxDepth) return 0;
    int spares = 0;
    for (DeviceEnumerator e(driver, array); e.IsValid(); e.Next()) {
        const DeviceEntry entry = *e.Current();
        DeviceStatus s{};
        const bool readable = driver->DiskArray_GetStatus(entry.id, &s) != 0;
        // The kind comes from the enumerator's entry, not from the status, so a device whose
        // status cannot be read is still sorted correctly.
        if (!IsDisk(entry.kind)) {
            InnerArrayHealth inner;
            inner.number = readable ? s.arrayNumber : 0;
            inner.kind = entry.kind;
            // An unreadable array gets the Disabled state as a placeholder; the readable flag is
            // what tells it apart from one that really reports Disabled.
            inner.state = readable ? s.state : DeviceState_Disabled;
            inner.readable = readable;
            // The recursion fills the same `out`, so disks from every visited level end up in one
            // flat member list, and deeper arrays are stored before the one that holds them. Only
            // the spare count stays per level.
            inner.spares = CollectMembers(driver, entry.id, depth + 1, out);
            // The copy has to be read before the two push_back calls, since both lists store their
            // own copy of `inner`.
            if (inner.kind == DeviceKind_Raid1) inner.copy = ReadStoredCopy(driver, entry.id);
            out.inner.push_back(inner);
            if (inner.kind == DeviceKind_Raid1) out.mirrors.push_back(inner);
            continue;
        }
        MemberHealth m;
        m.readable = readable;
        // Either source is enough to call the disk a spare, so the enumerator's flag still counts
        // when the status cannot be read.
        m.spare = entry.isSpare != 0 || (readable && s.spare != 0);
        m.state = readable ? s.state : DeviceState_Disabled;
        m.location = readable ? Location(s) : "?";
        if (readable) m.serial = DiskSerialText(s);
        if (m.spare) ++spares;
        out.members.push_back(std::move(m));
    }
    return spares;
}

std::vector<DiskHealth> ReadDisks(const Driver& driver) {
    std::vector<DiskHealth> disks;
    const int32_t count = driver->RAIDController_GetNum();
    for (int32_t b = 0; b < count; ++b) {
        ControllerInfo info{};
        if (!driver->RAIDController_GetInfo(b, &info)) continue;
        // The count comes from the driver, so it is cut to MAX_CHANNELS before it bounds an index;
        // the device count below is treated the same way.
        const int32_t channels = std::min<int32_t>(info.channelCount, MAX_CHANNELS);
        for (int32_t c = 0; c < channels; ++c) {
            const ChannelInfo& channel = info.channels[c];
            const int32_t devices = std::min<int32_t>(channel.deviceCount, MAX_DEVICES_PER_CHANNEL);
            for (int32_t d = 0; d < devices; ++d) {
                DeviceStatus s{};
                // Unreadable devices, tapes and CD-ROMs are left out. The parent is not looked at,
                // so disks inside arrays are listed along with free ones.
                if (!driver->DiskArray_GetStatus(channel.devices[d], &s) || s.type != DeviceKind_HardDisk) continue;
                disks.push_back({Location(s), FieldText(s.modelName), DiskSerialText(s), s.state, s.capacity});
            }
        }
    }
    return disks;
}

const char* OwnerWords(CopyOwnerRunning owner) {
    switch (owner) {
        case CopyOwnerRunning::Yes: return "by a running program";
        case CopyOwnerRunning::No: return "its program has ended";
        default: return "by another program";
    }
}

// A copy at 40 percent whose owner has ended reads "copy 40%, its program has ended".
std::string CopyText(const StoredCopy& copy) {
    return Format("copy %u%%, %s", copy.Percent(), OwnerWords(copy.ownerRunning));
}

}  // namespace

// A count of zero or below means there is no adapter to report on.
bool AdapterReadable(const Driver& driver) { return driver->RAIDController_GetNum() >= 1; }

std::vector<ArrayHealth> ReadArrayHealth(const Driver& driver, const RunningTaskHealth& tasks) {
    std::vector<ArrayHealth> arrays;
    for (DeviceEnumerator e(driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next()) {
        const DeviceEntry entry = *e.Current();
        // A disk at the top level is in no array; ReadDisks reports it instead.
        if (IsDisk(entry.kind)) continue;
        ArrayHealth a;
        a.id = entry.id;
        DeviceStatus s{};
        a.readable = driver->DiskArray_GetStatus(entry.id, &s) != 0;
        if (a.readable) {
            a.number = s.arrayNumber;
            a.name = ArrayDisplayName(s);
            a.type = DeviceTypeText(driver, entry.id, s);
            a.state = s.state;
            a.capacity = s.capacity;
            a.creationLeftover = IsCreationLeftover(driver, entry.id, s);
        } else {
            // Without a status there is no name to show, so the id stands in: id 7 becomes #7. The
            // members are still collected below.
            a.name = Format("#%u", entry.id);
            a.state = DeviceState_Disabled;
        }
        InnerArrayHealth self{a.number, entry.kind, a.state, a.readable, 0};
        self.spares = CollectMembers(driver, entry.id, 0, a);
        if (self.kind == DeviceKind_Raid1) self.copy = ReadStoredCopy(driver, entry.id);
        // Inner mirrors were already added by CollectMembers, so a top-level mirror is inserted at
        // the front to come first. It is not added to `a.inner`, because its state is already held
        // by `a` itself.
        if (self.kind == DeviceKind_Raid1) a.mirrors.insert(a.mirrors.begin(), self);
        if (const auto t = tasks.find(entry.id); t != tasks.end()) a.task = t->second;
        arrays.push_back(std::move(a));
    }
    return arrays;
}

AdapterHealth ReadAdapterHealth(const Driver& driver, const RunningTaskHealth& tasks) {
    AdapterHealth health;
    health.available = AdapterReadable(driver);
    // The lists stay empty here; a reader has to check `available` to tell this from an adapter
    // without arrays.
    if (!health.available) return health;
    health.arrays = ReadArrayHealth(driver, tasks);
    health.disks = ReadDisks(driver);
    return health;
}

// The first match wins, from the array itself through inner arrays and disks to a leftover
// creation and a running task. A Normal stripe with a mirror in NeedsRebuild gives "an inner array
// is NeedsRebuild", even if a disk is Critical as well. A verifying task is no reason, as it does
// not make the array unhealthy.
std::string UnhealthyReason(const ArrayHealth& a) {
    if (!a.readable) return "unreadable";
    if (a.state != DeviceState_Normal) return StateWord(a.state);
    for (const InnerArrayHealth& inner : a.inner) {
        if (!inner.readable) return "an inner array is unreadable";
        if (inner.state != DeviceState_Normal) return "an inner array is " + StateWord(inner.state);
    }
    // Spares are in this list too, so a failed spare makes the array unhealthy.
    for (const MemberHealth& m : a.members) {
        if (!m.readable) return "a disk is unreadable";
        if (m.state != DeviceState_Normal) return "disk " + m.location + " is " + StateWord(m.state);
    }
    if (a.creationLeftover) return kCreationLeftoverReason;
    // A driver may keep the state Normal while the copy runs; the copy is
    // what makes the mirror whole, so it is unhealthy until it ends.
    if (a.task && a.task->kind != kVerifyingTaskKind) return a.task->kind;
    return {};
}

double CopyProgress(const StoredCopy& copy) {
    // A copy without a known size counts as not begun, which also avoids dividing by zero.
    if (copy.totalSectors == 0) return 0;
    // The result is a fraction from 0 to 1: position 500 of 2000 gives 0.25, and a position past
    // the end is cut to 1. The cast comes first so that the division is not done in integers.
    return static_cast<double>(std::min(copy.position, copy.totalSectors)) / copy.totalSectors;
}

bool IsHealthy(const ArrayHealth& a) { return UnhealthyReason(a).empty(); }

// An empty list gives false, so a caller must check separately that the adapter could be read, as
// HealthJson does.
bool AnyUnhealthy(const std::vector<ArrayHealth>& arrays) {
    for (const ArrayHealth& a : arrays)
        if (!IsHealthy(a)) return true;
    return false;
}

std::string StateWord(int32_t state) {
    switch (state) {
        case DeviceState_Normal: return "Normal";
        case DeviceState_Critical: return "Critical";
        case DeviceState_Disabled: return "Disabled";
        case DeviceState_Synchronizing: return "Synchronizing";
        case DeviceState_NeedsRebuild: return "NeedsRebuild";
        default: return "Unknown";
    }
}

std::string StateForPeople(int32_t state) {
    // People see a mirror waiting for a rebuild as "Critical (NeedsRebuild)", while the JSON and
    // the reasons keep the plain StateWord.
    if (state == DeviceState_NeedsRebuild) return "Critical (" + StateWord(state) + ")";
    return StateWord(state);
}

std::string HealthText(const std::vector<ArrayHealth>& arrays) {
    if (arrays.empty()) return "No arrays.\n";
    std::string out;
    for (const ArrayHealth& a : arrays) {
        // The widths only pad; a name longer than 20 characters is printed whole and pushes the
        // later columns right.
        out += Format("%-20s %-10s %-14s", a.name.c_str(), a.type.c_str(),
                      a.readable ? StateForPeople(a.state).c_str() : "Unreadable");
        std::string members;
        for (const MemberHealth& m : a.members) {
            if (!members.empty()) members += ", ";
            members += m.location + " " + StateForPeople(m.state) + (m.spare ? " (spare)" : "");
        }
        out += " " + members;
        // Progress is held as a fraction, so 0.37 is printed as 37%.
        if (a.task) out += Format("  [%s %.0f%%]", a.task->kind.c_str(), a.task->progress * 100);
        // Copies owned here are left out of the text; the JSON lists them as well.
        for (const InnerArrayHealth& m : a.mirrors)
            if (m.copy && !m.copy->ownedHere) out += "  [" + CopyText(*m.copy) + "]";
        // The array's own state can read Normal while something below it is not.
        if (const std::string why = UnhealthyReason(a); !why.empty() && why != StateWord(a.state))
            out += "  (not healthy: " + why + ")";
        out += "\n";
    }
    return out;
}

std::string HealthJson(const AdapterHealth& health) {
    namespace key = json_key;
    nlohmann::json list = nlohmann::json::array();
    for (const ArrayHealth& a : health.arrays) {
        nlohmann::json members = nlohmann::json::array();
        for (const MemberHealth& m : a.members)
            members.push_back({{key::kLocation, m.location},
                               {key::kSerial, m.serial},
                               {key::kState, StateWord(m.state)},
                               {key::kStateCode, m.state},
                               {key::kSpare, m.spare}});
        nlohmann::json j = {{key::kArrayName, a.name},
                            {key::kArrayNumber, a.number},
                            {key::kType, a.type},
                            {key::kState, a.readable ? StateWord(a.state) : "Unreadable"},
                            {key::kStateCode, a.state},
                            {key::kHealthy, IsHealthy(a)},
                            {key::kCapacitySectors, a.capacity},
                            {key::kMembers, members}};
        // The reason key is present just for unhealthy arrays, as are the task and copies keys
        // just when there is something to put in them.
        if (!IsHealthy(a)) j[key::kReason] = UnhealthyReason(a);
        if (a.task) j[key::kTask] = {{key::kTaskKind, a.task->kind}, {key::kTaskProgress, a.task->progress}};
        nlohmann::json copies = nlohmann::json::array();
        for (const InnerArrayHealth& m : a.mirrors) {
            if (!m.copy) continue;
            // The owner has three values in the JSON: true, false, and null when it is not known
            // whether its program still runs.
            nlohmann::json owner = nullptr;
            if (m.copy->ownerRunning != CopyOwnerRunning::Unknown) owner = m.copy->ownerRunning == CopyOwnerRunning::Yes;
            copies.push_back({{key::kArrayNumber, m.number},
                              {key::kTaskProgress, CopyProgress(*m.copy)},
                              {key::kPositionSectors, m.copy->position},
                              {key::kCapacitySectors, m.copy->totalSectors},
                              {key::kOwnerRunning, owner}});
        }
        if (!copies.empty()) j[key::kCopies] = copies;
        list.push_back(std::move(j));
    }
    nlohmann::json root = JsonDocument();
    root[key::kAvailable] = health.available;
    // An adapter that cannot be read has an empty array list, which alone would pass as healthy;
    // the first condition prevents that.
    root[key::kHealthy] = health.available && !AnyUnhealthy(health.arrays);
    root[key::kArrays] = list;
    return JsonDocumentText(root);
}

bool WriteFileAtomically(const std::string& path, const std::string& text, std::string& error) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // The temporary file sits in the target's own folder because rename cannot move a file across
    // file systems. For health.json the pattern is .health.json.tmp.XXXXXX.
    const fs::path temporary = target.parent_path() / ("." + target.filename().string() + kTemporarySuffix);
    // mkostemp writes the chosen name back into this string, so it must be a writable copy; the
    // later calls and messages use the finished name.
    std::string temp = temporary.string();
    // A new file at a name nobody could guess (mkstemp: O_EXCL, no link
    // followed): in a folder others write, such as /tmp, a file or hard link
    // planted at a fixed name would be written through, and once renamed
    // would leave the textfile to its planter.
    const int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    const auto fail = [&](const std::string& what) {
        // The error text is built before close and unlink, since either may overwrite errno.
        error = what + ": " + std::strerror(errno);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    };
    // The mode on purpose, whatever the umask (the service runs with 0027):
    // the reader is another user, node_exporter's.
    if (::fchmod(fd, kPublishedFileMode) != 0) return fail("cannot set the mode of " + temp);
    // A write may take just part of the text: if 4096 of 5000 bytes go out, the next round sends
    // the remaining 904. An interrupted call is repeated, and a result of 0 counts as a failure so
    // the loop cannot run forever. Empty text skips the loop and yields an empty file.
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return fail("cannot write " + temp);
        done += static_cast<size_t>(n);
    }
    // Closing can still report a write error, so it is checked before the file is published. The
    // descriptor must not be closed again, which is why `fail` is not used from here on.
    if (::close(fd) != 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename swaps the file in one step, so a reader sees either the old content or the
    // complete new one; if it fails, the old file stays in place.
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot replace " + path + ": " + std::strerror(errno);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

}  // namespace arvenza
