// A copy whose owning process is gone, however it went, is over: the mirror
// reads NeedsRebuild and any process may copy it again. A live owner still
// keeps a second copy out.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

using namespace std::chrono_literals;
constexpr auto kChildBound = 60s;

// Reaps a child within a bound; kills it when it overstays.
void Reap(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kChildBound;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return;
        }
        std::this_thread::sleep_for(5ms);
    }
}

// Waits until the child has ended without reaping it: it stays a zombie.
bool WaitUntilEnded(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kChildBound;
    siginfo_t info{};
    while (std::chrono::steady_clock::now() < deadline) {
        info.si_pid = 0;
        if (::waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid) return true;
        std::this_thread::sleep_for(5ms);
    }
    return false;
}

std::string ReadFile(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// In a child: opens a copy of the mirror, runs `after`, and ends without
// closing the copy, as a killed program does.
pid_t CopyInChild(const SimAdapterFixture& sim, DeviceId mirror, const std::function<void(DriverHandle)>& after) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        const DriverHandle copy = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
        if (copy == DRIVER_HANDLE_NONE) ::_exit(2);
        after(copy);
        ::_exit(0);
    }
    return pid;
}

struct GoneOwner {
    const char* how;
    bool reapFirst;
    std::function<void(const SimAdapterFixture&, DriverHandle)> after;  // in the child, the copy open
    std::function<void(const SimAdapterFixture&)> then;              // in the test, once the child ended
};

TEST(SimCopyOwner, ACopyWhoseOwnerIsGoneReadsNeedsRebuildAndCanStartAgain) {
    const GoneOwner cases[] = {
        {"ended, not yet reaped (a zombie)", false, {}, {}},
        {"its process id now belongs to a live process", true, {},
         [](const SimAdapterFixture& sim) {
             // Hand the recorded id to our parent: alive, but not the owner.
             const std::string path = sim.folder() + "/adapter.json";
             std::string text = ReadFile(path);
             const size_t at = text.find("\"sync_owner_pid\": ");
             ASSERT_NE(std::string::npos, at);
             const size_t end = text.find_first_of(",\n", at);
             text.replace(at, end - at, "\"sync_owner_pid\": " + std::to_string(::getppid()));
             std::ofstream(path) << text;
         }},
        {"the file system filled up, so the abort was not saved", true,
         [](const SimAdapterFixture& sim, DriverHandle copy) {
             // No file may grow: the block's write and the abort's save fail.
             std::signal(SIGXFSZ, SIG_IGN);
             const rlimit full{0, 0};
             ::setrlimit(RLIMIT_FSIZE, &full);
             sim.driver()->DiskArray_RebuildMirrorBlock(copy, DATA_FIRST_SECTOR, 64, MirrorOperation_Duplicate);
             sim.driver()->DiskArray_AbortMirrorRebuilding(copy);
         },
         {}},
    };
    for (const GoneOwner& c : cases) {
        SCOPED_TRACE(c.how);
        SimAdapterFixture sim("mirror", "4M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        const DeviceId mirror = sim.FindArray("RAID_1_0");
        const pid_t child = CopyInChild(sim, mirror, [&](DriverHandle copy) {
            if (c.after) c.after(sim, copy);
        });
        ASSERT_GT(child, 0);
        ASSERT_TRUE(WaitUntilEnded(child));
        if (c.reapFirst) Reap(child);
        if (c.then) c.then(sim);

        EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state);
        const DriverHandle copy = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
        EXPECT_NE(DRIVER_HANDLE_NONE, copy);
        sim.driver()->DiskArray_AbortMirrorRebuilding(copy);
        if (!c.reapFirst) Reap(child);
    }
}

TEST(SimCopyOwner, ALiveOwnerKeepsASecondCopyOut) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    int ready[2];
    int release[2];
    ASSERT_EQ(0, ::pipe(ready));
    ASSERT_EQ(0, ::pipe(release));
    const pid_t child = CopyInChild(sim, mirror, [&](DriverHandle) {
        char byte = 1;
        (void)!::write(ready[1], &byte, 1);
        (void)!::read(release[0], &byte, 1);  // holds the copy until told
    });
    ASSERT_GT(child, 0);
    char byte = 0;
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    EXPECT_EQ(DeviceState_Synchronizing, +sim.Status(mirror).state);
    EXPECT_EQ(DRIVER_HANDLE_NONE, sim.driver()->DiskArray_BeginRebuildingMirror(mirror));
    (void)!::write(release[1], &byte, 1);
    Reap(child);
    EXPECT_EQ(DeviceState_NeedsRebuild, +sim.Status(mirror).state);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) ::close(fd);
}

// An abort made while the state file cannot be read is saved once it can
// be again: the copy is not left claimed by a handle that is gone, so
// another process may copy the mirror.
TEST(SimCopyOwner, AnAbortThatCouldNotBeSavedIsSavedOnceTheStateIsBack) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    auto other = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(other->ok()) << other->error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    const DriverHandle copy = sim.driver()->DiskArray_BeginRebuildingMirror(mirror);
    ASSERT_NE(DRIVER_HANDLE_NONE, copy);

    const std::string state = sim.folder() + "/adapter.json";
    std::ifstream in(state);
    std::stringstream good;
    good << in.rdbuf();
    const auto replace = [&](const std::string& text) {
        std::ofstream(state + ".new") << text;
        std::rename((state + ".new").c_str(), state.c_str());
    };
    replace("not a state");
    sim.driver()->DiskArray_AbortMirrorRebuilding(copy);
    replace(good.str());

    EXPECT_NE(DeviceState_Synchronizing, +sim.Status(mirror).state);
    const DriverHandle again = other->driver()->DiskArray_BeginRebuildingMirror(other->FindArray("RAID_1_0"));
    EXPECT_NE(DRIVER_HANDLE_NONE, again);
    if (again != DRIVER_HANDLE_NONE) other->driver()->DiskArray_AbortMirrorRebuilding(again);
}

}  // namespace
}  // namespace arvenza::testing
