// When a driver instance sees changes made elsewhere: a change saved by any
// process through the library is seen by the very next call (the saves
// bump a shared counter), a hand edit of the state file by the next call
// that opens a sequence (the controller count, a top-level search), which
// is where every tree fill starts.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "driver/record_text.h"
#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(SimRefresh, AnotherProcessesSaveIsSeenByTheNextStatusRead) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId disk = sim.FindByLocation("1:2:2");  // a free disk
    ASSERT_NE(DEVICE_ID_NONE, disk);
    EXPECT_EQ(0u, sim.Status(disk).flags & DeviceFlag_Bootable);
    for (const char* value : {"on", "off", "on"}) {
        ASSERT_EQ(0, sim.RunTool({"set-flag", "1:2:2", "bootable", value}));
        EXPECT_EQ(std::string(value) == "on", (sim.Status(disk).flags & DeviceFlag_Bootable) != 0) << value;
    }
    // A second instance in this process saves too: the first sees it at once.
    auto other = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(other->ok()) << other->error();
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    ASSERT_NE(DEVICE_ID_NONE, mirror);
    ASSERT_TRUE(other->driver()->DiskArray_SetArrayName(other->FindArray("RAID_1_0"), "Renamed"));
    EXPECT_EQ("Renamed", FieldText(sim.Status(mirror).arrayName));
}

TEST(SimRefresh, AHandEditIsSeenWhenTheNextSequenceOpens) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const DeviceId disk = sim.FindByLocation("1:1:1");
    const std::string model = FieldText(sim.Status(disk).modelName);
    ASSERT_FALSE(model.empty());
    const std::string path = sim.folder() + "/adapter.json";
    std::string text = ReadFile(path);
    const size_t at = text.find(model);
    ASSERT_NE(std::string::npos, at);
    text.replace(at, model.size(), "EDITED BY HAND");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;

    // Each opening call sees it, whichever comes first.
    EXPECT_GT(sim.driver()->RAIDController_GetNum(), 0);
    EXPECT_EQ("EDITED BY HAND", FieldText(sim.Status(disk).modelName));

    text.replace(at, std::string("EDITED BY HAND").size(), "EDITED AGAIN");
    std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
    DeviceEntry entry{};
    const DriverHandle search = sim.driver()->DiskArray_FindFirst(DEVICE_ID_TOP_LEVEL, &entry);
    ASSERT_NE(DRIVER_HANDLE_NONE, search);
    sim.driver()->DiskArray_FindClose(search);
    EXPECT_EQ("EDITED AGAIN", FieldText(sim.Status(disk).modelName));
}

// A read that failed for a passing cause (no descriptor left) is read
// again on a timer: the adapter is back although its file never changed.
// The undefined-behaviour checker probes memory through a pipe of its own
// before a virtual call: with every descriptor taken that probe fails and
// it reports the caught exception's vtable as invalid. The plain build runs
// this test.
#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ARVENZA_SANITIZER_NEEDS_DESCRIPTORS 1
#endif
#endif

TEST(SimRefresh, AFailedReadIsTriedAgainWhileTheFileStaysUnchanged) {
#ifdef ARVENZA_SANITIZER_NEEDS_DESCRIPTORS
    GTEST_SKIP() << "the sanitizers' own memory probe needs a free descriptor";
#endif
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_GT(sim.driver()->RAIDController_GetNum(), 0);
    const std::string path = sim.folder() + "/adapter.json";

    // A soft limit just above what is open, then every descriptor taken.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    const int probe = ::open("/dev/null", O_RDONLY);
    ASSERT_GE(probe, 0);
    ::close(probe);
    rlimit tight = saved;
    tight.rlim_cur = static_cast<rlim_t>(probe) + 8;
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    std::vector<int> taken;
    for (int fd; (fd = ::open("/dev/null", O_RDONLY)) >= 0;) taken.push_back(fd);
    // A new identity makes the next opening call read the file, and fail.
    const timespec now[2] = {{0, UTIME_NOW}, {0, UTIME_NOW}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), now, 0), 0);
    const int whileExhausted = sim.driver()->RAIDController_GetNum();
    for (int fd : taken) ::close(fd);
    setrlimit(RLIMIT_NOFILE, &saved);
    ASSERT_EQ(whileExhausted, 0);

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (sim.driver()->RAIDController_GetNum() == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_GT(sim.driver()->RAIDController_GetNum(), 0);
    EXPECT_NE(sim.FindArray("RAID_1_0"), DEVICE_ID_NONE);
}

}  // namespace
}  // namespace arvenza::testing
