// Which monitor of an adapter does its alerting: the first to come, unless
// the service runs; handing over when the owner ends; and nobody else able
// to take, block or fake a lock that decides it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "monitor/alerting_owner.h"
#include "other_user.h"
#include "platform/trusted_folder.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

// Builds AlertingOwnership monitors on lock paths inside a temporary folder and checks which of
// them does the alerting. Refresh settles a monitor's role and destroying the monitor gives it up,
// so the tests refresh several in a chosen order and end some to hand the role over. Cases with
// other users run code under another uid through RunAsUser or OtherUserProcess, hand results back
// as ints, and are skipped where the process cannot act as other users. The remaining cases cover
// locks that cannot be used, where monitors alert twice rather than not at all, and the log file
// an owner publishes to observers.
mode_t ModeOf(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 ? (st.st_mode & 07777) : 0;
}

// Monitors made for one user get identical paths, so they compete for the same role even though
// they live in one process.
class AlertingOwnerTest : public ::testing::Test {
protected:
    // Each user's lock folder lies in a runtime folder of that user's own.
    AlertingLockPaths Paths(uid_t user = ::geteuid()) const {
        const std::string runtime = folder.File("runtime-" + std::to_string(user));
        // Paths is called many times for a user, but mkdir succeeds only the first time, so the
        // folder is handed to its user once and later calls leave it alone.
        if (::mkdir(runtime.c_str(), 0700) == 0) EXPECT_EQ(::chown(runtime.c_str(), user, user), 0);
        // The service is whoever runs the test (root where it can be).
        return {folder.File("service"), runtime + "/arvenza", "alerting-test", ::geteuid()};
    }
    // Returned by pointer so that a test can end a monitor with reset() while the others live on.
    std::unique_ptr<AlertingOwnership> Monitor(bool asService, uid_t user = ::geteuid()) const {
        return std::make_unique<AlertingOwnership>(Paths(user), asService);
    }
    // Other users must reach the folders below it, as they reach /run.
    void OpenToOtherUsers() const { ASSERT_EQ(::chmod(folder.path().c_str(), 0755), 0); }
    TempFolder folder;
};

TEST_F(AlertingOwnerTest, FirstMonitorOwnsAndTheNextTakesOverWhenItEnds) {
    auto first = Monitor(false);
    auto second = Monitor(false);
    EXPECT_EQ(first->Refresh(), AlertingRole::Owner);
    EXPECT_EQ(second->Refresh(), AlertingRole::Observer);
    EXPECT_EQ(first->Refresh(), AlertingRole::Owner) << "the owner keeps its role";

    EXPECT_TRUE(second->TakeObserverNotice());
    EXPECT_FALSE(second->TakeObserverNotice()) << "said once";

    // Nothing tells the second monitor that the owner has gone; it finds out at its own next
    // Refresh.
    first.reset();
    EXPECT_EQ(second->Refresh(), AlertingRole::Owner);
}

TEST_F(AlertingOwnerTest, TheServiceTakesTheRoleFromAConsoleAndNoUserTakesItBack) {
    auto console = Monitor(false);
    ASSERT_EQ(console->Refresh(), AlertingRole::Owner);

    auto service = Monitor(true);
    EXPECT_EQ(service->Refresh(), AlertingRole::Service);
    // The console loses the role without having released anything: the service outranks it, and
    // the console notices when it refreshes.
    EXPECT_EQ(console->Refresh(), AlertingRole::Observer);
    auto lateUser = Monitor(false);
    EXPECT_EQ(lateUser->Refresh(), AlertingRole::Observer);

    auto secondService = Monitor(true);
    EXPECT_EQ(secondService->Refresh(), AlertingRole::Observer) << "two services: the first owns it";

    service.reset();
    secondService.reset();
    EXPECT_EQ(console->Refresh(), AlertingRole::Owner) << "the console kept its place";
    // lateUser also refreshed while the console was only observing. Had the console dropped its
    // user lock during that time, lateUser would have taken it and the two roles here would be
    // swapped.
    EXPECT_EQ(lateUser->Refresh(), AlertingRole::Observer);
}

TEST_F(AlertingOwnerTest, AnObserverIsToldAgainAfterItOwnedTheRoleInBetween) {
    auto first = Monitor(false);
    auto second = Monitor(false);
    first->Refresh();
    second->Refresh();
    EXPECT_TRUE(second->TakeObserverNotice());
    first.reset();
    EXPECT_EQ(second->Refresh(), AlertingRole::Owner);
    // An owner has no notice to take, although this monitor was an observer until the refresh just
    // before.
    EXPECT_FALSE(second->TakeObserverNotice());
}

TEST_F(AlertingOwnerTest, LocksAreNamedAfterTheAdapterAndAUsersLiveWhereOnlyThatUserCanOpen) {
    const auto a = DefaultAlertingLockPaths("folder:/srv/a");
    EXPECT_NE(a.name, DefaultAlertingLockPaths("folder:/srv/b").name);
    EXPECT_EQ(a.name, DefaultAlertingLockPaths("folder:/srv/a").name);
    EXPECT_EQ(a.serviceFolder, kServiceLockFolder);

    const std::string privateRuntime = folder.File("runtime-private");
    const std::string sharedRuntime = folder.File("runtime-shared");
    ASSERT_EQ(::mkdir(privateRuntime.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir(sharedRuntime.c_str(), 0700), 0);
    // Set with chmod because the umask would strip bits from the mode given to mkdir. The result
    // is a sticky folder that everybody can write, like /tmp.
    ASSERT_EQ(::chmod(sharedRuntime.c_str(), 01777), 0);
    const char* savedRuntime = std::getenv("XDG_RUNTIME_DIR");
    // Copied at once, since the pointer from getenv may not survive the setenv and unsetenv calls
    // in the loop.
    const std::string saved = savedRuntime ? savedRuntime : "";
    struct Case {
        const char* runtime;  // null: unset
        bool underRuntime;
    };
    // XDG_RUNTIME_DIR is followed only when it names a private folder; a shared one is passed over
    // just like an unset one.
    for (const Case& c : {Case{privateRuntime.c_str(), true}, Case{sharedRuntime.c_str(), false}, Case{nullptr, false}}) {
        if (c.runtime) setenv("XDG_RUNTIME_DIR", c.runtime, 1);
        else unsetenv("XDG_RUNTIME_DIR");
        const std::string userFolder = DefaultAlertingLockPaths("folder:/srv/a").userFolder;
        SCOPED_TRACE(userFolder);
        EXPECT_EQ(userFolder.rfind(privateRuntime + "/", 0) == 0, c.underRuntime);
        EXPECT_EQ(userFolder.rfind(sharedRuntime, 0), std::string::npos) << "never a folder others can write";
        // The private case must pass this check as well as the one on privateRuntime, so the
        // test's temporary folder itself has to have a path that begins with /tmp/arvenza.
        EXPECT_EQ(userFolder.rfind("/tmp/arvenza", 0) == 0, c.underRuntime);
        EXPECT_EQ(userFolder.rfind("/run/lock", 0), std::string::npos);
    }
    // The environment belongs to the whole process, so later tests in this binary would otherwise
    // inherit the last case.
    if (savedRuntime) setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
    else unsetenv("XDG_RUNTIME_DIR");
}

// What an unprivileged user tries against the locks of root and of another
// user: open them (flock works on a read-only descriptor), plant or replace
// files beside them. Bit set: the attempt succeeded.
int AttackLocks(const std::vector<std::string>& locks) {
    int succeeded = 0;
    for (size_t i = 0; i < locks.size(); ++i) {
        const std::string& lock = locks[i];
        // Three bits for each lock: taken, planted beside, replaced. The first lock uses 1, 2 and
        // 4, the second 8, 16 and 32, so a result of 16 means that a file could be planted beside
        // the second lock.
        const int bit = 1 << (3 * i);
        for (int flags : {O_RDONLY, O_RDWR}) {
            const int fd = ::open(lock.c_str(), flags | O_CLOEXEC);
            if (fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0) succeeded |= bit;  // kept: held until End
        }
        const std::string planted = lock + ".planted";
        if (::open(planted.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644) >= 0) succeeded |= bit << 1;
        // The unlink is tried only if the rename failed; either one would let a different file
        // take the lock's place.
        if (::rename(lock.c_str(), planted.c_str()) == 0 || ::unlink(lock.c_str()) == 0) succeeded |= bit << 2;
    }
    return succeeded;
}

TEST_F(AlertingOwnerTest, NoOtherUserCanTakeBlockOrReplaceALockThatDecidesAlerting) {
    if (!CanRunAsOtherUsers()) GTEST_SKIP() << "needs root to act as other users";
    OpenToOtherUsers();
    // Both locks exist, as after a first run of the service and of the
    // victim's console.
    const auto victim = Paths(kOtherUser);
    // The monitor is a temporary inside the other user's process, so it gives up its role before
    // the result comes back. Each call therefore starts afresh and leaves only the lock files
    // behind.
    const auto asVictim = [&] { return RunAsUser(kOtherUser, [&] { return int(AlertingOwnership(victim, false).Refresh()); }); };
    // This service monitor ends with the statement. If it lived on, the victim's console would be
    // an Observer in the next check.
    Monitor(true)->Refresh();
    ASSERT_EQ(asVictim(), int(AlertingRole::Owner));
    EXPECT_EQ(ModeOf(Paths().ServiceLock()), 0600);
    // Neither group nor others may write to the service's folder, otherwise they could replace the
    // lock inside it.
    EXPECT_EQ(ModeOf(Paths().serviceFolder) & 022, 0);
    EXPECT_EQ(ModeOf(victim.userFolder), 0700);

    OtherUserProcess attacker(kAttackerUser, [&] { return AttackLocks({Paths().ServiceLock(), victim.UserLock()}); });
    // Zero means that all three kinds of attempt failed on both locks.
    EXPECT_EQ(attacker.Result(), 0);

    // With the attacker still running, both still own their alerting.
    EXPECT_EQ(asVictim(), int(AlertingRole::Owner));
    EXPECT_EQ(Monitor(true)->Refresh(), AlertingRole::Service);
}

TEST_F(AlertingOwnerTest, AnotherUsersMonitorLeavesTheAlertingToTheRunningServiceOnly) {
    if (!CanRunAsOtherUsers()) GTEST_SKIP() << "needs root to act as other users";
    OpenToOtherUsers();
    const auto user = Paths(kOtherUser);
    // The user's monitor, and whether it could use its own lock.
    const auto asUser = [&] {
        return RunAsUser(kOtherUser, [&] {
            AlertingOwnership monitor(user, false);
            const AlertingRole role = monitor.Refresh();
            // A monitor whose lock is unusable also reports Owner, so the role alone would not
            // show whether the user's own lock worked. The value 100 keeps that case apart.
            return monitor.lockProblem().empty() ? int(role) : 100;
        });
    };
    {
        // The service's unit narrows its umask; others must still see it.
        const mode_t saved = ::umask(027);
        auto service = Monitor(true);
        const AlertingRole role = service->Refresh();
        ::umask(saved);
        // Checked only after the umask is restored: a failing ASSERT leaves the test at once, and
        // the narrowed umask would stay with the process.
        ASSERT_EQ(role, AlertingRole::Service);
        EXPECT_EQ(asUser(), int(AlertingRole::Observer));
    }
    EXPECT_EQ(asUser(), int(AlertingRole::Owner)) << "the service ended";

    // A service killed with kill -9 leaves its socket behind: nobody
    // listens on it, so users alert.
    const std::string presence = Paths().ServicePresence();
    // The child binds and listens, then leaves through _exit without removing the socket file,
    // which gives the same leftover as a killed service. _exit also keeps the child from running
    // the test's destructors, which would act on the parent's files.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof address.sun_path, "%s", presence.c_str());
        ::unlink(presence.c_str());
        const bool ok = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                        ::chmod(presence.c_str(), 0666) == 0 && ::listen(fd, 1) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_EQ(status, 0);
    // Also catches a path too long for sun_path: snprintf would have cut it, and the child would
    // have bound a different name.
    ASSERT_TRUE(std::filesystem::exists(presence));
    EXPECT_EQ(asUser(), int(AlertingRole::Owner));

    // Users cannot pretend to be the service to each other.
    EXPECT_EQ(RunAsUser(kAttackerUser,
                        [&] {
                            const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
                            sockaddr_un address{};
                            address.sun_family = AF_UNIX;
                            std::snprintf(address.sun_path, sizeof address.sun_path, "%s", presence.c_str());
                            ::unlink(presence.c_str());
                            // bind needs the name to be free, so a refused unlink is enough to
                            // make it fail. A result of 1 would mean that this user had put its
                            // own socket in the service's place.
                            return ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 1 : 0;
                        }),
              0);
}

TEST_F(AlertingOwnerTest, AMonitorWhoseLockCannotBeUsedStillAlerts) {
    const std::string file = folder.File("a-file");
    // One check covers both calls: if open fails, close gets -1 and fails too.
    ASSERT_EQ(::close(::open(file.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
    const std::string victimFile = folder.File("victims-file");
    ASSERT_EQ(::close(::open(victimFile.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
    const std::string privateFolder = folder.File("private");
    ASSERT_EQ(::mkdir(privateFolder.c_str(), 0700), 0);
    const std::string openFolder = folder.File("open");
    ASSERT_EQ(::mkdir(openFolder.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(openFolder.c_str(), 0777), 0);

    struct Case {
        const char* what;
        bool asService;
        std::string folder;                       // the lock folder of its kind
        // Left empty where the folder alone makes the case; the loop then skips it.
        std::function<void(const AlertingLockPaths&)> plant;  // before the monitors start
    };
    const std::vector<Case> cases{
        {"the user's folder cannot be created", false, file + "/locks", {}},
        {"the service's folder cannot be created", true, file + "/locks", {}},
        {"the user's folder is a symbolic link", false, folder.File("link"),
         [&](const AlertingLockPaths&) { std::filesystem::create_directory_symlink(privateFolder, folder.File("link")); }},
        {"the service's folder is open to others", true, openFolder, {}},
        {"the user's lock is a symbolic link to another's file", false, folder.File("planted"),
         [&](const AlertingLockPaths& p) {
             // The folder itself is made private and belongs to the user running the test, so the
             // planted link is the only thing wrong with it.
             std::filesystem::create_directory(p.userFolder);
             ::chmod(p.userFolder.c_str(), 0700);
             std::filesystem::create_symlink(victimFile, p.UserLock());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only the folder of the kind under test is replaced; the other one keeps its usual path.
        AlertingLockPaths paths = Paths();
        (c.asService ? paths.serviceFolder : paths.userFolder) = c.folder;
        if (c.plant) c.plant(paths);
        AlertingOwnership first(paths, c.asService);
        AlertingOwnership second(paths, c.asService);
        EXPECT_EQ(first.Refresh(), AlertingRole::Owner);
        EXPECT_EQ(second.Refresh(), AlertingRole::Owner) << "each alerts: twice rather than never";
        EXPECT_FALSE(first.lockProblem().empty());
        // Both monitors own the role, so there is no observer to notify even though another
        // monitor is running.
        EXPECT_FALSE(second.TakeObserverNotice());
    }
    // The victim's file must come through all cases with its mode and its zero size intact, which
    // shows that nothing was opened, changed or written through the links.
    EXPECT_EQ(ModeOf(victimFile), 0600) << "a lock open never follows a link, nor changes what it finds";
    EXPECT_EQ(ModeOf(openFolder), 0777) << "a folder found is never changed";
    EXPECT_EQ(std::filesystem::file_size(victimFile), 0u);
}

TEST_F(AlertingOwnerTest, AUserFolderAnotherUserMadeFirstIsNotUsed) {
    if (!CanRunAsOtherUsers()) GTEST_SKIP() << "needs root to act as other users";
    OpenToOtherUsers();
    // A folder both can write, as /tmp or /run/lock.
    const std::string shared = folder.File("shared");
    ASSERT_EQ(::mkdir(shared.c_str(), 0700), 0);
    ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
    AlertingLockPaths victim = Paths(kOtherUser);
    // The sticky bit does not stop one user from creating a folder under a name that another would
    // expect to use, and the creator then owns it.
    victim.userFolder = shared + "/user-" + std::to_string(kOtherUser);
    ASSERT_EQ(RunAsUser(kAttackerUser, [&] { return ::mkdir(victim.userFolder.c_str(), 0777) == 0 ? 0 : 1; }), 0);
    OtherUserProcess attacker(kAttackerUser, [&] {
        // The descriptor is left open on purpose, so that the lock stays held while the victim's
        // monitor refreshes. Here 0 means success, unlike in AttackLocks, where it means that
        // nothing worked.
        const int fd = ::open(victim.UserLock().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        return fd >= 0 && ::flock(fd, LOCK_EX | LOCK_NB) == 0 ? 0 : 1;
    });
    ASSERT_EQ(attacker.Result(), 0) << "the attacker holds a lock where the victim would look";
    // Observer here would mean that the victim had accepted the attacker's folder and found its
    // lock taken, which would silence its alerts.
    EXPECT_EQ(RunAsUser(kOtherUser, [&] { return int(AlertingOwnership(victim, false).Refresh()); }),
              int(AlertingRole::Owner));
}

TEST_F(AlertingOwnerTest, AnObserverKnowsWhenTheOwnerWritesItsOwnLog) {
    const std::string logA = folder.File("a.log");
    const std::string logB = folder.File("b.log");
    ASSERT_EQ(::close(::open(logA.c_str(), O_WRONLY | O_CREAT, 0600)), 0);
    // A second name for the same file, to show that logs are matched by the file they lead to and
    // not by the spelling of the path.
    std::filesystem::create_symlink(logA, folder.File("alias.log"));
    for (bool service : {false, true}) {
        SCOPED_TRACE(service ? "service" : "first-come");
        // Captured by reference below, so assigning to it later changes what the owner reports. It
        // is declared before the owner so that it outlives the callback.
        std::string ownerLog = logA;
        auto owner = Monitor(service);
        owner->SetOwnLogFile([&] { return ownerLog; });
        // Accepts Owner as well as Service, because the loop runs once for each kind of monitor.
        ASSERT_NE(owner->Refresh(), AlertingRole::Observer);

        struct Case {
            std::string observerLog;
            bool shared;
        };
        for (const Case& c : {Case{logA, true}, Case{folder.File("alias.log"), true}, Case{logB, false}}) {
            auto observer = Monitor(service);
            observer->SetOwnLogFile([&] { return c.observerLog; });
            ASSERT_EQ(observer->Refresh(), AlertingRole::Observer);
            EXPECT_EQ(observer->OwnerWritesOwnLog(), c.shared) << c.observerLog;
        }
        ownerLog = logB;  // its settings changed: published at its next refresh
        owner->Refresh();
        auto observer = Monitor(service);
        observer->SetOwnLogFile([&] { return logA; });
        observer->Refresh();
        // The owner now writes b.log while this observer writes a.log. A true result would mean
        // that the path published at the owner's first refresh was still in use.
        EXPECT_FALSE(observer->OwnerWritesOwnLog());
        // Readable by everybody, unlike the 0600 service lock, since observers have to read what
        // the owner published; only its owner may write it.
        EXPECT_EQ(ModeOf(service ? Paths().ServiceInfo() : Paths().UserInfo()), 0644);
    }
}

}  // namespace
}  // namespace arvenza::testing
