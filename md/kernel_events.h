// What wakes the failure monitor at once instead of at its next reading:
// the kernel's uevents for block devices (a disk deleted or found by a host
// rescan, an array started or stopped), received through libudev's "kernel"
// monitor (no udevd needed), and md's own event on /proc/mdstat (a member
// failed, a spare taken, a copy ended), which md signals to poll() as
// POLLPRI. Either source may be missing (a sandbox without netlink, a
// kernel without md); the monitor's periodic reading still finds
// everything, only later.
//
// Owned by one failure monitor and used by the one thread that waits on it.
#pragma once

#include <string>

struct udev;
struct udev_monitor;

namespace arvenza::md {

class KernelEvents {
public:
    enum class Wake { Stopped, Event, TimedOut, Failed };

    // `mdstat` is the path of /proc/mdstat (below a test root, a plain file
    // that never signals).
    explicit KernelEvents(const std::string& mdstat);
    ~KernelEvents();
    KernelEvents(const KernelEvents&) = delete;
    KernelEvents& operator=(const KernelEvents&) = delete;

    // Waits until `stopFd` is readable (Stopped), a kernel event came
    // (Event: the events are drained, md's is acknowledged), or
    // `timeoutMs` passed.
    Wake Wait(int stopFd, int timeoutMs);

    bool hasUevents() const { return monitor_ != nullptr; }
    bool hasMdstat() const { return mdstat_ >= 0; }

private:
    void Drain();
    void AcknowledgeMdstat();

    struct udev* udev_ = nullptr;
    struct udev_monitor* monitor_ = nullptr;
    int mdstat_ = -1;
};

}  // namespace arvenza::md
