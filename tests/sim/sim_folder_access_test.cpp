// Who can reach an adapter folder: an adapter root makes holds data no one
// else may read, adapter.lock can be held only by whoever may change the
// adapter, no lock open follows a link, and a change waits for a lock
// another program holds only for a bounded time, failing with a clear error.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include "other_user.h"
#include "platform/file_lock.h"
#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

std::string Tool() { return std::string(ARVENZA_BIN_DIR) + "/arvenza-sim"; }

// What another user gets from the adapter: bit 0 an image read, bit 1 the
// lock held (flock works on a read-only descriptor).
int Reach(const std::string& adapter) {
    int reached = 0;
    char byte = 0;
    const int image = ::open((adapter + "/disks/c1-ch1-d1.img").c_str(), O_RDONLY | O_CLOEXEC);
    if (image >= 0 && ::read(image, &byte, 1) == 1) reached |= 1;
    for (int flags : {O_RDONLY, O_RDWR}) {
        const int lock = ::open((adapter + "/adapter.lock").c_str(), flags | O_CLOEXEC);
        if (lock >= 0 && ::flock(lock, LOCK_EX | LOCK_NB) == 0) reached |= 2;
    }
    return reached;
}

TEST(SimFolderAccess, AnAdapterIsOnlyAsOpenAsItsCreatorsDataMayBe) {
    // Without root only this user's own adapter, and no other user to try it.
    const bool root = CanRunAsOtherUsers();
    TempFolder folder;
    ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0);
    struct Case {
        const char* creator;
        uid_t uid;
        mode_t folderMode, imageMode;
        int othersReach;
    };
    const Case cases[] = {
        {"root: closed to everyone else", 0, 0700, 0600, 0},
        {"a user: others may read, as the user's other files, but never hold its lock", kOtherUser, 0755, 0644, 1},
    };
    for (Case c : cases) {
        SCOPED_TRACE(c.creator);
        if (!root && c.uid == 0) continue;
        if (!root) c.uid = ::geteuid();
        // Made in a folder of the creator's own, as its home.
        const std::string home = folder.File("home-" + std::to_string(c.uid));
        ASSERT_EQ(::mkdir(home.c_str(), 0755), 0);
        if (root) ASSERT_EQ(::chown(home.c_str(), c.uid, c.uid), 0);
        const std::string adapter = home + "/adapter";
        const std::string init = Tool() + " init " + adapter + " --preset mirror --disk-size 2M >/dev/null 2>&1";
        ASSERT_EQ(RunAsUser(c.uid, [&] { return std::system(init.c_str()) == 0 ? 0 : 1; }), 0);
        EXPECT_EQ(ModeOf(adapter), c.folderMode);
        EXPECT_EQ(ModeOf(adapter + "/disks"), c.folderMode);
        EXPECT_EQ(ModeOf(adapter + "/disks/c1-ch1-d1.img"), c.imageMode);
        EXPECT_EQ(ModeOf(adapter + "/adapter.lock"), 0600);
        for (const auto& entry : std::filesystem::recursive_directory_iterator(adapter))
            EXPECT_EQ(ModeOf(entry.path()) & 0002, 0) << entry.path() << " is world-writable";
        if (root) EXPECT_EQ(RunAsUser(kAttackerUser, [&] { return Reach(adapter); }), c.othersReach);
    }
}

TEST(SimFolderAccess, AnOlderOpenLockFileIsNarrowedAndALinkedOneRefused) {
    SimAdapterFixture sim("mirror", "2M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string lock = sim.folder() + "/adapter.lock";
    ASSERT_EQ(::chmod(lock.c_str(), 0644), 0);
    ASSERT_EQ(sim.RunTool({"set-flag", "1:3:1", "bootable", "on"}), 0);
    EXPECT_EQ(ModeOf(lock), 0600) << "narrowed at the first change";

    // A link planted at the lock's name: never followed, the target unchanged.
    TempFolder other;
    const std::string victim = other.File("victims-file");
    ASSERT_EQ(::close(::open(victim.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
    ASSERT_EQ(::unlink(lock.c_str()), 0);
    std::filesystem::create_symlink(victim, lock);
    std::string output;
    EXPECT_EQ(sim.RunTool({"set-flag", "1:3:1", "bootable", "off"}, &output), 1);
    EXPECT_NE(output.find("symbolic link"), std::string::npos) << output;
    EXPECT_EQ(ModeOf(victim), 0600);
    EXPECT_EQ(std::filesystem::file_size(victim), 0u);
}

TEST(SimFolderAccess, AChangeWaitsForAnotherProgramsHoldOnlyBoundedlyAndSaysWhy) {
    SimAdapterFixture sim("mirror", "2M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string before = ReadWhole(sim.folder() + "/adapter.json");
    {
        // A program that holds the lock and never lets go, as a stuck one.
        OtherUserProcess holder(::geteuid(), [&] {
            const int fd = ::open((sim.folder() + "/adapter.lock").c_str(), O_RDWR | O_CLOEXEC);
            return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
        });
        ASSERT_EQ(holder.Result(), 0);

        std::string output;
        EXPECT_EQ(sim.RunTool({"fail", "1:1:1"}, &output), 1);
        EXPECT_NE(output.find("is locked by another program (adapter.lock held for more than"), std::string::npos)
            << output;
        // In one process: the first change waits the bound, the next ones
        // give up sooner while the lock stays held.
        const DeviceId mirror = sim.FindArray("RAID_1_0");
        EXPECT_EQ(sim.driver()->DiskArray_SetArrayName(mirror, "First"), 0);
        EXPECT_EQ(sim.driver()->DiskArray_SetArrayName(mirror, "Second"), 0);
        EXPECT_EQ(ReadWhole(sim.folder() + "/adapter.json"), before) << "nothing changed";
    }
    EXPECT_EQ(sim.driver()->DiskArray_SetArrayName(sim.FindArray("RAID_1_0"), "Third"), 1)
        << "released: changes work again";
    EXPECT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
}

// Several programs changing one adapter at once queue for its lock: the
// bound is on one holder, never on the queue, so on a loaded machine the
// last in line still gets its turn; a holder that keeps the lock past the
// bound still ends the wait.
TEST(SimFolderAccess, ALockWaitOutlastsAQueueOfShortHoldersButNotOneStuckHolder) {
    using namespace std::chrono_literals;
    TempFolder folder;
    const std::string path = folder.path() + "/adapter.lock";
    std::string error;
    constexpr auto kBound = 1000ms, kHold = 300ms;
    constexpr int kTurns = 8;  // together they hold it well past kBound
    std::atomic<bool> firstTaken{false};
    std::thread queue([&] {
        for (int i = 0; i < kTurns; ++i) {
            std::string openError;
            platform::LockFile turn = platform::LockFile::Open(path, 0600, openError);
            if (turn.LockWithinTurns(platform::LockKind::Exclusive, 60s) != platform::LockWaitResult::Locked) return;
            firstTaken = true;
            std::this_thread::sleep_for(kHold);
        }
    });
    while (!firstTaken) std::this_thread::sleep_for(1ms);
    platform::LockFile last = platform::LockFile::Open(path, 0600, error);
    ASSERT_TRUE(last.IsOpen()) << error;
    EXPECT_EQ(last.LockWithinTurns(platform::LockKind::Exclusive, kBound), platform::LockWaitResult::Locked);
    last.Close();
    queue.join();

    platform::LockFile stuck = platform::LockFile::Open(path, 0600, error);
    ASSERT_TRUE(stuck.TryLock(platform::LockKind::Exclusive));
    platform::LockFile waiter = platform::LockFile::Open(path, 0600, error);
    EXPECT_EQ(waiter.LockWithinTurns(platform::LockKind::Exclusive, 200ms), platform::LockWaitResult::TimedOut);
}

}  // namespace
}  // namespace arvenza::testing
