/*
 * Answers enumeration, status and failure monitoring from a cached snapshot of the machine,
 * guarded by one lock. Reload replaces that snapshot: ControllerCount, Rescan, a walk from the top
 * and the monitor ask for a new one, while the other lookups load one only if none exists yet.
 * Searches and monitors sit in maps under handles drawn from one counter. A monitor must be opened
 * before WaitForEvent, which fills its queue and hands out one event; NextEvent then takes the
 * remaining ones without reading the machine again.
 */
#include "md_adapter.h"

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <sstream>

#include "failure_watch.h"
#include "program_runner.h"
#include "sysfs_files.h"

namespace arvenza::md {

MdAdapter& MdAdapter::Instance() {
    // Built on the first call; C++ makes this initialization happen once even when threads race
    // for it.
    static MdAdapter adapter(MdPaths::FromEnvironment());
    return adapter;
}

// The parameter has been moved from by the time store_ is built, so store_ takes its path from the
// member. This relies on paths_ being declared before store_.
MdAdapter::MdAdapter(MdPaths paths) : paths_(std::move(paths)), store_(paths_.store) {}

std::string MdAdapter::Unavailability() const {
    if (!Exists(paths_.Proc("mdstat")))
        return "Linux md is not available on this machine: the kernel has no md driver "
               "(no /proc/mdstat; load the md_mod module).";
    if (paths_.IsSystem() && ::geteuid() != 0) return "Managing Linux md arrays needs root: run this program as root.";
    if (::access(paths_.mdadm.c_str(), X_OK) != 0)
        return "Linux md arrays are changed through mdadm, which is not installed at " + paths_.mdadm + ".";
    return {};
}

DriverHandle MdAdapter::TakeHandle() {
    if (nextHandle_ <= 0) nextHandle_ = 1;
    return nextHandle_++;
}

// The result is cached even when mdadm fails, so an array without a readable name costs one run,
// not one per reload. The empty detail stays until names_ is cleared.
MdAdapter::ArrayDetail MdAdapter::DetailOf(const std::string& blockName) {
    auto it = names_.find(blockName);
    if (it != names_.end()) return it->second;
    ArrayDetail detail;
    const ProgramResult run = RunProgram({paths_.mdadm, "--detail", "--export", paths_.Dev(blockName)});
    if (run.Ok()) {
        std::istringstream in(run.output);
        std::string line;
        while (std::getline(in, line)) {
            // Searching backwards from position 0 tests only the start of the line; 8 is the
            // length of either prefix.
            if (line.rfind("MD_NAME=", 0) == 0) detail.name = Trim(line.substr(8));
            if (line.rfind("MD_UUID=", 0) == 0) detail.uuid = Trim(line.substr(8));
        }
    }
    names_[blockName] = detail;
    return detail;
}

std::string MdAdapter::NameOf(const std::string& blockName) { return DetailOf(blockName).name; }

void MdAdapter::Reload() {
    // Names come from the superblocks through mdadm: read again only when
    // the list of arrays or their members changed.
    // Only the arrays' own lines ("md0 : active raid1 sdb[1] sda[0]"): the
    // progress lines change all through a copy, and each read of the names
    // runs mdadm.
    std::string arrays;
    {
        std::istringstream in(ReadText(paths_.Proc("mdstat")).value_or(""));
        std::string line;
        while (std::getline(in, line))
            if (line.rfind("md", 0) == 0) arrays += line + "\n";
    }
    const std::string& mdstat = arrays;
    if (mdstat != namesFor_) {
        names_.clear();
        namesFor_ = mdstat;
    }
    // Reading the snapshot calls back into NameOf and so into names_, which is why outdated names
    // must be dropped before this point.
    snapshot_ = std::make_unique<Snapshot>(
        Snapshot::Read(paths_, [this](const std::string& block) { return NameOf(block); }));
}

int32_t MdAdapter::ControllerCount() {
    std::lock_guard lock(mutex_);
    Reload();
    return static_cast<int32_t>(snapshot_->controllers().size());
}

bool MdAdapter::ControllerInfoOf(int32_t index, ControllerInfo* info) {
    std::lock_guard lock(mutex_);
    if (!snapshot_) Reload();
    return snapshot_->ControllerInfoOf(index, info);
}

DriverHandle MdAdapter::FindFirst(DeviceId parent, DeviceEntry* entry) {
    if (!entry) return DRIVER_HANDLE_NONE;
    std::lock_guard lock(mutex_);
    // A walk from the top starts a fresh reading; the walk below uses it.
    if (parent == DEVICE_ID_TOP_LEVEL || !snapshot_) Reload();
    auto children = snapshot_->Children(parent);
    if (!children || children->empty()) return DRIVER_HANDLE_NONE;
    const DriverHandle handle = TakeHandle();
    *entry = children->front();
    // The first entry has already been handed out, so the next one is at index 1. The search owns
    // its list, and a reload during the walk does not change it.
    searches_[handle] = Search{std::move(*children), 1};
    return handle;
}

bool MdAdapter::FindNext(DriverHandle search, DeviceEntry* entry) {
    if (!entry) return false;
    std::lock_guard lock(mutex_);
    auto it = searches_.find(search);
    // An unknown handle and a finished walk both give false; a finished search stays in the map
    // until FindClose.
    if (it == searches_.end() || it->second.next >= it->second.entries.size()) return false;
    *entry = it->second.entries[it->second.next++];
    return true;
}

void MdAdapter::FindClose(DriverHandle search) {
    std::lock_guard lock(mutex_);
    searches_.erase(search);
}

bool MdAdapter::Status(DeviceId id, DeviceStatus* status) {
    std::lock_guard lock(mutex_);
    if (!snapshot_) Reload();
    return snapshot_->Status(id, status);
}

bool MdAdapter::Rescan() {
    std::lock_guard lock(mutex_);
    // Clearing the names directly makes mdadm run again even when the arrays' lines are unchanged,
    // so a changed name is picked up.
    names_.clear();
    namesFor_.clear();
    Reload();
    return true;
}

// The result is a hash of the current state, not a running count: compare it for equality only. It
// reads the files directly and touches neither the snapshot nor the lock.
uint32_t MdAdapter::ConfigurationCount() {
    // What a change of the configuration moves: the arrays and their
    // members (mdstat), the block devices, and each array's sync state.
    std::string seen = ReadText(paths_.Proc("mdstat")).value_or("");
    for (const auto& name : ListFolder(paths_.Sys("block"))) {
        seen += "\n" + name;
        const std::string md = paths_.Sys("block/" + name + "/md");
        if (!Exists(md)) continue;
        for (const char* file : {"array_state", "sync_action", "sync_max", "degraded"})
            seen += " " + ReadValue(md + "/" + file).value_or("");
        for (const auto& member : ListFolder(md))
            if (member.rfind("dev-", 0) == 0) seen += " " + member + "=" + ReadValue(md + "/" + member + "/state").value_or("");
    }
    return static_cast<uint32_t>(std::hash<std::string>{}(seen));
}

DriverHandle MdAdapter::OpenMonitor() {
    std::lock_guard lock(mutex_);
    if (!Exists(paths_.Proc("mdstat"))) return DRIVER_HANDLE_NONE;
    Reload();
    const DriverHandle handle = TakeHandle();
    // The monitor gets its own copy as a baseline. Changes from before the opening are not
    // reported, and reloads by other calls cannot swallow later ones.
    monitors_[handle].seen = std::make_unique<Snapshot>(*snapshot_);
    monitors_[handle].wakes = std::make_unique<KernelEvents>(paths_.Proc("mdstat"));
    return handle;
}

bool MdAdapter::WaitForEvent(DriverHandle handle, FailureEvent* event, DriverStopEvent stop) {
    if (!event) return false;
    // Each turn compares first and waits second, so a change made since the last comparison is
    // found without waiting. Timeouts just start another turn.
    for (;;) {
        KernelEvents* wakes = nullptr;
        {
            // The lock covers the comparison but not the wait below; otherwise the other calls
            // would stall for up to a whole poll interval.
            std::lock_guard lock(mutex_);
            auto it = monitors_.find(handle);
            if (it == monitors_.end()) return false;
            Monitor& monitor = it->second;
            // Queued events go out before a new reading: if two disks vanish together, this call
            // returns one and the next call the other.
            if (monitor.pending.empty()) {
                Reload();
                for (const FailureEvent& e : EventsBetween(*monitor.seen, *snapshot_)) monitor.pending.push_back(e);
                // Moving the baseline forward once the events are queued makes each difference
                // count once.
                monitor.seen = std::make_unique<Snapshot>(*snapshot_);
            }
            if (!monitor.pending.empty()) {
                *event = monitor.pending.front();
                monitor.pending.pop_front();
                // NextEvent takes no handle and finds its queue through this.
                lastMonitor_ = handle;
                return true;
            }
            wakes = monitor.wakes.get();
        }
        // Monitors are never closed, so the object outlives the wait.
        const KernelEvents::Wake wake = wakes->Wait(static_cast<int>(stop), kMonitorPollMilliseconds);
        if (wake == KernelEvents::Wake::Stopped || wake == KernelEvents::Wake::Failed) return false;
    }
}

bool MdAdapter::NextEvent(FailureEvent* event) {
    if (!event) return false;
    std::lock_guard lock(mutex_);
    auto it = monitors_.find(lastMonitor_);
    if (it != monitors_.end() && !it->second.pending.empty()) {
        *event = it->second.pending.front();
        it->second.pending.pop_front();
        return true;
    }
    // With nothing queued the caller still gets a fully set event, marked as nothing, along with
    // false.
    std::memset(event, 0, sizeof *event);
    event->eventCode = FAILURE_EVENT_NOTHING;
    event->disk = DEVICE_ID_NONE;
    event->outcome = FAILURE_EVENT_NOTHING;
    return false;
}

void MdAdapter::Refuse(const std::string& operation, const std::string& why) {
    {
        std::lock_guard lock(mutex_);
        lastRefusal_ = why;
    }
    std::fprintf(stderr, "arvenza-md: %s refused: %s\n", operation.c_str(), why.c_str());
}

}  // namespace arvenza::md
