// Mirror copies and verification, done by md itself: the driver only opens
// sync_max / sync_min windows and waits until md's sync_completed has passed
// them, so the core's block loop gives real progress, pause and abort
// without a byte of user data passing through this process.
#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "md_adapter.h"
#include "sysfs_files.h"

namespace arvenza::md {

namespace {

using Clock = std::chrono::steady_clock;

// Every member's bad block lists, as one text to compare.
std::string BadBlocks(const MdPaths& paths, const MdArray& md) {
    std::string all;
    for (const MdMember& m : md.members) {
        const std::string folder = paths.Sys("block/" + md.blockName + "/md/dev-" + m.blockName);
        all += m.blockName + ":" + ReadValue(folder + "/bad_blocks").value_or("") + ";" +
               ReadValue(folder + "/unacknowledged_bad_blocks").value_or("") + "\n";
    }
    return all;
}

std::set<std::string> FaultyMembers(const MdArray& md) {
    std::set<std::string> faulty;
    for (const MdMember& m : md.members)
        if (m.Faulty()) faulty.insert(m.blockName);
    return faulty;
}

// A member failed or a bad block was recorded since the copy began.
bool LostSomething(const MdPaths& paths, const MdArray& md, const std::set<std::string>& faultyBefore,
                   const std::string& badBlocksBefore) {
    for (const auto& name : FaultyMembers(md))
        if (!faultyBefore.count(name)) return true;
    return BadBlocks(paths, md) != badBlocksBefore;
}

// The members a copy writes onto: neither in sync nor faulty.
std::set<std::string> CopyTargets(const MdArray& md) {
    std::set<std::string> targets;
    for (const MdMember& m : md.members)
        if (!m.InSync() && !m.Faulty()) targets.insert(m.blockName);
    return targets;
}

// The halves in use (a member md failed earlier is out of the mirror).
std::set<std::string> MembersInUse(const MdArray& md) {
    std::set<std::string> used;
    for (const MdMember& m : md.members)
        if (!m.Faulty()) used.insert(m.blockName);
    return used;
}

// A target that md failed, saw a write error on, or holds bad blocks of:
// what it should hold is not all there, however md goes on.
bool TargetDamaged(const MdPaths& paths, const MdArray& md, const std::set<std::string>& targets) {
    for (const MdMember& m : md.members) {
        if (!targets.count(m.blockName)) continue;
        if (m.Faulty() || m.Has("write_error")) return true;
        const std::string folder = paths.Sys("block/" + md.blockName + "/md/dev-" + m.blockName);
        if (!ReadValue(folder + "/bad_blocks").value_or("").empty() ||
            !ReadValue(folder + "/unacknowledged_bad_blocks").value_or("").empty())
            return true;
    }
    return false;
}

bool AnyRecovering(const MdArray& md) {
    for (const MdMember& m : md.members)
        if (m.Recovering()) return true;
    return false;
}

// md needs a copy onto a member: a recovery (or the first resync of a new
// mirror) is running, waiting, or frozen.
bool NeedsCopy(const MdArray& md) {
    bool spare = false;
    for (const MdMember& m : md.members) spare = spare || m.IsSpare();
    // A mirror that just lost a member has a spare md is about to take.
    return AnyRecovering(md) || md.syncAction == "recover" || md.syncAction == "resync" ||
           (md.degraded > 0 && (md.syncAction == "frozen" || spare));
}

// md is done with its copy: nothing left to recover.
bool CopyComplete(const MdArray& md) { return md.degraded == 0 && !AnyRecovering(md) && md.syncAction == "idle"; }

std::string PositionKey(const std::string& uuid) { return "position-" + uuid; }

}  // namespace

std::string MdAdapter::MdFile(const MdArray& md, const std::string& file) const {
    return paths_.Sys("block/" + md.blockName + "/md/" + file);
}

bool MdAdapter::MdWrite(const MdArray& md, const std::string& file, const std::string& value) {
    std::string error;
    if (WriteValue(MdFile(md, file), value, error)) return true;
    Refuse("driving " + md.blockName, error);
    return false;
}

std::optional<MdArray> MdAdapter::Fresh(int minor) const {
    for (const auto& name : ListFolder(paths_.Sys("block"))) {
        if (name.rfind("md", 0) != 0) continue;
        auto array = ReadArray(paths_, name);
        if (array && array->minor == minor) return array;
    }
    return std::nullopt;
}

uint32_t MdAdapter::CopyBlockSize() { return kCopyBlockSectors; }

DriverHandle MdAdapter::BeginCopy(DeviceId mirror) {
    const std::string operation = "a mirror copy";
    std::lock_guard lock(mutex_);
    Reload();
    const ArrayNode* array = snapshot_->Array(mirror);
    if (!array || !array->IsMirror()) {
        Refuse(operation, "the array is not a mirror");
        return DRIVER_HANDLE_NONE;
    }
    if (array->parent != DEVICE_ID_NONE) {
        Refuse(operation, "a mirror inside another array is copied by md alone");
        return DRIVER_HANDLE_NONE;
    }
    if (array->md.sectors > kCapacityCap) {
        Refuse(operation, "the mirror is larger than 2 TiB; md copies it by itself");
        return DRIVER_HANDLE_NONE;
    }
    for (const auto& [handle, copy] : copies_) {
        if (copy.minor == array->md.minor) {
            Refuse(operation, "a copy of " + array->md.blockName + " is already open");
            return DRIVER_HANDLE_NONE;
        }
    }
    Copy copy;
    copy.minor = array->md.minor;
    copy.recovery = NeedsCopy(array->md);
    copy.faultyAtBegin = FaultyMembers(array->md);
    // Repair windows copy onto whichever half differs: every half in use is a target.
    copy.targets = copy.recovery ? CopyTargets(array->md) : MembersInUse(array->md);
    if (!copy.recovery && array->md.degraded > 0) {
        Refuse(operation, array->md.blockName + " has no disk to copy onto; add one first");
        return DRIVER_HANDLE_NONE;
    }
    if (copy.recovery) {
        // Stop whatever md runs, close the window to nothing, and let md
        // start again: it resumes from its own checkpoint and waits at the
        // window for the first block call.
        if (!MdWrite(array->md, "sync_action", "frozen")) return DRIVER_HANDLE_NONE;
        if (!MdWrite(array->md, "sync_max", "0") || !MdWrite(array->md, "sync_action", "idle")) {
            MdWrite(array->md, "sync_max", "max");
            return DRIVER_HANDLE_NONE;
        }
    } else if (array->md.syncAction != "idle") {
        Refuse(operation, array->md.blockName + " is busy with " + array->md.syncAction);
        return DRIVER_HANDLE_NONE;
    }
    if (auto fresh = Fresh(copy.minor)) copy.badBlocksAtBegin = BadBlocks(paths_, *fresh);
    const DriverHandle handle = TakeHandle();
    copies_[handle] = copy;
    return handle;
}

bool MdAdapter::CopyBlock(DriverHandle handle, uint32_t first, uint32_t count, int32_t operation) {
    MdArray md;
    Copy copy;
    {
        std::lock_guard lock(mutex_);
        auto it = copies_.find(handle);
        if (it == copies_.end()) return false;
        copy = it->second;
        if (operation == MirrorOperation_Initialize) {
            Refuse("initializing", "md keeps both halves equal by itself; clearing the data is not offered on md");
            return false;
        }
        auto fresh = Fresh(copy.minor);
        if (!fresh) return false;
        md = *fresh;
    }
    const uint64_t end = static_cast<uint64_t>(first) + count;
    if (!copy.recovery) {
        if (Lost(copy, md)) return false;
        return RunWindow(md, "repair", first, end, nullptr);
    }
    // The window stays open about a second of md's pace ahead (one block at
    // least), so md never waits between two calls nor drains its writes
    // often; a pause holds it about that much later.
    const uint64_t ahead = std::max<uint64_t>(
        count, static_cast<uint64_t>(copy.pace * kCopyLookaheadMilliseconds / 1000.0));
    const uint64_t window = std::min<uint64_t>(end + ahead, md.sectors);
    if (window > copy.windowEnd) {
        if (!MdWrite(md, "sync_max", std::to_string(window))) return false;
        std::lock_guard lock(mutex_);
        if (auto it = copies_.find(handle); it != copies_.end()) it->second.windowEnd = window;
    }
    const auto done = [&](bool ok) {
        if (!ok) return false;
        std::lock_guard lock(mutex_);
        if (auto it = copies_.find(handle); it != copies_.end()) {
            Copy& c = it->second;
            const auto at = Clock::now();
            const double seconds = std::chrono::duration<double>(at - c.lastDoneAt).count();
            if (c.lastEnd > 0 && end > c.lastEnd && seconds > 0) c.pace = static_cast<double>(end - c.lastEnd) / seconds;
            c.lastEnd = end;
            c.lastDoneAt = at;
        }
        return true;
    };
    auto lastMove = Clock::now();
    uint64_t lastDone = 0;
    bool idle = false;
    Clock::time_point idleSince;
    Clock::time_point lastState;
    for (;;) {
        // md's position from /proc/mdstat alone most of the time: one small
        // read, so that the waiting costs md no time; its whole state
        // (failures, bad blocks, the end) every few polls.
        const auto live = ReadMdstatProgress(paths_, md.blockName);
        if (live && *live >= end) {
            const auto now = Fresh(copy.minor);
            return done(now && !Lost(copy, *now));
        }
        if (Clock::now() - lastState >= std::chrono::milliseconds(kCopyStateMilliseconds)) {
            lastState = Clock::now();
            const auto now = Fresh(copy.minor);
            if (!now || Lost(copy, *now)) return false;
            if (CopyComplete(*now) || (now->syncDone && *now->syncDone >= end)) return done(true);
            // Degraded, idle and copying onto nothing: md gave up, unless it
            // has not yet taken the spare (its own thread starts the recovery
            // a moment after a member failed).
            if (!AnyRecovering(*now) && now->syncAction == "idle" && now->degraded > 0) {
                if (!idle) idleSince = Clock::now();
                idle = true;
                if (Clock::now() - idleSince > std::chrono::seconds(kRecoveryStartSeconds)) return false;
            } else {
                idle = false;
            }
            const uint64_t position = std::max(now->syncDone.value_or(0), live.value_or(0));
            if (position != lastDone) {
                lastDone = position;
                lastMove = Clock::now();
            } else if (Clock::now() - lastMove > std::chrono::seconds(kNoProgressSeconds)) {
                Refuse("a mirror copy",
                       md.blockName + " made no progress for " + std::to_string(kNoProgressSeconds) + " s");
                return false;
            }
        }
        std::this_thread::sleep_for(std::chrono::microseconds(kProgressPollMicroseconds));
    }
}

bool MdAdapter::Lost(const Copy& copy, const MdArray& md) const {
    return LostSomething(paths_, md, copy.faultyAtBegin, copy.badBlocksAtBegin) ||
           TargetDamaged(paths_, md, copy.targets);
}

bool MdAdapter::RunWindow(const MdArray& md, const std::string& action, uint64_t first, uint64_t end,
                          uint64_t* mismatches) {
    // A requested check or repair over [first, end): md stops at sync_max
    // and waits there; the window is closed again before returning so md's
    // own later syncs run unhindered.
    if (md.syncAction != "idle") {
        Refuse(action, md.blockName + " is busy with " + md.syncAction);
        return false;
    }
    if (!MdWrite(md, "sync_max", "max") || !MdWrite(md, "sync_min", std::to_string(first)) ||
        !MdWrite(md, "sync_max", std::to_string(end)) || !MdWrite(md, "sync_action", action)) {
        MdWrite(md, "sync_min", "0");
        MdWrite(md, "sync_max", "max");
        return false;
    }
    bool ok = false;
    auto lastMove = Clock::now();
    uint64_t lastDone = 0;
    const auto faultyBefore = FaultyMembers(md);
    for (;;) {
        const auto now = Fresh(md.minor);
        if (!now || FaultyMembers(*now) != faultyBefore) break;
        if (now->syncDone && *now->syncDone >= end) {
            ok = true;
            if (mismatches) *mismatches = now->mismatches;
            break;
        }
        if (now->syncAction == "idle") {  // md ran to the end of the array
            ok = true;
            if (mismatches) *mismatches = now->mismatches;
            break;
        }
        const uint64_t done = now->syncDone.value_or(0);
        if (done != lastDone) {
            lastDone = done;
            lastMove = Clock::now();
        } else if (Clock::now() - lastMove > std::chrono::seconds(kNoProgressSeconds)) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(kProgressPollMicroseconds));
    }
    MdWrite(md, "sync_action", "idle");
    MdWrite(md, "sync_min", "0");
    MdWrite(md, "sync_max", "max");
    return ok;
}

void MdAdapter::SetCopyPosition(DriverHandle handle, uint32_t sector) {
    std::lock_guard lock(mutex_);
    auto it = copies_.find(handle);
    if (it == copies_.end()) return;
    if (const auto md = Fresh(it->second.minor)) StorePosition(ArrayIdOf(md->minor), sector);
}

void MdAdapter::SetCopyValidFlag(DriverHandle, int32_t) {}

bool MdAdapter::ValidateMirror(DriverHandle handle) {
    Copy copy;
    {
        std::lock_guard lock(mutex_);
        auto it = copies_.find(handle);
        if (it == copies_.end()) return false;
        copy = it->second;
        copies_.erase(it);
    }
    auto md = Fresh(copy.minor);
    if (!md) return false;
    if (!copy.recovery) return !Lost(copy, *md);
    // Whatever is left md finishes by itself; after a whole loop that is
    // nothing, and md marks the member in sync.
    MdWrite(*md, "sync_max", "max");
    const auto deadline = Clock::now() + std::chrono::seconds(kNoProgressSeconds);
    while (Clock::now() < deadline) {
        md = Fresh(copy.minor);
        if (!md || Lost(copy, *md)) return false;
        if (CopyComplete(*md)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

void MdAdapter::AbortCopy(DriverHandle handle) {
    Copy copy;
    {
        std::lock_guard lock(mutex_);
        auto it = copies_.find(handle);
        if (it == copies_.end()) return;
        copy = it->second;
        copies_.erase(it);
    }
    auto md = Fresh(copy.minor);
    if (!md || !copy.recovery) return;
    // The copy stays where it stopped: md frozen, the target kept out of
    // use until a rebuild starts again (or the administrator writes idle).
    // The window opens fully so that unfreezing lets md finish by itself.
    if (!CopyComplete(*md)) MdWrite(*md, "sync_action", "frozen");
    MdWrite(*md, "sync_max", "max");
    std::lock_guard lock(mutex_);
    Reload();
}

bool MdAdapter::VerifyBlock(DeviceId mirror, uint32_t first, uint32_t count, bool fix, int32_t* repaired) {
    MdArray md;
    {
        std::lock_guard lock(mutex_);
        if (!snapshot_) Reload();
        const ArrayNode* array = snapshot_->Array(mirror);
        if (!array || !array->IsMirror()) return false;
        auto fresh = Fresh(array->md.minor);
        if (!fresh) return false;
        md = *fresh;
    }
    if (md.degraded > 0) {
        Refuse("verifying", md.blockName + " is missing a member");
        return false;
    }
    uint64_t mismatches = 0;
    if (!RunWindow(md, fix ? "repair" : "check", first, static_cast<uint64_t>(first) + count, &mismatches)) return false;
    if (repaired) *repaired = mismatches > 0 ? static_cast<int32_t>(std::min<uint64_t>(mismatches, INT32_MAX)) : 0;
    return true;
}

uint32_t MdAdapter::StoredPosition(DeviceId mirror) {
    std::lock_guard lock(mutex_);
    if (!snapshot_) Reload();
    const ArrayNode* array = snapshot_->Array(mirror);
    if (!array) return 0;
    return static_cast<uint32_t>(ParseNumber(store_.GetValue(PositionKey(DetailOf(array->md.blockName).uuid))).value_or(0));
}

void MdAdapter::StorePosition(DeviceId mirror, uint32_t sector) {
    std::lock_guard lock(mutex_);
    if (!snapshot_) Reload();
    const ArrayNode* array = snapshot_->Array(mirror);
    if (!array) return;
    std::string error;
    if (!store_.PutValue(PositionKey(DetailOf(array->md.blockName).uuid), std::to_string(sector), error))
        Refuse("keeping a copy position", error);
}

}  // namespace arvenza::md
