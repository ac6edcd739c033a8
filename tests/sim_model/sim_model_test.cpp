// The adapter state's lookups keep a cache of positions; the lists are
// changed straight by the rules (appends, erasures, whole copies). Whatever
// the changes, every lookup answers as a look through the lists would.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>

#include "sim_model.h"

namespace arvenza::sim {
namespace {

const SimDevice* ScanDevice(const AdapterState& s, Uid uid) {
    for (const auto& d : s.devices)
        if (d.uid == uid) return &d;
    return nullptr;
}

const SimArray* ScanArray(const AdapterState& s, Uid uid) {
    for (const auto& a : s.arrays)
        if (a.uid == uid) return &a;
    return nullptr;
}

const SimDevice* ScanLocation(const AdapterState& s, const Location& at) {
    for (const auto& d : s.devices)
        if (d.location == at) return &d;
    return nullptr;
}

Location LocationNumber(int n) { return {n / 64, n / 8 % 8, n % 8}; }

void ExpectLookupsAgree(const AdapterState& s, Uid highest, int step) {
    for (Uid uid = 0; uid <= highest + 1; ++uid) {
        ASSERT_EQ(ScanDevice(s, uid), s.FindDevice(uid)) << "uid " << uid << " after step " << step;
        ASSERT_EQ(ScanArray(s, uid), s.FindArray(uid)) << "uid " << uid << " after step " << step;
    }
    for (int n = 0; n < 2 * 64; ++n)
        ASSERT_EQ(ScanLocation(s, LocationNumber(n)), s.DeviceAt(LocationNumber(n))) << "after step " << step;
}

TEST(SimModelLookups, AgreeWithTheListsThroughSeededChanges) {
    std::mt19937 random(28);
    AdapterState state;
    std::vector<int> freeLocations(2 * 64);
    for (int n = 0; n < int(freeLocations.size()); ++n) freeLocations[n] = n;
    constexpr int kSteps = 600;
    for (int step = 0; step < kSteps; ++step) {
        const unsigned op = random() % 7;
        auto& devices = state.devices;
        auto& arrays = state.arrays;
        if (op == 0 && !freeLocations.empty()) {
            SimDevice d;
            d.uid = state.TakeUid();
            const size_t pick = random() % freeLocations.size();
            d.location = LocationNumber(freeLocations[pick]);
            freeLocations.erase(freeLocations.begin() + pick);
            devices.push_back(d);
        } else if (op == 1) {
            SimArray a;
            a.uid = state.TakeUid();
            arrays.push_back(a);
        } else if (op == 2 && !devices.empty()) {
            const size_t pick = random() % devices.size();
            const Location& at = devices[pick].location;
            freeLocations.push_back(at.controller * 64 + at.channel * 8 + at.device);
            devices.erase(devices.begin() + pick);
        } else if (op == 3 && !arrays.empty()) {
            arrays.erase(arrays.begin() + random() % arrays.size());
        } else if (op == 4 && devices.size() > 1) {
            std::swap(devices[random() % devices.size()], devices[random() % devices.size()]);
        } else if (op == 5 && arrays.size() > 1) {
            // An erasure and an append in one go: the sizes stay, the positions do not.
            SimArray moved = arrays.front();
            arrays.erase(arrays.begin());
            arrays.push_back(moved);
        } else if (op == 6) {
            // A copy answers from its own lists; the original is left as it was.
            AdapterState copy = state;
            if (!copy.devices.empty()) copy.devices.pop_back();
            ExpectLookupsAgree(copy, state.nextUid, step);
        }
        ExpectLookupsAgree(state, state.nextUid, step);
    }
}

}  // namespace
}  // namespace arvenza::sim
