// Who owns a mirror copy, and whether that owner still runs.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "array_rules.h"

namespace arvenza::sim {

namespace {

constexpr const char* kBootIdPath = "/proc/sys/kernel/random/boot_id";
// In /proc/<pid>/stat after the command's closing parenthesis: the state
// is the first field there, the start time (clock ticks since boot) the 20th.
constexpr int kStartTimeFieldAfterName = 19;
constexpr unsigned kStampBootShift = 32;
constexpr uint32_t kFnvOffset = 2166136261u;
constexpr uint32_t kFnvPrime = 16777619u;

// Tells this driver instance from another copy of the library loaded in
// the same process.
uint32_t InstanceToken() {
    static const uint32_t token = [] {
        std::random_device random;
        uint32_t value = 0;
        while (value == 0) value = random();
        return value;
    }();
    return token;
}

// A number for this boot: a start time alone repeats after a restart.
uint32_t BootNumber() {
    static const uint32_t number = [] {
        std::ifstream in(kBootIdPath);
        std::string id;
        std::getline(in, id);
        uint32_t hash = kFnvOffset;
        for (unsigned char c : id) hash = (hash ^ c) * kFnvPrime;
        return hash;
    }();
    return number;
}

uint64_t OwnStartStamp() {
    static const uint64_t stamp = ProcessStartStamp(static_cast<int32_t>(::getpid()));
    return stamp;
}

}  // namespace

uint64_t ProcessStartStamp(int32_t pid) {
    if (pid <= 0) return 0;
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return 0;
    const size_t nameEnd = line.rfind(')');
    if (nameEnd == std::string::npos) return 0;
    std::istringstream fields(line.substr(nameEnd + 1));
    std::string state;
    fields >> state;
    // Ended (a zombie waiting for its parent, or dead): it holds nothing.
    if (state.empty() || state == "Z" || state == "X" || state == "x") return 0;
    std::string field;
    for (int i = 1; i < kStartTimeFieldAfterName && fields >> field; ++i) {
    }
    unsigned long long startTicks = 0;
    if (!(fields >> startTicks)) return 0;
    return (uint64_t{BootNumber()} << kStampBootShift) ^ startTicks;
}

bool OtherOwnerAlive(const SimArray& array) {
    if (array.syncOwnerPid <= 0) return false;
    if (array.syncOwnerPid == static_cast<int32_t>(::getpid())) {
        // Our id, but recorded by an earlier process that had it.
        if (array.syncOwnerStart != 0 && array.syncOwnerStart != OwnStartStamp()) return false;
        return array.syncOwnerToken != InstanceToken();
    }
    const uint64_t stamp = ProcessStartStamp(array.syncOwnerPid);
    if (stamp == 0) return false;
    // A state written before start stamps were kept trusts the id alone.
    return array.syncOwnerStart == 0 || array.syncOwnerStart == stamp;
}

bool OwnedHere(const SimArray& array) {
    return array.syncOwnerPid == static_cast<int32_t>(::getpid()) && array.syncOwnerToken == InstanceToken() &&
           (array.syncOwnerStart == 0 || array.syncOwnerStart == OwnStartStamp());
}

void SetOwnerHere(SimArray& array) {
    array.syncOwnerPid = static_cast<int32_t>(::getpid());
    array.syncOwnerToken = InstanceToken();
    array.syncOwnerStart = OwnStartStamp();
}

void ReleaseDeadCopies(AdapterState& state) {
    for (SimArray& a : state.arrays) {
        if (a.syncOwnerPid == 0 || OwnedHere(a) || OtherOwnerAlive(a)) continue;
        if (a.state == DeviceState_Synchronizing) a.state = DeviceState_NeedsRebuild;
        a.syncOwnerPid = 0;
        a.syncOwnerToken = 0;
        a.syncOwnerStart = 0;
    }
}

}  // namespace arvenza::sim
