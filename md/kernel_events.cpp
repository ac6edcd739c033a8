#include "kernel_events.h"

#include <fcntl.h>
#include <libudev.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace arvenza::md {

namespace {

// Only block devices carry what the monitor reports: disks (sdX) and arrays.
constexpr const char* kSubsystem = "block";
constexpr const char* kKernelSource = "kernel";

}  // namespace

KernelEvents::KernelEvents(const std::string& mdstat) {
    udev_ = udev_new();
    if (udev_) monitor_ = udev_monitor_new_from_netlink(udev_, kKernelSource);
    if (monitor_ && (udev_monitor_filter_add_match_subsystem_devtype(monitor_, kSubsystem, nullptr) < 0 ||
                     udev_monitor_enable_receiving(monitor_) < 0)) {
        udev_monitor_unref(monitor_);
        monitor_ = nullptr;
    }
    mdstat_ = ::open(mdstat.c_str(), O_RDONLY | O_CLOEXEC);
    // md signals only changes after the last read.
    if (mdstat_ >= 0) AcknowledgeMdstat();
}

KernelEvents::~KernelEvents() {
    if (monitor_) udev_monitor_unref(monitor_);
    if (udev_) udev_unref(udev_);
    if (mdstat_ >= 0) ::close(mdstat_);
}

void KernelEvents::AcknowledgeMdstat() {
    char buffer[4096];
    if (::lseek(mdstat_, 0, SEEK_SET) < 0) return;
    // Read to the end: that is what md takes as seen. Bounded by the file's size.
    for (int guard = 0; guard < 1024; ++guard) {
        const ssize_t n = ::read(mdstat_, buffer, sizeof buffer);
        if (n <= 0) break;
    }
}

void KernelEvents::Drain() {
    // The events only wake the monitor, which reads the machine itself.
    for (int guard = 0; guard < 1024; ++guard) {
        struct udev_device* device = udev_monitor_receive_device(monitor_);
        if (!device) break;
        udev_device_unref(device);
    }
}

KernelEvents::Wake KernelEvents::Wait(int stopFd, int timeoutMs) {
    pollfd fds[3] = {};
    nfds_t count = 0;
    fds[count++] = {stopFd, POLLIN, 0};
    const nfds_t ueventAt = monitor_ ? count : 0;
    if (monitor_) fds[count++] = {udev_monitor_get_fd(monitor_), POLLIN, 0};
    const nfds_t mdstatAt = mdstat_ >= 0 ? count : 0;
    if (mdstat_ >= 0) fds[count++] = {mdstat_, POLLPRI, 0};
    const int r = ::poll(fds, count, timeoutMs);
    if (r < 0) return errno == EINTR ? Wake::TimedOut : Wake::Failed;
    if (r == 0) return Wake::TimedOut;
    if (fds[0].revents) return Wake::Stopped;  // signalled, or a broken stop event: the wait is over
    bool woke = false;
    if (ueventAt && fds[ueventAt].revents) {
        Drain();
        woke = true;
    }
    if (mdstatAt && (fds[mdstatAt].revents & (POLLPRI | POLLERR))) {
        AcknowledgeMdstat();
        woke = true;
    }
    return woke ? Wake::Event : Wake::TimedOut;
}

}  // namespace arvenza::md
