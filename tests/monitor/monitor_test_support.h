// Helpers of the failure monitor tests: hooks that record what the handler
// asked the front end to do, and records built field by field.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "monitor/failure_monitor_events.h"

namespace arvenza::testing {

struct RecordingHooks : FailureEventHooks {
    void ShowCriticalPopup(const std::string& text) override { popups.push_back(text); }
    void StartAlarm() override { ++alarmStarts; }
    void MarkFailedMembers(DeviceId disk) override { marked.push_back(disk); }
    void StartRebuild(DeviceId mirror) override { rebuilds.push_back(mirror); }
    void OfferAddDisk(DeviceId disk) override { offers.push_back(disk); }
    void AskRebuild(DeviceId mirror) override { questions.push_back(mirror); }
    void RefreshTrees() override { ++refreshes; }

    std::vector<std::string> popups;
    int alarmStarts = 0;
    std::vector<DeviceId> marked;
    std::vector<DeviceId> rebuilds;
    std::vector<DeviceId> offers;
    std::vector<DeviceId> questions;
    int refreshes = 0;
};

inline FailureEvent EventRecord(int32_t code, DeviceId disk, int32_t plugNotice = 0, uint32_t token = 0) {
    FailureEvent e{};
    e.eventCode = code;
    e.disk = disk;
    e.plugNotice = plugNotice;
    e.extraData = token;
    return e;
}

}  // namespace arvenza::testing
