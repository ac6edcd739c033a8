/*
 * Compares two snapshots by disk id in two passes, first over the older one for disks that went
 * away or became disabled, then over the newer one for disks that were not there, so plug events
 * come last in the result.
 */
#include "failure_watch.h"

#include <cstring>

namespace arvenza::md {

namespace {

FailureEvent EventFor(int32_t code, const DiskNode& disk) {
    FailureEvent event;
    // Fields not set below, such as outcome, stay zero.
    std::memset(&event, 0, sizeof event);
    event.eventCode = code;
    event.disk = disk.id;
    // The location users see: 1-based, like the trees.
    event.controller = disk.controller + 1;
    event.channel = disk.channel + 1;
    event.device = disk.disk.device + 1;
    event.plugNotice = code == FailureEvent_DiskPlugged ? PLUG_NOTICE_PLUGGED : 0;
    return event;
}

}  // namespace

std::vector<FailureEvent> EventsBetween(const Snapshot& before, const Snapshot& after) {
    std::vector<FailureEvent> events;
    for (const auto& [id, old] : before.disks()) {
        const DiskNode* now = after.Disk(id);
        // An id now held by another block name counts as another disk: this pass reports the old
        // one unplugged, the next reports the new one plugged.
        if (!now || now->disk.blockName != old.disk.blockName) {
            events.push_back(EventFor(FailureEvent_DiskUnplugged, old));
            continue;
        }
        // A member that md marked faulty (or whose array lost it as faulty).
        if (old.state != DeviceState_Disabled && now->state == DeviceState_Disabled)
            events.push_back(EventFor(FailureEvent_DiskFailed, *now));
    }
    for (const auto& [id, now] : after.disks()) {
        const DiskNode* old = before.Disk(id);
        if (!old || old->disk.blockName != now.disk.blockName) events.push_back(EventFor(FailureEvent_DiskPlugged, now));
    }
    return events;
}

}  // namespace arvenza::md
