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

// Tells a blocked wait that the event file may have grown: inotify on the
// file (once it exists) and on the folder for its creation or replacement.
// fd() is what to poll; -1 when inotify is not available, and the caller
// then polls the file on a timer.
class EventFileWatch {
public:
    explicit EventFileWatch(const std::string& folder);
    ~EventFileWatch();
    EventFileWatch(const EventFileWatch&) = delete;
    EventFileWatch& operator=(const EventFileWatch&) = delete;
    int fd() const { return fd_; }
    // Reads the queued notifications; watches the file anew when it was
    // created or replaced. Call after fd() became readable.
    void Drain();

private:
    void WatchFile();
    std::string file_;
    int fd_ = -1;
    int fileWatch_ = -1;
};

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
