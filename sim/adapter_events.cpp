// The adapter object's failure monitor: a blocked wait sleeps in one poll
// on the caller's stop event and an inotify watch of the folder's event
// file, so an event another process appends wakes it at once, the stop
// event ends it at once, and nothing else wakes it. Where inotify is
// missing it looks at the file every 20 ms instead.
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "sim_adapter.h"

namespace arvenza::sim {

namespace {

constexpr int kEventPollMilliseconds = 20;  // without inotify only

}  // namespace

DriverHandle SimAdapter::OpenMonitor() {
    std::lock_guard lock(mutex_);
    if (!Refresh(Check::Identity)) return DRIVER_HANDLE_NONE;
    Monitor monitor;
    // The watch first: whatever is appended after the reader's start wakes the wait.
    monitor.watch = std::make_shared<EventFileWatch>(folder_);
    monitor.reader = std::make_unique<EventReader>(folder_);
    const DriverHandle h = TakeHandle();
    monitors_[h] = std::move(monitor);
    return h;
}

bool SimAdapter::FillEvent(const QueuedEvent& queued, FailureEvent* event) const {
    const SimDevice* d = state_.FindDevice(queued.disk);
    if (!d) return false;
    std::memset(event, 0, sizeof *event);
    event->eventCode = queued.eventCode;
    event->disk = HandleOf(d->uid, d->stamp);
    // The record's location is the one users see: 1-based, like the trees.
    event->controller = queued.location.controller + 1;
    event->channel = queued.location.channel + 1;
    event->device = queued.location.device + 1;
    event->plugNotice = queued.plugNotice;
    event->outcome = 0;
    event->extraData = 0;
    return true;
}

bool SimAdapter::PopEvent(Monitor& monitor, FailureEvent* event) {
    for (QueuedEvent& e : monitor.reader->ReadNew()) monitor.pending.push_back(e);
    if (monitor.pending.empty()) return false;
    Refresh();
    while (!monitor.pending.empty()) {
        const QueuedEvent queued = monitor.pending.front();
        monitor.pending.pop_front();
        if (FillEvent(queued, event)) return true;
    }
    return false;
}

bool SimAdapter::WaitForEvent(DriverHandle handle, FailureEvent* event, DriverStopEvent stop) {
    if (!event) return false;
    for (;;) {
        std::shared_ptr<EventFileWatch> watch;
        {
            std::lock_guard lock(mutex_);
            auto it = monitors_.find(handle);
            if (it == monitors_.end()) return false;
            if (PopEvent(it->second, event)) {
                lastMonitor_ = handle;
                return true;
            }
            watch = it->second.watch;
        }
        pollfd p[2]{};
        p[0].fd = static_cast<int>(stop);
        p[0].events = POLLIN;
        p[1].fd = watch ? watch->fd() : -1;  // poll ignores a negative descriptor
        p[1].events = POLLIN;
        const int r = ::poll(p, 2, p[1].fd >= 0 ? -1 : kEventPollMilliseconds);
        if (r < 0 && errno != EINTR) return false;
        if (r > 0 && p[0].revents != 0) return false;  // signalled, or a broken stop event: the wait is over
        if (r > 0 && p[1].revents != 0) watch->Drain();
    }
}

bool SimAdapter::NextEvent(FailureEvent* event) {
    if (!event) return false;
    std::lock_guard lock(mutex_);
    auto it = monitors_.find(lastMonitor_);
    if (it != monitors_.end() && PopEvent(it->second, event)) return true;
    std::memset(event, 0, sizeof *event);
    event->eventCode = FAILURE_EVENT_NOTHING;
    event->disk = DEVICE_ID_NONE;
    event->outcome = FAILURE_EVENT_NOTHING;
    return false;
}

}  // namespace arvenza::sim
