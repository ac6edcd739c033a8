// The simulated adapter's wait for failures: how long an event takes from
// its line in the event file to the blocked wait's return, and how often an
// idle blocked wait wakes. Not a test: it prints the figures.
//
//   arvenza_bench_event --bin BUILD/bin [--events 6] [--idle-seconds 3]
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "bench_support.h"
#include "driver/driver_binding.h"

namespace {

using namespace arvenza::bench;
using arvenza::Driver;

constexpr const char* kProgram = "arvenza_bench_event";
// Limits how long a wait that never returns can hold up the run before it ends with a message.
constexpr auto kWaitBound = std::chrono::seconds(30);
constexpr double kDeliveryGoalMs = 50;

// A pipe as the stop event.
struct StopPipe {
    int fds[2] = {-1, -1};
    StopPipe() {
        if (::pipe(fds) != 0) Fail(kProgram, "no pipe");
    }
    ~StopPipe() { ::close(fds[0]), ::close(fds[1]); }
    void Signal() { (void)!::write(fds[1], "x", 1); }
};

// Adds the voluntary and nonvoluntary counts, since both names end in "ctxt_switches:". Lines with
// 12 and 3 give 15.
long ContextSwitches(pid_t thread) {
    std::ifstream in("/proc/self/task/" + std::to_string(thread) + "/status");
    long total = 0;
    for (std::string line; std::getline(in, line);)
        if (line.find("ctxt_switches:") != std::string::npos) total += std::atol(line.substr(line.find(':') + 1).c_str());
    return total;
}

// Wall clock time, because the result is compared with a file's modification time; a steady clock
// has another starting point.
double NowRealSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_REALTIME, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ModifiedSeconds(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Fail(kProgram, "no " + path);
    return double(st.st_mtim.tv_sec) + double(st.st_mtim.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bin;
    int events = 6;
    double idleSeconds = 3;
    // Values are clamped: "--events 0" or "--events abc" runs one event, and "--idle-seconds 0.1"
    // waits 0.5 seconds. An option without its value ends in the usage message.
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bin" && i + 1 < argc) bin = argv[++i];
        else if (a == "--events" && i + 1 < argc) events = std::max(1, std::atoi(argv[++i]));
        else if (a == "--idle-seconds" && i + 1 < argc) idleSeconds = std::max(0.5, std::atof(argv[++i]));
        else Fail(kProgram, "usage: arvenza_bench_event --bin BUILD/bin [--events 6] [--idle-seconds 3]");
    }
    if (bin.empty()) bin = std::filesystem::path(argv[0]).parent_path().string();
    // Declared before the driver, so on return the driver goes first and the adapter folder is
    // removed after it.
    TempFolder root(kProgram);
    const std::string folder = root.path() + "/adapter", tool = bin + "/arvenza-sim";
    if (RunProgram({tool, "init", folder, "--preset", "mirror", "--disk-size", "4M"}, "/dev/null").status != 0)
        Fail(kProgram, "arvenza-sim init failed");
    std::string error;
    std::unique_ptr<Driver> driver = Driver::Load(bin + "/" + arvenza::kBundledDriverName, error);
    if (!driver || !driver->SelectAdapter(folder, error)) Fail(kProgram, error);
    const DriverHandle monitor = (*driver)->DiskArray_OpenFailureMonitor();
    if (monitor == DRIVER_HANDLE_NONE) Fail(kProgram, "no failure monitor");

    // Idle: a wait with nothing to report, its thread's wake-ups counted.
    {
        // Declared before the future, whose destructor waits for the thread, so the pipe stays
        // open as long as the wait can use it.
        StopPipe stop;
        std::atomic<pid_t> thread{0};
        auto wait = std::async(std::launch::async, [&] {
            // The kernel's thread number is needed, as /proc lists threads by it. Zero means the
            // thread has not started yet.
            thread = static_cast<pid_t>(::syscall(SYS_gettid));
            FailureEvent event{};
            return (*driver)->DiskArray_WaitForFailure(monitor, &event, stop.fds[0]);
        });
        while (thread == 0) std::this_thread::yield();
        // Gives the thread time to get from storing its number to blocking, so its start-up
        // switches are not counted as wake-ups.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        const long before = ContextSwitches(thread);
        std::this_thread::sleep_for(std::chrono::duration<double>(idleSeconds));
        const long after = ContextSwitches(thread);
        stop.Signal();
        if (wait.wait_for(kWaitBound) != std::future_status::ready) Fail(kProgram, "the stop did not end the wait");
        // The rate is the difference of the two counts over the idle time: 6 switches in 3 seconds
        // print as 2.0.
        std::printf("Idle blocked wait: %.1f wake-ups a second (%ld in %.1f s)\n", double(after - before) / idleSeconds,
                    after - before, idleSeconds);
    }

    // Delivery: a free disk pulled and plugged in again by another process.
    const std::string eventFile = folder + "/events.log";
    std::vector<double> delays;
    for (int i = 0; i < events; ++i) {
        StopPipe stop;
        auto wait = std::async(std::launch::async, [&] {
            FailureEvent event{};
            const int32_t got = (*driver)->DiskArray_WaitForFailure(monitor, &event, stop.fds[0]);
            // The time is taken on the waiting thread as soon as the call returns, so the main
            // thread's own delay in noticing is left out.
            return std::make_pair(got, NowRealSeconds());
        });
        // Lets the wait block before the disk changes; otherwise the figure could include the
        // thread's start.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Even rounds unplug and odd rounds plug, so each round changes the disk's state. Six
        // events make three pairs and leave the disk plugged in.
        if (RunProgram({tool, "--adapter", folder, i % 2 ? "plug" : "unplug", "1:2:2"}, "/dev/null").status != 0)
            Fail(kProgram, "arvenza-sim unplug/plug failed");
        if (wait.wait_for(kWaitBound) != std::future_status::ready) {
            // Ends the driver's wait before the program exits with the failure.
            stop.Signal();
            Fail(kProgram, "the event did not reach the wait");
        }
        const auto [got, at] = wait.get();
        if (got != 1) Fail(kProgram, "the wait ended without an event");
        // Return time minus file time, in milliseconds: a wait that returns at 100.012 s for a
        // file written at 100.000 s counts as 12 ms.
        delays.push_back((at - ModifiedSeconds(eventFile)) * 1e3);
        // The plug also announces a notice: take what is queued.
        FailureEvent extra{};
        // An event left in the queue could end the next round's wait at once and spoil its figure.
        while ((*driver)->DiskArray_RaiseError(&extra)) {
        }
    }
    // At least one event has run, so there is a largest element to read.
    const double median = Median(delays), worst = *std::max_element(delays.begin(), delays.end());
    std::printf("Event delivery (event file written -> wait returned), %d events: median %.1f ms, worst %.1f ms\n",
                events, median, worst);
    // The slowest delivery decides, not the median. A missed target is only printed; the exit
    // status stays 0.
    std::printf("Target (delivery under %.0f ms): %s\n", kDeliveryGoalMs, worst < kDeliveryGoalMs ? "met" : "NOT met");
    return 0;
}
