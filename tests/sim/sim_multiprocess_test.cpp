// Several processes on one adapter folder: changes made at the same time by
// forked driver users and the tool are all kept, and a process that dies
// holding the lock or halfway through a write leaves a usable adapter.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "driver/record_text.h"
#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

using namespace std::chrono_literals;
constexpr int kRounds = 15;
constexpr auto kChildBound = 120s;

// Waits for a child within a bound; kills it when it overstays.
int WaitChild(pid_t pid) {
    const auto deadline = std::chrono::steady_clock::now() + kChildBound;
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(5ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Creates and deletes a mirror of two disks again and again, then leaves
// one named `name`. Returns how many steps failed.
int ChurnMirror(const SimAdapterFixture& sim, const std::string& a, const std::string& b, const std::string& name) {
    int failures = 0;
    for (int round = 0; round <= kRounds; ++round) {
        const DeviceId members[] = {sim.FindByLocation(a), sim.FindByLocation(b)};
        const DeviceId mirror = sim.driver()->DiskArray_CreateMirror(members, 2, round == kRounds ? name.c_str() : "");
        if (mirror == DEVICE_ID_NONE) {
            ++failures;
            continue;
        }
        if (round < kRounds && !sim.driver()->DiskArray_RemoveMirror(mirror, RemoveMirror_Delete)) ++failures;
    }
    return failures;
}

TEST(SimMultiProcess, ConcurrentChangesFromSeveralProcessesAreAllKept) {
    SimAdapterFixture sim("large", "2M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::vector<pid_t> children;
    const std::pair<const char*, const char*> pairs[] = {{"1:6:1", "1:6:2"}, {"1:6:3", "1:6:4"}};
    for (int i = 0; i < 2; ++i) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            // The child's copy of the driver goes through the file lock like
            // any other process.
            const int failures = ChurnMirror(sim, pairs[i].first, pairs[i].second, "CHILD" + std::to_string(i));
            std::fflush(nullptr);
            ::_exit(failures == 0 ? 0 : 1);
        }
        children.push_back(pid);
    }
    // The tool changes flags meanwhile; the parent churns its own mirror.
    std::thread tool([&sim] {
        for (int round = 0; round < kRounds; ++round)
            sim.RunTool({"set-flag", "1:7:1", "bootable", round % 2 ? "off" : "on"});
        sim.RunTool({"set-flag", "1:7:1", "bootable", "on"});
    });
    const int parentFailures = ChurnMirror(sim, "1:6:5", "1:6:6", "PARENT");
    tool.join();
    for (pid_t pid : children) EXPECT_EQ(0, WaitChild(pid));
    EXPECT_EQ(0, parentFailures);

    for (const char* name : {"CHILD0", "CHILD1", "PARENT"}) {
        const DeviceId mirror = sim.FindArray(name);
        ASSERT_NE(DEVICE_ID_NONE, mirror) << name;
        EXPECT_EQ(2u, sim.Members(mirror).size()) << name;
    }
    EXPECT_EQ(DeviceFlag_Bootable, sim.Status(sim.FindByLocation("1:7:1")).flags);
    EXPECT_EQ(128u + 224u - 6u + 3u, sim.Members(DEVICE_ID_TOP_LEVEL).size());
    // A second reader agrees, and the file is whole.
    auto other = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(other->ok()) << other->error();
    EXPECT_NE(DEVICE_ID_NONE, other->FindArray("CHILD1"));
    std::ifstream in(sim.folder() + "/adapter.json");
    EXPECT_FALSE(nlohmann::json::parse(in, nullptr, false).is_discarded());
}

TEST(SimMultiProcess, ADeadLockHolderOrAHalfWrittenTemporaryFileHarmsNothing) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    int ready[2];
    ASSERT_EQ(0, ::pipe(ready));
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int fd = ::open((sim.folder() + "/adapter.lock").c_str(), O_RDWR);
        if (fd < 0 || ::flock(fd, LOCK_EX) != 0) ::_exit(1);
        (void)!::write(ready[1], "x", 1);
        ::pause();  // dies holding the lock
        ::_exit(0);
    }
    char byte;
    ASSERT_EQ(1, ::read(ready[0], &byte, 1));
    ::close(ready[0]);
    ::close(ready[1]);
    ::kill(pid, SIGKILL);
    WaitChild(pid);
    // A writer that died halfway left its temporary file behind.
    std::ofstream(sim.folder() + "/adapter.json.tmp.99999") << "{\"format\": \"arvenza-sim-adap";
    const DeviceId members[] = {sim.FindByLocation("1:1:1"), sim.FindByLocation("1:2:1")};
    const DeviceId mirror = sim.driver()->DiskArray_CreateMirror(members, 2, "AFTER");
    ASSERT_NE(DEVICE_ID_NONE, mirror);
    EXPECT_EQ("AFTER", FieldText(sim.Status(mirror).arrayName));
    auto other = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(other->ok()) << other->error();
    EXPECT_EQ(mirror, other->FindArray("AFTER"));
}

}  // namespace
}  // namespace arvenza::testing
