// What the arvenza-sim tool does to an adapter folder from outside the
// driver: disk failures and hot plugs (announced to every failure monitor),
// unreadable and corrupted sectors, slow disks, and direct state, flag and
// transfer-mode settings. Every call returns false with `error` set when
// it refuses, saying why.
#pragma once

#include <cstdint>
#include <string>

#include "sim_model.h"
#include "state_store.h"

namespace arvenza::sim {

class FaultInjector {
public:
    explicit FaultInjector(std::string folder) : store_(std::move(folder)) {}
    const StateStore& store() const { return store_; }

    bool Load(AdapterState& state, std::string& error) const;

    // DISK is a location as the console shows it ("1:2:1"); TARGET is a
    // location or an array name.
    bool Fail(const std::string& disk, std::string& error);
    bool Unplug(const std::string& disk, std::string& error);
    bool Plug(const std::string& disk, std::string& error);
    bool SetBadSector(const std::string& disk, uint32_t sector, bool bad, std::string& error);
    bool Corrupt(const std::string& disk, uint32_t sector, std::string& error);
    bool SetSlow(const std::string& disk, uint32_t mbps, std::string& error);
    bool SetState(const std::string& target, const std::string& stateName, std::string& error);
    bool SetFlag(const std::string& target, const std::string& flag, bool on, std::string& error);
    bool SetTransfer(const std::string& disk, const std::string& transferClass, int32_t mode, std::string& error);

private:
    bool Change(const std::function<bool(AdapterState&, std::string&)>& change, std::string& error);
    bool HotPlugEvent(const std::string& disk, int32_t eventCode, std::string& error);

    StateStore store_;
};

// A location or array name → uid in `state`; kNoUid with `error` set.
Uid ResolveTarget(const AdapterState& state, const std::string& text, bool disksOnly, std::string& error);

}  // namespace arvenza::sim
