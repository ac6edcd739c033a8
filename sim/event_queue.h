// Failure and hot-plug events between processes: one line per event
// appended to events.log in the adapter folder (under the folder lock), read
// by every process's failure monitors from where each one started.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sim_model.h"

namespace arvenza::sim {

struct QueuedEvent {
    int32_t eventCode = FailureEvent_None;
    Uid disk = kNoUid;
    Location location;
    int32_t plugNotice = 0;
};

// Appends one event; the caller holds the FolderLock.
bool AppendEvent(const std::string& folder, const QueuedEvent& event, std::string& error);

// Reads the events appended since the last call (or since construction).
class EventReader {
public:
    explicit EventReader(std::string folder);  // starts at the current end
    std::vector<QueuedEvent> ReadNew();

private:
    std::string path_;
    off_t offset_ = 0;
};

}  // namespace arvenza::sim
