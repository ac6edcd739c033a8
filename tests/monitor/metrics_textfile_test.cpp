// The textfile `monitor --metrics` keeps for node_exporter: readable by
// another user whatever the monitor's umask (the service runs with 0027,
// node_exporter as its own user), and written with arvenza_up 0 by a
// monitor that cannot start, so that the alert on it fires.
#include <gtest/gtest.h>
#include <grp.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "monitor/failure_monitor_health.h"
#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

using namespace std::chrono_literals;

constexpr mode_t kServiceUmask = 0027;
constexpr uid_t kOtherUser = 65534;  // nobody
constexpr gid_t kOtherGroup = 65534;
constexpr auto kBound = 60s;

// arvenzactl with `args` under `umask`, its output in `outPath`.
pid_t StartArvenzactl(const std::vector<std::string>& args, const std::string& outPath, mode_t mask) {
    const std::string program = std::string(ARVENZA_BIN_DIR) + "/arvenzactl";
    const pid_t pid = fork();
    if (pid == 0) {
        umask(mask);
        if (std::freopen(outPath.c_str(), "w", stdout)) dup2(STDOUT_FILENO, STDERR_FILENO);
        unsetenv("JOURNAL_STREAM");
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    return pid;
}

// The exit code of `pid`, killed past the bound (-1 then).
int Reap(pid_t pid) {
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(20ms);
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// True when a process of another user (nobody) can open `path` and finds
// `expected` in it.
bool OtherUserReads(const std::string& path, const std::string& expected) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (setgroups(0, nullptr) != 0 || setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) _exit(2);
        _exit(ReadWhole(path).find(expected) != std::string::npos ? 0 : 1);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

class MetricsTextfile : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(ArvenzactlBuilt());
        // Like node_exporter's textfile folder: others may look inside.
        ASSERT_EQ(chmod(folder.path().c_str(), 0755), 0);
    }
    TempFolder folder;
    std::string settings = folder.File("settings.ini");
    std::string metrics = folder.File("arvenza.prom");
};

TEST_F(MetricsTextfile, AMonitorUnderTheServiceUmaskWritesAFileAnotherUserReads) {
    if (geteuid() != 0) GTEST_SKIP() << "reading as another user needs root to switch to it";
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    ASSERT_EQ(RunArvenzactl(folder, {"--settings", settings, "settings", "set", "LogFile", folder.File("RAID.LOG")})
                  .exitCode,
              0);
    const pid_t monitor = StartArvenzactl(
        {"--adapter", sim.folder(), "--settings", settings, "monitor", "--metrics", metrics}, folder.File("out"),
        kServiceUmask);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (ReadWhole(metrics).find("arvenza_up 1\n") == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    kill(monitor, SIGTERM);
    EXPECT_EQ(Reap(monitor), 0) << ReadWhole(folder.File("out"));

    struct stat st {};
    ASSERT_EQ(stat(metrics.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_TRUE(OtherUserReads(metrics, "arvenza_array_healthy{array=\"RAID_1_0\",id=\"1\"} 1"))
        << "another user cannot read " << metrics;
}

// A refused adapter folder, or one the driver takes but cannot read: the
// monitor says why and exits 1, leaving arvenza_up 0 where an old picture
// of the arrays was.
TEST_F(MetricsTextfile, AMonitorThatCannotStartLeavesTheAdapterMarkedDown) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string missing = folder.File("no-such-adapter");
    const std::string unreadable = sim.folder();
    std::filesystem::rename(unreadable + "/adapter.json", unreadable + "/adapter.json.away");
    for (const std::string& adapter : {missing, unreadable}) {
        SCOPED_TRACE(adapter);
        WriteWhole(metrics, "arvenza_up 1\narvenza_array_healthy{array=\"RAID_1_0\",id=\"1\"} 0\n");
        const pid_t monitor = StartArvenzactl(
            {"--adapter", adapter, "--settings", settings, "monitor", "--metrics", metrics}, folder.File("out"),
            kServiceUmask);
        EXPECT_EQ(Reap(monitor), 1) << ReadWhole(folder.File("out"));
        const std::string text = ReadWhole(metrics);
        EXPECT_NE(text.find("\narvenza_up 0\n"), std::string::npos) << text;
        EXPECT_EQ(text.find("arvenza_array_healthy"), std::string::npos) << text;
        struct stat st {};
        ASSERT_EQ(stat(metrics.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0644u);
    }
}

// The textfile may live in a folder others write (/tmp): nothing planted
// beside it, at the name a temporary file once had, is written through.
TEST_F(MetricsTextfile, AFilePlantedBesideTheTextfileIsNeverWrittenThrough) {
    const std::string victim = folder.File("victim");
    WriteWhole(victim, "secret");
    ASSERT_EQ(chmod(victim.c_str(), 0600), 0);
    const std::string planted = folder.File(".arvenza.prom.tmp");
    std::filesystem::create_hard_link(victim, planted);
    for (const char* text : {"arvenza_up 1\n", "arvenza_up 0\n"}) {
        std::string error;
        ASSERT_TRUE(WriteFileAtomically(metrics, text, error)) << error;
        EXPECT_EQ(ReadWhole(metrics), text);
    }
    EXPECT_EQ(ReadWhole(victim), "secret");
    struct stat st {};
    ASSERT_EQ(stat(victim.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_nlink, 2u) << "the planted link is left where it was";
    ASSERT_EQ(stat(metrics.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3)
        << "no temporary file is left behind";
}

}  // namespace
}  // namespace arvenza::testing
