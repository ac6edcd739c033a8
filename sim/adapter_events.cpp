// The adapter object's failure monitor: events other processes append to
// the folder's event file reach a blocked wait within one poll interval;
// the caller's stop event ends the wait at once.
#include <poll.h>

#include <cerrno>
#include <cstring>

#include "sim_adapter.h"

namespace arvenza::sim {

namespace {

constexpr int kEventPollMilliseconds = 20;

}  // namespace

DriverHandle SimAdapter::OpenMonitor() {
    std::lock_guard lock(mutex_);
    if (!Refresh(Check::Identity)) return DRIVER_HANDLE_NONE;
    Monitor monitor;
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
        {
            std::lock_guard lock(mutex_);
            auto it = monitors_.find(handle);
            if (it == monitors_.end()) return false;
            if (PopEvent(it->second, event)) {
                lastMonitor_ = handle;
                return true;
            }
        }
        pollfd p{};
        p.fd = static_cast<int>(stop);
        p.events = POLLIN;
        const int r = ::poll(&p, 1, kEventPollMilliseconds);
        if (r > 0) return false;  // signalled, or a broken stop event: the wait is over
        if (r < 0 && errno != EINTR) return false;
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
