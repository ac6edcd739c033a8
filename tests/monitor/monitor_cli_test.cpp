// arvenzactl monitor, status and metrics end to end on the simulated
// adapter, with alert mail to a real SMTP server on loopback (the Debian
// aiosmtpd package under the system Python).
#include <gtest/gtest.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <regex>
#include <thread>

#include <httplib.h>

#include "monitor/alerting_owner.h"
#include "monitor/failure_monitor_health.h"
#include "monitor/health_metrics.h"
#include "sim_fixture.h"
#include "smtp_tarpit.h"
#include "temp_folder.h"
#include "util/format.h"

namespace arvenza::testing {
namespace {

using namespace std::chrono_literals;

// Each of the end-to-end tests builds a simulated adapter of its own, runs the program against it
// as a child process, injects a fault with the simulator's tool, and then reads back what the
// program left behind: its output file, the event log, the metrics, the disk images and the
// array's state. The child runs on its own clock, so results are polled for with a bound instead
// of being read once. The order inside a test matters: settings are written before the monitor
// starts, and a fault meant to be seen live comes after its "Monitoring" line. The last test needs
// no process and checks the metrics text alone.
constexpr const char* kSystemPython = "/usr/bin/python3";
// Bounds each polled wait and is the default time a process gets to end. It is a limit for
// failures and not a delay: a wait returns at its first poll that succeeds.
constexpr auto kBound = 60s;

// The shell command runs only when the interpreter is executable, because && stops at a failed
// access(). A missing module makes Python exit non-zero, so the result is false and the mail test
// is skipped instead of failing.
bool SinkAvailable() {
    const std::string probe = std::string(kSystemPython) + " -c 'import aiosmtpd' >/dev/null 2>&1";
    return access(kSystemPython, X_OK) == 0 && std::system(probe.c_str()) == 0;
}

// The sink saves the first message and exits; its port is its first line.
class MailSink {
public:
    // Returns once the sink has printed its first line or ended, because fgets blocks until then;
    // the port is therefore known before the settings are written. If popen fails, nothing is
    // printed or the line is no number, port_ stays or becomes 0, which the test takes as "did not
    // start".
    explicit MailSink(const std::string& dir) {
        const std::string command = std::string(kSystemPython) + " " + ARVENZA_SOURCE_DIR +
                                    "/tests/mail/smtp_sink.py --out " + dir + " --lifetime 90";
        pipe_ = popen(command.c_str(), "r");
        char line[32] = {};
        if (pipe_ && std::fgets(line, sizeof line, pipe_)) port_ = std::atoi(line);
    }
    ~MailSink() {
        // pclose waits for the child to exit, so a test whose mail never arrived can spend the
        // rest of the 90 seconds here.
        if (pipe_) pclose(pipe_);  // the sink ends after its message or its lifetime
    }
    int port() const { return port_; }

private:
    FILE* pipe_ = nullptr;
    int port_ = 0;
};

// arvenzactl monitor as a child process, its output in a file.
class MonitorProcess {
public:
    // `underJournal`: the output file stands in for the journal's stream,
    // named as the service manager names it.
    // `descriptorLimit`: the soft RLIMIT_NOFILE it runs under; 0 keeps ours.
    MonitorProcess(const std::vector<std::string>& args, const std::string& outPath, bool underJournal = false,
                   rlim_t descriptorLimit = 0)
        : outPath_(outPath) {
        const std::string program = std::string(ARVENZA_BIN_DIR) + "/arvenzactl";
        // The child gets a copy of the environment as it is at this moment. A variable meant for
        // the monitor must be set before the object is built, and changing it afterwards does not
        // reach the child.
        pid_ = fork();
        if (pid_ == 0) {
            rlimit limit{};
            if (descriptorLimit > 0 && getrlimit(RLIMIT_NOFILE, &limit) == 0) {
                // Lowers just the soft limit and keeps the hard one that getrlimit returned, which
                // needs no privilege. The limit survives execv, so the monitor starts under it
                // while the test process keeps its own.
                limit.rlim_cur = descriptorLimit;
                setrlimit(RLIMIT_NOFILE, &limit);
            }
            // "w" empties the file, but only when the child gets here. Until then a file left by
            // an earlier process still shows its old text, so runs within one test take separate
            // output files.
            FILE* out = std::freopen(outPath.c_str(), "w", stdout);
            // Both streams share one open file and so one write position; errors and normal lines
            // land in the order they are written and do not overwrite each other.
            if (out) dup2(STDOUT_FILENO, STDERR_FILENO);
            struct stat st {};
            // The variable holds "device:inode" of the stream, which a program can compare with
            // its own output to tell that it writes to the journal. It is removed in the other
            // case, since the tests may themselves run under a service that has it set.
            if (underJournal && fstat(STDOUT_FILENO, &st) == 0)
                setenv("JOURNAL_STREAM", (std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino)).c_str(), 1);
            else
                unsetenv("JOURNAL_STREAM");
            // The pointers refer to the strings in `program` and `args`, which outlive the execv
            // call. execv takes non-const pointers, hence the casts, and finds the end of the list
            // by the null pointer.
            std::vector<char*> argv{const_cast<char*>(program.c_str())};
            for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(program.c_str(), argv.data());
            // Reached only when execv failed. _exit ends the child without running the test
            // program's exit handlers or flushing its copied buffers a second time; the tests then
            // see 127 or a wait that runs out.
            _exit(127);
        }
    }
    // Also runs when a failed ASSERT leaves the test early, so that no monitor outlives its test.
    // A process already waited for is left alone, because the system may have given its number to
    // another one.
    ~MonitorProcess() {
        if (pid_ > 0 && !reaped_) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    // Searches the whole file at each poll, so text printed before the call counts as well. To
    // wait for a second occurrence of a line, a caller would need more than this.
    bool WaitForOutput(const std::string& text) const { return WaitFor([&] { return Output().find(text) != std::string::npos; }); }
    std::string Output() const { return ReadWhole(outPath_); }
    // kill -9, as a crash or an out-of-memory kill ends it.
    void Kill() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        reaped_ = true;
    }
    // SIGTERM, then the exit code (-1 when it had not ended within `bound`).
    int Terminate(std::chrono::seconds bound = kBound) {
        // The process must handle the signal and exit by itself to get a result of 0: death by the
        // signal is not WIFEXITED and gives -1, just as running out of time does.
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + bound;
        // With WNOHANG waitpid returns 0 as long as the child runs, which makes the loop a poll
        // every 20 ms. On a timeout reaped_ stays false, so the destructor still kills and
        // collects the process.
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) return -1;
            std::this_thread::sleep_for(20ms);
        }
        reaped_ = true;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    // Polls every 50 ms and needs no process, so tests also use it for log and metrics files. The
    // condition is tried before the clock is looked at, so it runs at least once. The deadline is
    // checked between tries only: a condition that blocks lengthens the wait by its own duration.
    template <typename Condition>
    static bool WaitFor(Condition condition) {
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        while (!condition()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::sleep_for(50ms);
        }
        return true;
    }

private:
    std::string outPath_;
    pid_t pid_ = -1;
    // Set once waitpid has collected the child; from then on pid_ no longer names a process of
    // ours.
    bool reaped_ = false;
};

std::vector<uint8_t> Pattern(size_t bytes) {
    std::vector<uint8_t> data(bytes);
    // 131 is odd, so the first term alone repeats every 256 bytes and all 512-byte sectors would
    // look alike. The second term mixes in the sector number: byte 0 is 7, while byte 512 is 7 ^ 1
    // = 6. A sector copied to a neighbouring place therefore shows up in a comparison. The number
    // is cut to its low byte, so the content repeats after 256 sectors.
    for (size_t i = 0; i < bytes; ++i) data[i] = static_cast<uint8_t>((i * 131 + 7) ^ (i >> 9));
    return data;
}

// GoogleTest builds a new fixture for each test, so folder, settings and log start out empty every
// time. `folder` has to stay the first member, since the two paths are made from it during
// initialization.
class MonitorCliTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so a program that was not built
    // gives one clear failure in place of a wait that runs out.
    void SetUp() override { ASSERT_TRUE(ArvenzactlBuilt()); }
    // Goes through the program's own `settings set` command, so the file has the form the monitor
    // reads. A failing ASSERT returns from this helper and marks the test as failed.
    void Set(const std::string& name, const std::string& value) {
        const ProgramRun run = RunArvenzactl(folder, {"--settings", settings, "settings", "set", name, value});
        ASSERT_EQ(run.exitCode, 0) << run.err;
    }
    TempFolder folder;
    std::string settings = folder.File("settings.ini");
    // Just a path at first; the monitor learns of it when a test stores it as LogFile.
    std::string logPath = folder.File("RAID.LOG");
};

// Follows one failure through every output: the member 1:1:1 fails, the spare 1:1:2 takes its
// place and is filled from 1:2:1, and the log, the mail, the images and the metrics must all tell
// of it.
TEST_F(MonitorCliTest, FailedMemberIsLoggedMailedAndRebuiltOntoTheSpare) {
    if (!SinkAvailable()) GTEST_SKIP() << "python3-aiosmtpd is not installed for " << kSystemPython;
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    // Mirror data that a rebuild must carry over.
    constexpr uint32_t kSectors = 2048;
    const auto data = Pattern(size_t(kSectors) * SECTOR_SIZE);
    ASSERT_TRUE(sim.WriteImage("1:1:1", DATA_FIRST_SECTOR, data));
    // Both halves get the same bytes because WriteImage writes one disk's image and does no
    // mirroring. 1:2:1 is the half that survives and the one the spare is copied from.
    ASSERT_TRUE(sim.WriteImage("1:2:1", DATA_FIRST_SECTOR, data));

    const std::string mailDir = folder.File("mail");
    std::filesystem::create_directory(mailDir);
    MailSink sink(mailDir);
    ASSERT_GT(sink.port(), 0) << "the SMTP sink did not start";
    Set("LogFile", logPath);
    Set("Send", "1");
    // The sink's port is known only now that it runs, so the server setting has to come after it
    // and before the monitor starts.
    Set("Server", "127.0.0.1:" + std::to_string(sink.port()));
    Set("Direction", "admin@example.test");

    const std::string metrics = folder.File("arvenza.prom");
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor", "--metrics", metrics},
                           folder.File("monitor.out"));
    ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
    // The monitor must already be running, so that it meets the failure as an event. A mirror
    // found broken at start takes another path, which has tests of its own further down.
    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    ASSERT_TRUE(monitor.WaitForOutput("Mirror disk rebuilding succeeded!")) << monitor.Output();

    const std::string log = ReadWhole(logPath);
    EXPECT_NE(log.find("Disk at Controller1-Channel1-Device1 failed\r\n"), std::string::npos) << log;
    // rfind with position 0 can match at the very start only, so this checks that the log begins
    // with an error entry and not merely that it has one somewhere.
    EXPECT_EQ(log.rfind("E\t", 0), 0u) << log;
    EXPECT_NE(log.find("Array 'RAID_1_0' rebuilding succeeded."), std::string::npos) << log;
    // The mail may arrive after the rebuild is done, because the copy does not wait for it; hence
    // a wait here and not a plain check.
    ASSERT_TRUE(MonitorProcess::WaitFor([&] { return std::filesystem::exists(mailDir + "/message.eml"); }));
    EXPECT_NE(ReadWhole(mailDir + "/message.eml").find("Disk at Controller1-Channel1-Device1 failed"),
              std::string::npos);

    const DeviceId mirror = sim.FindArray("RAID_1_0");
    // The unary + passes a promoted copy of the value to the macro, which would otherwise bind a
    // reference to the field itself.
    EXPECT_EQ(+sim.Status(mirror).state, DeviceState_Normal);
    EXPECT_EQ(sim.ReadImage("1:1:2", DATA_FIRST_SECTOR, kSectors), data);
    EXPECT_EQ(sim.ReadImage("1:2:1", DATA_FIRST_SECTOR, kSectors), data);

    // The file is rewritten by the monitor's loop, so the state after the rebuild appears there
    // with a delay. The 0 at the end is the value for a normal array; the last test in the file
    // shows 1 for critical and 2 for disabled.
    ASSERT_TRUE(MonitorProcess::WaitFor(
        [&] { return ReadWhole(metrics).find("arvenza_array_state{array=\"RAID_1_0\",id=\"1\",type=\"RAID 1\"} 0") !=
                     std::string::npos; }))
        << ReadWhole(metrics);
    EXPECT_EQ(monitor.Terminate(), 0);
    EXPECT_NE(monitor.Output().find("Stopped."), std::string::npos);
}

// Counts matches that do not overlap, as it goes on behind each match: "aa" is found twice in
// "aaaa", at 0 and 2. `what` must not be empty, since the search would then stay at the same
// place.
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

// The first monitor owns the alerting and the second only watches. Both use the same settings and
// so the same log file, which is why a count of 1 in that file proves that just one of them wrote.
TEST_F(MonitorCliTest, TwoMonitorsOfOneAdapterLogAndRebuildEachFailureOnce) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    Set("LogFile", logPath);
    // Set before the two processes are created so that both inherit the same lock folder and meet
    // each other there.
    setenv("ARVENZA_LOCK_DIR", folder.File("locks").c_str(), 1);
    MonitorProcess first({"--adapter", sim.folder(), "--settings", settings, "monitor"}, folder.File("first.out"));
    // The first has to be monitoring before the second starts; otherwise it would be open which of
    // them becomes the owner, and the checks on `second` would be about the wrong process.
    ASSERT_TRUE(first.WaitForOutput("Monitoring")) << first.Output();
    MonitorProcess second({"--adapter", sim.folder(), "--settings", settings, "monitor"}, folder.File("second.out"));
    ASSERT_TRUE(second.WaitForOutput(kAlertingLeftToOwnerText)) << second.Output();
    unsetenv("ARVENZA_LOCK_DIR");

    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    ASSERT_TRUE(first.WaitForOutput("Mirror disk rebuilding succeeded!")) << first.Output();
    // The observer reads the adapter at its own pace, so it may report the alarm later than the
    // owner finishes the rebuild.
    ASSERT_TRUE(second.WaitForOutput("Disk at Controller1-Channel1-Device1 failed")) << "the observer shows the alarm";
    EXPECT_EQ(first.Terminate(), 0);
    EXPECT_EQ(second.Terminate(), 0);

    const std::string log = ReadWhole(logPath);
    EXPECT_EQ(Count(log, "Disk at Controller1-Channel1-Device1 failed"), 1u) << log;
    EXPECT_EQ(Count(log, "rebuilding started"), 1u) << log;
    // The notice belongs to the start or a change of role and must not come back with each round
    // of the loop.
    EXPECT_EQ(Count(second.Output(), kAlertingLeftToOwnerText), 1u) << second.Output();
    EXPECT_EQ(second.Output().find("Rebuilding"), std::string::npos) << second.Output();
}

TEST_F(MonitorCliTest, UnderTheJournalFailuresAreErrorsAndAnUnwritableLogIsSaid) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The parent folder does not exist, so opening the log fails with "No such file or directory",
    // the reason expected in the messages below.
    const std::string unwritable = folder.File("no-such-folder/RAID.LOG");
    Set("LogFile", unwritable);
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor"}, folder.File("monitor.out"),
                           true);
    ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    ASSERT_TRUE(monitor.WaitForOutput("Mirror disk rebuilding succeeded!")) << monitor.Output();
    EXPECT_EQ(monitor.Terminate(), 0);

    const std::string output = monitor.Output();
    // Searched without a leading line break, as this may be the first line of the output. The
    // others start with one, which proves that their prefix stands at the beginning of a line. The
    // numbers are syslog priorities: 3 is an error, 4 a warning, 6 information.
    EXPECT_NE(output.find("<6>Monitoring the adapter; the event log is " + unwritable), std::string::npos) << output;
    EXPECT_NE(output.find("\n<3>arvenzactl: the event log " + unwritable + " cannot be written (No such file or "
                          "directory); its entries are lost until it can\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("\n<3>Critical error: A critical error has been detected."), std::string::npos) << output;
    EXPECT_NE(output.find("\n<3>arvenzactl: the event log " + unwritable +
                          " did not take this entry (No such file or directory): E Disk at "
                          "Controller1-Channel1-Device1 failed\n"),
              std::string::npos)
        << output;
    EXPECT_NE(output.find("\n<6>Stopped.\n"), std::string::npos) << output;
    // Every line carries its priority, and nothing went to the log.
    for (size_t start = 0; start < output.size();) {
        const size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        EXPECT_TRUE(std::regex_match(line, std::regex("<[346]>.*"))) << line;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    EXPECT_FALSE(std::filesystem::exists(unwritable));

    // Off the journal the same lines carry no prefix.
    MonitorProcess plain({"--adapter", sim.folder(), "--settings", settings, "monitor"}, folder.File("plain.out"));
    ASSERT_TRUE(plain.WaitForOutput("its entries are lost until it can")) << plain.Output();
    EXPECT_EQ(plain.Terminate(), 0);
    EXPECT_EQ(plain.Output().find('<'), std::string::npos) << plain.Output();
}

TEST_F(MonitorCliTest, StopDuringARebuildRecordsItsPosition) {
    SimAdapterFixture sim("mirror", "64M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    Set("LogFile", logPath);
    // Real data at 4 MB/s: a copy of several seconds (holes would copy at once).
    const auto data = Pattern(size_t(16) << 20);
    ASSERT_TRUE(sim.WriteImage("1:1:1", DATA_FIRST_SECTOR, data));
    ASSERT_TRUE(sim.WriteImage("1:2:1", DATA_FIRST_SECTOR, data));
    // Both the surviving half, which is read, and the spare, which is written, are slowed.
    ASSERT_EQ(sim.RunTool({"slow", "1:2:1", "4"}), 0);
    ASSERT_EQ(sim.RunTool({"slow", "1:1:2", "4"}), 0);
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor"},
                           folder.File("monitor.out"));
    ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    ASSERT_TRUE(monitor.WaitForOutput("Rebuilding 'RAID_1_0'.")) << monitor.Output();
    // Stopped once some blocks are done, so there is a position to record.
    const std::regex progressed(": [1-9][0-9]?% Complete");
    ASSERT_TRUE(MonitorProcess::WaitFor([&] { return std::regex_search(monitor.Output(), progressed); }))
        << monitor.Output();
    EXPECT_EQ(monitor.Terminate(), 0) << monitor.Output();

    EXPECT_NE(ReadWhole(logPath).find("Array 'RAID_1_0' rebuilding aborted."), std::string::npos)
        << ReadWhole(logPath);
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    EXPECT_EQ(+sim.Status(mirror).state, DeviceState_NeedsRebuild);
    // The position is a sector number counted from the start of the disk, so the first data sector
    // itself would mean that nothing was copied.
    EXPECT_GT(sim.driver()->DiskArray_GetRebuiltSectorEx(mirror), DATA_FIRST_SECTOR);
}

// A program that holds the adapter's lock and never lets go (stuck, or
// hostile with the owner's rights): the loop still refreshes the metrics,
// and a stop ends the monitor soon after, not once the tasks' stop bound
// has passed or the holder is gone.
TEST_F(MonitorCliTest, AHeldAdapterLockStallsNeitherTheMetricsNorTheStop) {
    SimAdapterFixture sim("mirror", "64M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    Set("LogFile", logPath);
    // Only the surviving half needs data, since 1:1:1 is failed below and its content plays no
    // part in the copy.
    ASSERT_TRUE(sim.WriteImage("1:2:1", DATA_FIRST_SECTOR, Pattern(size_t(16) << 20)));
    ASSERT_EQ(sim.RunTool({"slow", "1:1:2", "4"}), 0);  // the spare the rebuild writes
    const std::string metrics = folder.File("arvenza.prom");
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor", "--metrics", metrics},
                           folder.File("monitor.out"));
    ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    // The copy must be under way before the lock is taken, so that the stop has a running task to
    // end.
    ASSERT_TRUE(monitor.WaitForOutput("Rebuilding 'RAID_1_0'.")) << monitor.Output();

    // Serves as the signal that ends the holder: its read returns when the last write end is
    // closed. That also happens if the test process dies, so the holder does not stay behind.
    int holdPipe[2];
    ASSERT_EQ(pipe(holdPipe), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        // The child must close its own copy of the write end, or its read would wait for itself
        // and never see the end of the pipe.
        close(holdPipe[1]);
        // The child opens the file itself because an flock belongs to the open file and not to the
        // path. LOCK_EX waits until whoever holds the lock lets go, then keeps everyone else out.
        const int fd = open((sim.folder() + "/adapter.lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        char ignored;
        (void)!read(holdPipe[0], &ignored, 1);  // until the test ends it
        _exit(0);
    }
    // From here to the end the checks are EXPECTs, which do not return. That guarantees that the
    // holder is released and collected even when one of them fails.
    close(holdPipe[0]);
    const std::string before = ReadWhole(metrics);
    EXPECT_TRUE(MonitorProcess::WaitFor([&] { return ReadWhole(metrics) != before; })) << "the loop goes on";
    // Far above the lock's own bound, far below the tasks' stop bound.
    const int stopped = monitor.Terminate(std::chrono::seconds(15));
    // Released only after the stop has been measured; doing it earlier could let the monitor end
    // because the lock came free, which is not what is tested.
    close(holdPipe[1]);
    waitpid(holder, nullptr, 0);
    EXPECT_EQ(stopped, 0) << monitor.Output();
    EXPECT_NE(monitor.Output().find("is locked by another program"), std::string::npos) << monitor.Output();
}

// The kind letter of the log line holding `text`; 0 when none does.
char KindOf(const std::string& log, const std::string& text) {
    const size_t at = log.find(text);
    if (at == std::string::npos) return 0;
    const size_t line = log.rfind('\n', at);
    return log[line == std::string::npos ? 0 : line + 1];
}

// Unlike Count it moves on by one character, so overlapping matches count as well: "aa" is found
// three times in "aaaa". For the long entries searched here both give the same number.
size_t Occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// A mirror left needing a rebuild while no monitor ran (here: its member
// failed meanwhile) is rebuilt by a monitor started with --rebuild-on-plug
// and logged once by one started without.
TEST_F(MonitorCliTest, AMonitorStartingPicksUpAMirrorThatNeedsARebuild) {
    for (const bool rebuildOnPlug : {true, false}) {
        SCOPED_TRACE(rebuildOnPlug ? "--rebuild-on-plug" : "no flag");
        SimAdapterFixture sim("mirror", "8M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        // Both rounds use the same log path, and an entry left by the round before would satisfy
        // the wait or spoil the count.
        std::filesystem::remove(logPath);
        Set("LogFile", logPath);
        // Fails the member before any monitor exists, so the state has to be found at start and
        // there is no event to react to.
        ASSERT_EQ(sim.RunTool({"fail", "1:2:1"}), 0);
        std::vector<std::string> args{"--adapter", sim.folder(), "--settings", settings, "monitor"};
        if (rebuildOnPlug) args.push_back("--rebuild-on-plug");
        MonitorProcess monitor(args, folder.File(rebuildOnPlug ? "rebuild.out" : "log-only.out"));
        ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
        const std::string expected =
            rebuildOnPlug ? "Array 'RAID_1_0' rebuilding succeeded."
                          : "Array 'RAID_1_0' has no redundancy at start (NeedsRebuild): it needs a rebuild; "
                            "not started (rebuild on plug is off).";
        EXPECT_TRUE(MonitorProcess::WaitFor([&] { return ReadWhole(logPath).find(expected) != std::string::npos; }))
            << ReadWhole(logPath) << monitor.Output();
        // A second idle round of the loop adds nothing.
        std::this_thread::sleep_for(1500ms);
        EXPECT_EQ(monitor.Terminate(), 0);
        EXPECT_EQ(Occurrences(ReadWhole(logPath), expected), 1u) << ReadWhole(logPath);
        // The letter is checked just for the entry about the missing redundancy; the other round
        // waits for a success entry, which this test does not classify.
        if (!rebuildOnPlug) {
            EXPECT_EQ(KindOf(ReadWhole(logPath), expected), 'E');
        }
        EXPECT_EQ(+sim.Status(sim.FindArray("RAID_1_0")).state,
                  rebuildOnPlug ? DeviceState_Normal : DeviceState_NeedsRebuild);
    }
}

// ---- A rebuild interrupted with its monitor
// A monitor rebuilding onto the spare ends mid-copy, killed or stopped; the
// next monitor, with the default arguments, goes on from the recorded
// position when the mirror's disks are as the copy left them, and starts
// again from the beginning when one of them was written meanwhile (the
// adapter counts it). Where it goes on, a mark the test puts into the
// spare's image below the position, behind the adapter's back, shows that
// the copied part was not copied again; everything else, and everything
// where it starts again, then holds the source's data byte for byte (going
// on over a written disk would leave the written sector different).
TEST_F(MonitorCliTest, AnInterruptedRebuildGoesOnFromItsPositionUnlessADiskWasWritten) {
    struct Case {
        const char* name;
        bool killed;
        const char* written;  // the disk written while no monitor ran, if any
    };
    const Case cases[] = {{"killed", true, nullptr},
                          {"stopped", false, nullptr},
                          {"killed, the target written", true, "1:1:2"},
                          {"killed, the source written", true, "1:1:1"}};
    // Both sectors lie near the start of the data. The first monitor is not ended before the
    // position has passed a quarter of the capacity, so they belong to the part already copied:
    // copying on from the position leaves them alone, and starting again overwrites them.
    constexpr uint32_t kWrittenSector = DATA_FIRST_SECTOR + 90;
    constexpr uint32_t kMarkSector = DATA_FIRST_SECTOR + 50;
    // One byte value throughout the sector, which Pattern does not produce, so the mark cannot be
    // mistaken for copied data.
    const std::vector<uint8_t> mark(SECTOR_SIZE, 0x5a);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Output files of their own: a reused one shows the last case's lines
        // until the new process has opened it.
        const std::string run = std::to_string(&c - cases);
        SimAdapterFixture sim("mirror", "8M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        ASSERT_TRUE(sim.SetRebuildBlockSectors(256));
        std::filesystem::remove(logPath);
        Set("LogFile", logPath);
        const DeviceId mirror = sim.FindArray("RAID_1_0");
        const uint32_t capacity = sim.Status(mirror).capacity;
        // Capacity counts from the start of the disk, so the data area is the capacity less the
        // sectors before it. Filling all of it leaves no holes, which would be copied at once and
        // make the copy too short to interrupt.
        const auto data = Pattern(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE);
        ASSERT_TRUE(sim.WriteImage("1:1:1", DATA_FIRST_SECTOR, data));
        ASSERT_TRUE(sim.WriteImage("1:2:1", DATA_FIRST_SECTOR, data));
        ASSERT_EQ(sim.RunTool({"slow", "1:1:2", "2"}), 0);  // the spare: some seconds of copy

        // The position as both halves hold it: a copy stores it on one disk
        // after the other, and a kill between the two leaves the lower one.
        const auto recordedOnBoth = [&] {
            uint32_t lowest = UINT32_MAX;
            for (const char* disk : {"1:1:1", "1:1:2"}) {
                const auto config = sim.ReadImage(disk, CONFIG_SECTOR, 1);
                if (config.size() != SECTOR_SIZE) return 0u;
                uint32_t position = 0;
                // memcpy reads the number wherever it lies in the sector, with no demand on its
                // alignment.
                std::memcpy(&position, config.data() + CONFIG_REBUILD_POSITION_OFFSET, sizeof position);
                lowest = std::min(lowest, position);
            }
            return lowest;
        };
        uint32_t recorded = 0;
        {
            MonitorProcess first({"--adapter", sim.folder(), "--settings", settings, "monitor"},
                                 folder.File("first" + run + ".out"));
            ASSERT_TRUE(first.WaitForOutput("Monitoring")) << first.Output();
            // This time the other member fails, so 1:1:1 is the source and the spare 1:1:2 the
            // target in everything that follows.
            ASSERT_EQ(sim.RunTool({"fail", "1:2:1"}), 0);
            ASSERT_TRUE(first.WaitForOutput("Rebuilding 'RAID_1_0'.")) << first.Output();
            ASSERT_TRUE(MonitorProcess::WaitFor([&] { return recordedOnBoth() > capacity / 4; }));
            if (c.killed)
                first.Kill();
            else
                EXPECT_EQ(first.Terminate(), 0) << first.Output();
        }
        ASSERT_EQ(+sim.Status(mirror).state, DeviceState_NeedsRebuild);
        // Read again now that the process is gone, because the copy went on between the wait above
        // and its end. This is the position the second monitor will find.
        recorded = recordedOnBoth();
        ASSERT_GT(recorded, capacity / 4);
        // A finished copy would leave nothing to go on with, and the test would then prove
        // nothing.
        ASSERT_LT(recorded, capacity);
        if (c.written) {
            ASSERT_EQ(sim.RunTool({"corrupt", c.written, std::to_string(kWrittenSector)}), 0);
        }
        // The slowness was needed to catch the first copy midway; the second one may run through.
        ASSERT_EQ(sim.RunTool({"slow", "1:1:2", "0"}), 0);
        // Joins sector 0 and the data area and leaves out the sectors between them. In the result,
        // index 0 is disk sector 0 and index 1 is DATA_FIRST_SECTOR.
        const auto dataOf = [&](const char* disk) {
            auto bytes = sim.ReadImage(disk, 0, 1);
            const auto rest = sim.ReadImage(disk, DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR);
            bytes.insert(bytes.end(), rest.begin(), rest.end());
            return bytes;
        };
        // Taken after the optional write, so when the source itself was changed, the changed
        // sector is what the target must end up with.
        const auto source = dataOf("1:1:1");
        auto expected = source;
        if (!c.written) {
            // WriteImage does not pass through the adapter and is not counted as a write, unlike
            // the tool's "corrupt" above. The adapter therefore still sees the disks as the copy
            // left them.
            ASSERT_TRUE(sim.WriteImage("1:1:2", kMarkSector, mark));
            // The 1 stands for sector 0 at the front of the joined bytes: the mark is 50 sectors
            // into the data and so at index 51.
            std::copy(mark.begin(), mark.end(), expected.begin() + (1 + kMarkSector - DATA_FIRST_SECTOR) * SECTOR_SIZE);
        }

        MonitorProcess second({"--adapter", sim.folder(), "--settings", settings, "monitor"},
                              folder.File("second" + run + ".out"));
        ASSERT_TRUE(MonitorProcess::WaitFor([&] {
            return ReadWhole(logPath).find("Array 'RAID_1_0' rebuilding succeeded.") != std::string::npos;
        })) << ReadWhole(logPath) << second.Output();
        const std::string log = ReadWhole(logPath);
        const std::string entry = c.written
                                      ? "its interrupted rebuild starts again from the beginning (a disk of the "
                                        "mirror was written meanwhile)."
                                      : Format("its interrupted rebuild goes on from %u%%.",
                                               static_cast<unsigned>(uint64_t{recorded} * 100 / capacity));
        EXPECT_EQ(KindOf(log, "Array 'RAID_1_0' has no redundancy at start (NeedsRebuild): " + entry), 'E') << log;
        EXPECT_EQ(second.Terminate(), 0);

        EXPECT_EQ(+sim.Status(mirror).state, DeviceState_Normal);
        EXPECT_TRUE(dataOf("1:1:1") == source) << "the source changed";
        // Where the copy goes on, a missing mark means that the copied part was copied again.
        // Where it starts again, any difference means that old content was kept.
        EXPECT_TRUE(dataOf("1:1:2") == expected)
            << (c.written ? "the rebuilt member differs from the source" : "copied again, or differs after the position");
    }
}

// A mirror without redundancy found at start is an error entry (mailed
// when mail is on), also when nothing can be rebuilt.
TEST_F(MonitorCliTest, AMirrorWithoutRedundancyAtStartIsAnErrorEntry) {
    // This preset has no disk to rebuild onto, so the state is Critical and not NeedsRebuild, and
    // the entry asks for a disk.
    SimAdapterFixture sim("degraded", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    Set("LogFile", logPath);
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor"},
                           folder.File("monitor.out"));
    const std::string entry =
        "Array 'RAID_1_0' has no redundancy at start (Critical): it needs a disk to rebuild onto.";
    EXPECT_TRUE(MonitorProcess::WaitFor([&] { return ReadWhole(logPath).find(entry) != std::string::npos; }))
        << ReadWhole(logPath) << monitor.Output();
    EXPECT_EQ(KindOf(ReadWhole(logPath), entry), 'E') << ReadWhole(logPath);
    EXPECT_EQ(monitor.Terminate(), 0);
}

// The target of a running rebuild is pulled and plugged back before the
// failing copy has ended: the plug is acted on once it has.
TEST_F(MonitorCliTest, ATargetPluggedBackWhileItsCopyFailsIsRebuilt) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    Set("LogFile", logPath);
    // 7 MiB leave room on the 8 MiB disk for the sectors before the data area. Only the surviving
    // half is filled, as it is the source.
    const auto data = Pattern(size_t(7) << 20);
    ASSERT_TRUE(sim.WriteImage("1:2:1", DATA_FIRST_SECTOR, data));
    ASSERT_EQ(sim.RunTool({"slow", "1:1:2", "2"}), 0);  // a block of the copy takes seconds
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor", "--rebuild-on-plug"},
                           folder.File("monitor.out"));
    ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);  // the spare 1:1:2 becomes the target
    ASSERT_TRUE(monitor.WaitForOutput("Rebuilding 'RAID_1_0'.")) << monitor.Output();
    ASSERT_EQ(sim.RunTool({"unplug", "1:1:2"}), 0);
    // Follows the unplug at once, while the copy may still be busy with a block on the slow disk.
    // The monitor must remember the plug until that copy has ended; if it dropped it, no later
    // event would start the rebuild and the wait below would run out.
    ASSERT_EQ(sim.RunTool({"plug", "1:1:2"}), 0);
    ASSERT_EQ(sim.RunTool({"slow", "1:1:2", "0"}), 0);
    EXPECT_TRUE(MonitorProcess::WaitFor([&] {
        return ReadWhole(logPath).find("Array 'RAID_1_0' rebuilding succeeded.") != std::string::npos;
    })) << ReadWhole(logPath) << monitor.Output();
    EXPECT_EQ(monitor.Terminate(), 0);
    const DeviceId mirror = sim.FindArray("RAID_1_0");
    EXPECT_EQ(+sim.Status(mirror).state, DeviceState_Normal);
    EXPECT_EQ(sim.ReadImage("1:1:2", DATA_FIRST_SECTOR, data.size() / SECTOR_SIZE), data);
}

TEST_F(MonitorCliTest, PlugEventsAreAnsweredByThePolicyFlags) {
    // Each case pulls and returns one disk under a set of flags, then gives the log text to wait
    // for and the state the mirror must end in. 1:1:2 is a free disk and 1:2:1 a member, so each
    // policy is seen once switched on and once off.
    struct Case {
        const char* name;
        std::vector<std::string> flags;
        const char* disk;
        const char* logged;
        int32_t mirrorState;
    };
    const Case cases[] = {
        {"free disk, --auto-add-disk", {"--auto-add-disk"}, "1:1:2", "Array 'RAID_1_0' rebuilding succeeded.",
         DeviceState_Normal},
        {"free disk, no flag", {}, "1:1:2",
         "Plugged disk at Controller 1, Channel 1, Device 2 was not added to an array (automatic adding is off)",
         DeviceState_Critical},
        {"member back, --rebuild-on-plug", {"--rebuild-on-plug"}, "1:2:1", "Array 'RAID_1_0' rebuilding succeeded.",
         DeviceState_Normal},
        {"member back, no flag", {}, "1:2:1",
         "Array 'RAID_1_0' needs a rebuild after a disk was plugged in; not started (rebuild on plug is off)",
         DeviceState_NeedsRebuild},
    };
    int run = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimAdapterFixture sim("degraded", "8M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        std::filesystem::remove(logPath);
        Set("LogFile", logPath);
        std::vector<std::string> args{"--adapter", sim.folder(), "--settings", settings, "monitor"};
        // The flags belong to the `monitor` command and so go behind it, at the end.
        args.insert(args.end(), c.flags.begin(), c.flags.end());
        // A file of its own: the last run's "Monitoring" must not count.
        MonitorProcess monitor(args, folder.File("monitor" + std::to_string(run++) + ".out"));
        ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
        ASSERT_EQ(sim.RunTool({"unplug", c.disk}), 0);
        // Handled before the disk is back: the rules read the state as it is then.
        ASSERT_TRUE(monitor.WaitForOutput("Unplugging disk detected")) << monitor.Output();
        ASSERT_EQ(sim.RunTool({"plug", c.disk}), 0);
        EXPECT_TRUE(MonitorProcess::WaitFor([&] { return ReadWhole(logPath).find(c.logged) != std::string::npos; }))
            << ReadWhole(logPath) << monitor.Output();
        EXPECT_EQ(monitor.Terminate(), 0);
        EXPECT_EQ(+sim.Status(sim.FindArray("RAID_1_0")).state, c.mirrorState);
    }
}

TEST_F(MonitorCliTest, StatusExitsNonZeroForADegradedArray) {
    // The exit code is 0 when all is well and 3 when something is not, the same for text and JSON.
    // One case disables only the spare while the mirror itself is whole, and that counts as
    // unhealthy too.
    struct Case {
        const char* preset;
        std::vector<std::string> fault;  // arvenza-sim arguments, none for the preset as made
        int exitCode;
        const char* healthy;
    };
    const Case cases[] = {
        {"mirror", {}, 0, "\"healthy\": true"},
        {"raid01", {}, 0, "\"healthy\": true"},
        {"degraded", {}, 3, "\"healthy\": false"},
        {"mirror", {"set-state", "RAID_1_0", "needs-rebuild"}, 3, "\"healthy\": false"},
        {"mirror", {"set-state", "RAID_1_0", "synchronizing"}, 3, "\"healthy\": false"},
        {"mirror", {"set-state", "RAID_1_0", "disabled"}, 3, "\"healthy\": false"},
        {"mirror", {"set-state", "1:1:2", "disabled"}, 3, "\"healthy\": false"},  // the spare
    };
    for (const Case& c : cases) {
        // back() must not be called on an empty list, hence the check; the label then shows the
        // preset alone.
        SCOPED_TRACE(std::string(c.preset) + (c.fault.empty() ? "" : " " + c.fault.back()));
        SimAdapterFixture sim(c.preset, "8M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        if (!c.fault.empty()) ASSERT_EQ(sim.RunTool(c.fault), 0);
        const ProgramRun text = RunArvenzactl(folder, {"--adapter", sim.folder(), "status"});
        EXPECT_EQ(text.exitCode, c.exitCode) << text.err;
        const ProgramRun json = RunArvenzactl(folder, {"--adapter", sim.folder(), "status", "--json"});
        EXPECT_EQ(json.exitCode, c.exitCode);
        EXPECT_EQ(json.out.rfind("{", 0), 0u) << json.out;
        EXPECT_NE(json.out.find(c.healthy), std::string::npos) << json.out;
        const ProgramRun metrics = RunArvenzactl(folder, {"--adapter", sim.folder(), "metrics"});
        // The metrics command succeeds for a degraded array as well: it has done its work by
        // reporting, and the bad state is in the values.
        EXPECT_EQ(metrics.exitCode, 0);
        EXPECT_NE(metrics.out.find("# TYPE arvenza_member_state gauge"), std::string::npos);
        // The value is looked for from the first health line on. Without such a line the inner
        // find gives npos, the outer one then finds nothing either, and the check fails as it
        // should.
        EXPECT_NE(metrics.out.find(c.exitCode == 0 ? "} 1\n" : "} 0\n",
                                   metrics.out.find("arvenza_array_healthy{array=\"")),
                  std::string::npos)
            << metrics.out;
    }
}

// `status` and `metrics` show a rebuild that another program runs, from
// the adapter's stored position.
TEST_F(MonitorCliTest, StatusShowsACopyThatAnotherProgramRuns) {
    SimAdapterFixture sim("mirror", "64M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const auto data = Pattern(size_t(16) << 20);  // real data: holes copy at once
    ASSERT_TRUE(sim.WriteImage("1:1:1", DATA_FIRST_SECTOR, data));
    ASSERT_TRUE(sim.WriteImage("1:2:1", DATA_FIRST_SECTOR, data));
    ASSERT_EQ(sim.RunTool({"slow", "1:1:2", "4"}), 0);
    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    Set("LogFile", logPath);
    // The process class runs any command of the program; here it is a plain rebuild, which plays
    // the other program whose copy is to be seen.
    MonitorProcess rebuild({"--adapter", sim.folder(), "--settings", settings, "rebuild", "RAID_1_0"},
                           folder.File("rebuild.out"));
    // Declared outside the wait so that the last answer is still there for the failure message and
    // the check below.
    std::string json;
    ASSERT_TRUE(MonitorProcess::WaitFor([&] {
        json = RunArvenzactl(folder, {"--adapter", sim.folder(), "status", "--json"}).out;
        return json.find("\"owner_running\": true") != std::string::npos;
    })) << json << rebuild.Output();
    EXPECT_NE(json.find("\"copies\""), std::string::npos);
    const ProgramRun text = RunArvenzactl(folder, {"--adapter", sim.folder(), "status"});
    // A mirror that is being rebuilt is not healthy yet, so the code is the same 3 as for a
    // degraded one.
    EXPECT_EQ(text.exitCode, 3);
    EXPECT_NE(text.out.find("%, by a running program]"), std::string::npos) << text.out;
    const ProgramRun metrics = RunArvenzactl(folder, {"--adapter", sim.folder(), "metrics"});
    // Stops before the number, which changes while the copy runs.
    EXPECT_NE(metrics.out.find("arvenza_copy_progress_ratio{array=\"RAID_1_0\",id=\"1\",mirror_id=\"1\"} "),
              std::string::npos)
        << metrics.out;
    EXPECT_NE(metrics.out.find("arvenza_copy_owner_running{array=\"RAID_1_0\",id=\"1\",mirror_id=\"1\"} 1"),
              std::string::npos)
        << metrics.out;
    // Ends the copy early; its exit code is not part of this test and is ignored.
    rebuild.Terminate();
}

// A damaged, missing or empty adapter is no adapter without arrays.
TEST_F(MonitorCliTest, AnUnreadableAdapterIsReportedUnavailable) {
    // The damage is a function on the adapter's folder, applied after the simulator has been built
    // and checked, so that just the program meets the broken state.
    struct Case {
        const char* name;
        std::function<void(const std::string& folder)> damage;
    };
    const Case cases[] = {
        {"damaged adapter.json", [](const std::string& f) { WriteWhole(f + "/adapter.json", "{\"format\": 1"); }},
        {"missing adapter.json", [](const std::string& f) { std::filesystem::remove(f + "/adapter.json"); }},
        {"empty folder", [](const std::string& f) {
             std::filesystem::remove_all(f);
             std::filesystem::create_directory(f);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SimAdapterFixture sim("mirror", "8M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        c.damage(sim.folder());
        // Goes through the commands that read the adapter. The first element spells out its type
        // because the list takes its element type from it.
        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"status"}, {"status", "--json"}, {"check"}, {"check", "--json"}, {"metrics"},
              {"list"}, {"list", "--json"}, {"controllers"}, {"controllers", "--json"},
              {"transfer-mode", "1:1:1", "--json"}}) {
            std::vector<std::string> args{"--adapter", sim.folder()};
            args.insert(args.end(), command.begin(), command.end());
            const ProgramRun run = RunArvenzactl(folder, args);
            SCOPED_TRACE(command.front());
            // 1 and not 3: a script must be able to tell "cannot be read" from "read and found
            // degraded".
            EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
            EXPECT_NE(run.err.find("the driver or adapter is unavailable"), std::string::npos) << run.err;
            // These are the texts for an adapter with nothing to complain about; printing one of
            // them here would hide the failure.
            EXPECT_EQ(run.out.find("No arrays."), std::string::npos) << run.out;
            EXPECT_EQ(run.out.find("All arrays are available"), std::string::npos) << run.out;
        }
        for (const char* command : {"status", "check"}) {
            const ProgramRun json = RunArvenzactl(folder, {"--adapter", sim.folder(), command, "--json"});
            EXPECT_NE(json.out.find("\"available\": false"), std::string::npos) << command << ": " << json.out;
        }
        // The listings print what `status --json` prints then, word for word.
        const std::string statusJson = RunArvenzactl(folder, {"--adapter", sim.folder(), "status", "--json"}).out;
        for (const std::vector<std::string>& command : {std::vector<std::string>{"list", "--json"},
                                                        {"controllers", "--json"},
                                                        {"transfer-mode", "1:1:1", "--json"}}) {
            std::vector<std::string> args{"--adapter", sim.folder()};
            args.insert(args.end(), command.begin(), command.end());
            EXPECT_EQ(RunArvenzactl(folder, args).out, statusJson) << command.front();
        }
        // The metrics text is still printed although the command exits with 1, so a collector gets
        // a plain 0 to raise an alarm on.
        EXPECT_NE(RunArvenzactl(folder, {"--adapter", sim.folder(), "metrics"}).out.find("arvenza_up 0\n"),
                  std::string::npos);
    }
}

// A running monitor whose adapter becomes unreadable says so in its
// metrics instead of keeping the last good picture, and recovers.
TEST_F(MonitorCliTest, MonitorMarksItsMetricsDownWhileTheAdapterCannotBeRead) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    Set("LogFile", logPath);
    const std::string metrics = folder.File("arvenza.prom");
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor", "--metrics", metrics},
                           folder.File("monitor.out"));
    ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
    // A good picture has to be written first, otherwise its disappearance could not be observed.
    ASSERT_TRUE(MonitorProcess::WaitFor([&] { return ReadWhole(metrics).find("arvenza_up 1\n") != std::string::npos; }));
    // The counter is there with 0 before anything has failed, so that the first failure shows as a
    // rise from 0 to 1.
    EXPECT_NE(ReadWhole(metrics).find("arvenza_monitor_events_total{event=\"disk_failed\"} 0"), std::string::npos);

    // Kept so that the very same content can be put back below; the recovery then depends on the
    // monitor alone.
    const std::string state = ReadWhole(sim.folder() + "/adapter.json");
    WriteWhole(sim.folder() + "/adapter.json", "not json");
    ASSERT_TRUE(MonitorProcess::WaitFor([&] { return ReadWhole(metrics).find("arvenza_up 0\n") != std::string::npos; }))
        << ReadWhole(metrics);
    // One copy for the three checks, so that they judge the same state of the file. Lines about
    // arrays must be gone, while the time of the last good read stays.
    const std::string down = ReadWhole(metrics);
    EXPECT_EQ(down.find("arvenza_array_state{"), std::string::npos) << down;
    EXPECT_EQ(down.find("arvenza_array_healthy{"), std::string::npos) << down;
    EXPECT_NE(down.find("arvenza_last_successful_read_timestamp_seconds "), std::string::npos) << down;

    WriteWhole(sim.folder() + "/adapter.json", state);
    // Waits for an array line and not for arvenza_up, as array lines come from a successful read.
    ASSERT_TRUE(MonitorProcess::WaitFor([&] {
        return ReadWhole(metrics).find("arvenza_array_healthy{array=\"RAID_1_0\",id=\"1\"} 1") != std::string::npos;
    })) << ReadWhole(metrics);
    EXPECT_NE(ReadWhole(metrics).find("arvenza_up 1\n"), std::string::npos);
    EXPECT_EQ(monitor.Terminate(), 0) << monitor.Output();
}

// The port a monitor started with --listen 127.0.0.1:0 serves on; 0 until it says.
int ServedPort(const MonitorProcess& monitor) {
    std::smatch match;
    // Needs a name of its own: the match holds positions inside this string, which must still
    // exist when match[1] is read.
    const std::string output = monitor.Output();
    static const std::regex serving("Serving metrics on http://127\\.0\\.0\\.1:([0-9]+)/metrics");
    return std::regex_search(output, match, serving) ? std::stoi(match[1]) : 0;
}

// Waits (bounded) for a 200 whose body holds `text`.
bool ScrapeShows(int port, const std::string& text, std::string& body) {
    return MonitorProcess::WaitFor([&] {
        httplib::Client client("127.0.0.1", port);
        client.set_connection_timeout(5, 0);
        client.set_read_timeout(5, 0);
        const auto result = client.Get("/metrics");
        body = result ? std::to_string(result->status) + "\n" + result->body : "no answer";
        return result && result->status == 200 && result->body.find(text) != std::string::npos;
    });
}

// Connects to the port on loopback and sends nothing, so the server is left waiting for a request
// until it gives up or the object is destroyed.
class RawConnection {
public:
    explicit RawConnection(int port) : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The system completes a connection before the server accepts it, so success says that the
        // port listens and not that the endpoint has taken this one.
        connected_ = fd_ >= 0 && connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawConnection() {
        if (fd_ >= 0) close(fd_);
    }
    // A copy would close the same descriptor twice, and by the second time the number may belong
    // to something else.
    RawConnection(const RawConnection&) = delete;
    RawConnection& operator=(const RawConnection&) = delete;
    bool connected() const { return connected_; }

private:
    int fd_;
    bool connected_ = false;
};

constexpr const char* kFailedEntry = "Disk at Controller1-Channel1-Device1 failed";
constexpr const char* kFailedCounted = "arvenza_monitor_events_total{event=\"disk_failed\"} 1";

// Idle connections by the hundred under a low descriptor limit: the
// endpoint takes only its share, so the failure is still read, logged and
// rebuilt, and scrapes answer again once the admitted ones time out.
TEST_F(MonitorCliTest, AFloodOfConnectionsLeavesTheAdapterItsDescriptors) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    Set("LogFile", logPath);
    // 300 connections against 128 descriptors: an endpoint that accepted them all would leave none
    // for the adapter's files and the event log. The limit applies to the child, so the test can
    // hold its 300 ends.
    constexpr rlim_t kLowLimit = 128;
    constexpr int kFlood = 300;
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor", "--listen", "127.0.0.1:0"},
                           folder.File("monitor.out"), false, kLowLimit);
    ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
    const int port = ServedPort(monitor);
    ASSERT_GT(port, 0) << monitor.Output();
    // Pointers, because a connection can be neither copied nor moved when the vector grows. The
    // vector keeps all of them open to the end of the test, so room for a scrape can come only
    // from the endpoint dropping some.
    std::vector<std::unique_ptr<RawConnection>> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.push_back(std::make_unique<RawConnection>(port));
        ASSERT_TRUE(flood.back()->connected()) << i;
    }

    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    ASSERT_TRUE(monitor.WaitForOutput("Mirror disk rebuilding succeeded!")) << monitor.Output();
    EXPECT_NE(ReadWhole(logPath).find(kFailedEntry), std::string::npos) << ReadWhole(logPath);
    EXPECT_EQ(monitor.Output().find("Too many open files"), std::string::npos) << monitor.Output();
    std::string body;
    // The first tries may get no answer while the idle connections fill the endpoint's share; the
    // repeated tries bridge the time until they time out.
    EXPECT_TRUE(ScrapeShows(port, kFailedCounted, body)) << body;
    EXPECT_NE(body.find("arvenza_up 1\n"), std::string::npos) << body;
    EXPECT_EQ(monitor.Terminate(), 0);
}

// A mail server that drips one byte at a time holds only the mail: the
// rebuild onto the spare and the metrics go on, and the mail's failure is
// logged as always once the server lets go.
TEST_F(MonitorCliTest, ASlowMailServerHoldsOnlyTheMail) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    SmtpTarpit tarpit;
    ASSERT_NE(tarpit.port(), 0);
    Set("LogFile", logPath);
    Set("Send", "1");
    Set("Server", tarpit.server());
    Set("Direction", "admin@example.test");
    // Serves the metrics over HTTP, so the scrape below also shows that this answers while the
    // mail hangs.
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor", "--listen", "127.0.0.1:0"},
                           folder.File("monitor.out"));
    ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
    const int port = ServedPort(monitor);
    ASSERT_GT(port, 0) << monitor.Output();

    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    ASSERT_TRUE(monitor.WaitForOutput("Mirror disk rebuilding succeeded!")) << monitor.Output();
    std::string body;
    EXPECT_TRUE(ScrapeShows(port, "arvenza_array_healthy{array=\"RAID_1_0\",id=\"1\"} 1", body)) << body;
    EXPECT_NE(body.find(kFailedCounted), std::string::npos) << body;
    // All of that while the mail still waits on the server.
    EXPECT_EQ(tarpit.held(), 1);
    EXPECT_EQ(ReadWhole(logPath).find("Fail to send mail"), std::string::npos) << ReadWhole(logPath);

    tarpit.Release();
    EXPECT_TRUE(MonitorProcess::WaitFor([&] {
        return ReadWhole(logPath).find("\tFail to send mail to admin@example.test (") != std::string::npos;
    })) << ReadWhole(logPath);
    const std::string log = ReadWhole(logPath);
    // Compares positions in the log: the failure must stand before the rebuild's success, although
    // its mail was still pending then.
    EXPECT_LT(log.find(kFailedEntry), log.find("rebuilding succeeded")) << log;
    EXPECT_EQ(monitor.Terminate(), 0);
}

// An event log that is a FIFO is said to be unwritable at the start and
// for each entry it does not take; nothing waits on it.
TEST_F(MonitorCliTest, AnEventLogThatIsAFifoDoesNotHangTheMonitor) {
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string fifo = folder.File("RAID.FIFO");
    // Opening a FIFO for writing normally blocks until someone opens it for reading, and nobody
    // does here. A monitor that opened its log without looking at what it is would hang.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Set("LogFile", fifo);
    MonitorProcess monitor({"--adapter", sim.folder(), "--settings", settings, "monitor", "--listen", "127.0.0.1:0"},
                           folder.File("monitor.out"));
    ASSERT_TRUE(monitor.WaitForOutput("Monitoring")) << monitor.Output();
    EXPECT_TRUE(monitor.WaitForOutput("arvenzactl: the event log " + fifo +
                                      " cannot be written (it is not a regular file); its entries are lost until it can"))
        << monitor.Output();
    const int port = ServedPort(monitor);
    ASSERT_GT(port, 0) << monitor.Output();
    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    ASSERT_TRUE(monitor.WaitForOutput("Mirror disk rebuilding succeeded!")) << monitor.Output();
    EXPECT_TRUE(monitor.WaitForOutput(" did not take this entry (it is not a regular file): E " + std::string(kFailedEntry)))
        << monitor.Output();
    std::string body;
    EXPECT_TRUE(ScrapeShows(port, kFailedCounted, body)) << body;
    EXPECT_EQ(monitor.Terminate(), 0);
}

TEST(MetricsText, LabelValuesAreEscaped) {
    ArrayHealth a;
    // Contains the three characters the metrics format needs escaped in a label: a quote, a
    // backslash and a line break. In the output the break must become a backslash and an n, or it
    // would split the line.
    a.name = "a\"b\\c\nd";
    a.number = 7;
    a.type = "RAID 1";
    a.state = DeviceState_Critical;
    a.members.push_back({"1:1:1", "SN\"1", DeviceState_Disabled, false, true});
    a.task = TaskHealth{"rebuilding", 0.5};
    AdapterHealth health;
    health.available = true;
    health.arrays = {a};
    // The capacity is given in sectors and reported in bytes: 2048 * 512 = 1048576, as expected
    // below.
    health.disks = {{"1:1:1", "MODEL \"X\"", "SN\"1", DeviceState_Disabled, 2048}};
    const std::string text = PrometheusText(health);
    EXPECT_NE(text.find("arvenza_array_state{array=\"a\\\"b\\\\c\\nd\",id=\"7\",type=\"RAID 1\"} 1\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("arvenza_array_healthy{array=\"a\\\"b\\\\c\\nd\",id=\"7\"} 0\n"), std::string::npos);
    EXPECT_NE(
        text.find("arvenza_task_progress_ratio{array=\"a\\\"b\\\\c\\nd\",id=\"7\",task=\"rebuilding\"} 0.5000\n"),
        std::string::npos);
    EXPECT_NE(text.find("arvenza_disk_state{disk=\"1:1:1\",model=\"MODEL \\\"X\\\"\",serial=\"SN\\\"1\"} 2\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("arvenza_disk_capacity_bytes{disk=\"1:1:1\",model=\"MODEL \\\"X\\\"\",serial=\"SN\\\"1\"} 1048576\n"),
              std::string::npos);
    // The member line carries the labels of both the array and the disk, so escaping has to work
    // for each of them separately.
    EXPECT_NE(text.find("arvenza_member_state{array=\"a\\\"b\\\\c\\nd\",id=\"7\",disk=\"1:1:1\",serial=\"SN\\\"1\",spare=\"0\"} 2\n"),
              std::string::npos);
}

}  // namespace
}  // namespace arvenza::testing
