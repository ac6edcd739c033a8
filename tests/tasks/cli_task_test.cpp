// arvenzactl rebuild|duplicate|initialize|verify on a simulated adapter:
// exit codes, the event log file, the failing block named, and Ctrl-C
// stopping the task with its position recorded.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <thread>

#include "sim_fixture.h"
#include "task_test_support.h"
#include "util/format.h"

extern char** environ;

namespace arvenza::testing {
namespace {

using Bytes = std::vector<uint8_t>;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

struct CliRun {
    int exitCode = -1;
    std::string output;  // stdout and stderr together
};

class CliFixture {
public:
    explicit CliFixture(const std::string& diskSize = "32M") : sim("mirror", diskSize) {
        if (!sim.ok()) return;
        settings = sim.folder() + "/cli-settings.reg";
        logFile = sim.folder() + "/cli-raid.log";
        outputFile = sim.folder() + "/cli-output.txt";
        ready = Wait(Start({"settings", "set", "LogFile", logFile})).exitCode == 0;
    }

    pid_t Start(const std::vector<std::string>& args) {
        std::vector<std::string> all = runAs;
        all.insert(all.end(), {program, "--adapter", sim.folder(), "--settings", settings});
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, input.c_str(), O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        pid_t pid = -1;
        if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    }

    // Waits (bounded) for the program; kills it when it overstays.
    CliRun Wait(pid_t pid) {
        CliRun run;
        if (pid < 0) return run;
        int status = 0;
        const bool ended = PollUntil([&] { return waitpid(pid, &status, WNOHANG) == pid; });
        if (!ended) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            run.output = "(killed: did not end in time)";
            return run;
        }
        run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        run.output = ReadFile(outputFile);
        return run;
    }

    CliRun Command(const std::vector<std::string>& args) { return Wait(Start(args)); }
    std::string Log() const { return ReadFile(logFile); }

    void FillSource(uint32_t seed) {
        const uint32_t capacity = sim.Status(sim.FindArray("RAID_1_0")).capacity;
        std::mt19937 generator(seed);
        Bytes data(size_t{capacity - DATA_FIRST_SECTOR} * SECTOR_SIZE);
        for (size_t i = 0; i + 4 <= data.size(); i += 4) {
            const uint32_t word = generator();
            std::memcpy(&data[i], &word, 4);
        }
        sim.WriteImage("1:1:1", DATA_FIRST_SECTOR, data);
    }

    SimAdapterFixture sim;
    std::string settings, logFile, outputFile;
    std::string input = "/dev/null";  // the program's standard input
    std::vector<std::string> runAs;     // a program that runs arvenzactl as another user
    std::string program = std::string(ARVENZA_BIN_DIR) + "/arvenzactl";
    bool ready = false;
};

TEST(CliTasks, DuplicateAndVerifySucceedAndWriteTheConsolesLogEntries) {
    CliFixture cli;
    ASSERT_TRUE(cli.ready) << cli.sim.error();
    cli.FillSource(1);
    const CliRun duplicate = cli.Command({"duplicate", "RAID_1_0"});
    EXPECT_EQ(duplicate.exitCode, 0) << duplicate.output;
    EXPECT_NE(duplicate.output.find("Mirror disk duplication succeeded!"), std::string::npos) << duplicate.output;
    const CliRun verify = cli.Command({"verify", "1:2:1"});  // a member's location names its mirror
    EXPECT_EQ(verify.exitCode, 0) << verify.output;
    EXPECT_NE(verify.output.find("Verifying mirror succeeded.\n"), std::string::npos) << verify.output;
    const std::string log = cli.Log();
    for (const char* entry :
         {"I\t", "Array 'RAID_1_0' duplicating started.", "Array 'RAID_1_0' duplicating succeeded.",
          "Array 'RAID_1_0' started verifying.", "Array 'RAID_1_0' verifying succeeded."})
        EXPECT_NE(log.find(entry), std::string::npos) << entry << "\n" << log;
}

// Without options verify only checks: it counts the differing blocks,
// exits 1, logs an error and leaves the halves alone; --fix repairs and
// counts what it repaired, in blocks.
TEST(CliTasks, ACheckCountsDifferingBlocksAndExitsOneAndFixRepairsThem) {
    CliFixture cli;
    ASSERT_TRUE(cli.ready) << cli.sim.error();
    ASSERT_EQ(cli.Command({"duplicate", "RAID_1_0"}).exitCode, 0);
    const DeviceId mirror = cli.sim.FindArray("RAID_1_0");
    const uint32_t capacity = cli.sim.Status(mirror).capacity;
    const uint32_t block = cli.sim.driver()->DiskArray_QueryRebuildingBlockSize();
    ASSERT_GT(block, 0u);
    const uint32_t odd = DATA_FIRST_SECTOR + block + block / 2;  // in the second block
    ASSERT_LT(odd, capacity);
    ASSERT_GT(block, 17u);
    ASSERT_EQ(cli.sim.RunTool({"corrupt", "1:2:1", std::to_string(odd)}), 0);
    ASSERT_EQ(cli.sim.RunTool({"corrupt", "1:2:1", std::to_string(DATA_FIRST_SECTOR + 17)}), 0);  // the first block
    for (const std::vector<std::string>& check :
         {std::vector<std::string>{"verify", "RAID_1_0"}, std::vector<std::string>{"verify", "--no-fix", "RAID_1_0"}}) {
        const CliRun onlyVerify = cli.Command(check);
        EXPECT_EQ(onlyVerify.exitCode, 1) << onlyVerify.output;
        EXPECT_NE(onlyVerify.output.find("Verifying found 2 blocks mismatched."), std::string::npos)
            << onlyVerify.output;
        EXPECT_NE(onlyVerify.output.find("2 blocks mismatched between the halves of \"RAID_1_0\""), std::string::npos)
            << onlyVerify.output;
        EXPECT_NE(cli.Log().find("E\t"), std::string::npos) << cli.Log();
        EXPECT_NE(cli.sim.ReadImage("1:2:1", odd, 1), cli.sim.ReadImage("1:1:1", odd, 1)) << "a check repairs nothing";
    }
    EXPECT_EQ(cli.sim.driver()->DiskArray_GetRebuiltSectorEx(mirror), DATA_FIRST_SECTOR) << "where they first differ";

    const CliRun fix = cli.Command({"verify", "--fix", "RAID_1_0"});
    EXPECT_EQ(fix.exitCode, 0) << fix.output;
    EXPECT_NE(fix.output.find("Verifying mirror succeeded. 2 blocks fixed."), std::string::npos) << fix.output;
    EXPECT_NE(cli.Log().find("Array 'RAID_1_0' verifying succeeded, 2 blocks fixed."), std::string::npos)
        << cli.Log();
    const CliRun clean = cli.Command({"verify", "RAID_1_0"});
    EXPECT_EQ(clean.exitCode, 0) << "repaired: " << clean.output;
    EXPECT_NE(clean.output.find("Verifying mirror succeeded.\n"), std::string::npos) << clean.output;
}

// verify --all, as the scheduled verification runs it: a clean mirror
// passes, a differing one fails the run with its count and is left alone,
// and a mirror that cannot be verified now is named and skipped.
TEST(CliTasks, VerifyAllChecksEveryMirrorAndSkipsTheOnesItCannotVerify) {
    struct Case {
        const char* what;
        std::vector<std::string> fault;  // an arvenza-sim command, or none
        int exitCode;
        const char* says;
    };
    const uint32_t someSector = DATA_FIRST_SECTOR + 100;
    const Case cases[] = {
        {"clean", {}, 0, "Verifying mirror succeeded."},
        {"differing", {"corrupt", "1:2:1", std::to_string(someSector)}, 1,
         "1 block mismatched between the halves of \"RAID_1_0\""},
        {"critical", {"set-state", "RAID_1_0", "critical"}, 0, "Skipped \"RAID_1_0\": its state is Critical"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CliFixture cli;
        ASSERT_TRUE(cli.ready) << cli.sim.error();
        ASSERT_EQ(cli.Command({"duplicate", "RAID_1_0"}).exitCode, 0);
        if (!c.fault.empty()) ASSERT_EQ(cli.sim.RunTool(c.fault), 0);
        const CliRun run = cli.Command({"verify", "--all"});
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        if (c.exitCode != 0)
            EXPECT_NE(cli.sim.ReadImage("1:1:1", someSector, 1), cli.sim.ReadImage("1:2:1", someSector, 1))
                << "the check repairs nothing";
    }
}

// A terminal whose answers are typed before the program asks.
class AnswerTerminal {
public:
    AnswerTerminal() {
        master_ = posix_openpt(O_RDWR | O_NOCTTY);
        if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) return;
        if (const char* name = ptsname(master_)) slave_ = name;
    }
    ~AnswerTerminal() {
        if (master_ >= 0) close(master_);
    }
    bool Type(const std::string& text) {
        return !slave_.empty() && write(master_, text.data(), text.size()) == ssize_t(text.size());
    }
    const std::string& path() const { return slave_; }

private:
    int master_ = -1;
    std::string slave_;
};

// Yes to the synchronization a check's mismatch or a failed block offers:
// the copy runs, and the command still exits 1 naming what the
// verification found, not the copy's outcome.
TEST(CliTasks, AVerificationSynchronizedAfterwardsStillReportsWhatItFound) {
    struct Case {
        const char* fault;
        std::string report;
    };
    CliFixture probe;
    ASSERT_TRUE(probe.ready) << probe.sim.error();
    const uint32_t block = probe.sim.driver()->DiskArray_QueryRebuildingBlockSize();
    ASSERT_GT(block, 0u);
    const uint32_t blockStart = DATA_FIRST_SECTOR + block;
    for (const Case& c : {Case{"corrupt", "1 block mismatched between the halves of \"RAID_1_0\""},
                          Case{"bad-sector", Format("failed at the block starting at sector %u", blockStart)}}) {
        SCOPED_TRACE(c.fault);
        CliFixture cli;
        ASSERT_TRUE(cli.ready) << cli.sim.error();
        ASSERT_EQ(cli.Command({"duplicate", "RAID_1_0"}).exitCode, 0);
        ASSERT_LT(blockStart + block / 2, cli.sim.Status(cli.sim.FindArray("RAID_1_0")).capacity);
        ASSERT_EQ(cli.sim.RunTool({c.fault, "1:2:1", std::to_string(blockStart + block / 2)}), 0);
        AnswerTerminal terminal;
        ASSERT_TRUE(terminal.Type("y\n")) << "no pseudo-terminal";
        cli.input = terminal.path();
        const CliRun run = cli.Command({"verify", "RAID_1_0"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(cli.Log().find("Array 'RAID_1_0' duplicating succeeded."), std::string::npos) << cli.Log();
        EXPECT_NE(run.output.find(c.report), std::string::npos) << run.output;
    }
}

class CliStopSignal : public ::testing::TestWithParam<std::pair<int, int>> {};

// Ctrl-C, and the SIGTERM or SIGHUP of a shutdown or a closed terminal.
TEST_P(CliStopSignal, StopsLikeAbortRecordsThePositionAndExitsBySignal) {
    const auto [signal, exitCode] = GetParam();
    CliFixture cli;
    ASSERT_TRUE(cli.ready) << cli.sim.error();
    cli.FillSource(2);
    ASSERT_EQ(cli.sim.RunTool({"slow", "1:2:1", "8"}), 0);  // about four seconds for the copy
    const pid_t pid = cli.Start({"duplicate", "RAID_1_0"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(PollUntil([&] { return cli.Log().find("duplicating started.") != std::string::npos; }));
    // A block or more done: blocks of up to 4 MiB take half a second each.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    kill(pid, signal);
    const CliRun run = cli.Wait(pid);
    EXPECT_EQ(run.exitCode, exitCode) << run.output;
    EXPECT_NE(cli.Log().find("W\t"), std::string::npos);
    EXPECT_NE(cli.Log().find("Array 'RAID_1_0' duplicating aborted."), std::string::npos) << cli.Log();
    EXPECT_EQ(cli.Log().find("duplicating succeeded."), std::string::npos);
    const DeviceId mirror = cli.sim.FindArray("RAID_1_0");
    const uint32_t recorded = cli.sim.driver()->DiskArray_GetRebuiltSectorEx(mirror);
    EXPECT_GT(recorded, DATA_FIRST_SECTOR);
    EXPECT_LT(recorded, cli.sim.Status(mirror).capacity);
    EXPECT_EQ(int32_t(cli.sim.Status(mirror).state), DeviceState_Normal) << "revalidated after the abort";
}

INSTANTIATE_TEST_SUITE_P(IntTermHup, CliStopSignal,
                         ::testing::Values(std::pair{SIGINT, 130}, std::pair{SIGTERM, 143}, std::pair{SIGHUP, 129}));

// A program that holds the adapter's lock and never lets go (stuck, or
// hostile with the owner's rights): a copy cannot record its position, and
// a stop must still end the program soon after, not once the holder is
// gone. The bound below is far above the lock's own bound and far below
// what the holder lasts.
TEST(CliTasks, AStopEndsPromptlyWhileAnotherProgramHoldsTheAdapterLock) {
    CliFixture cli("64M");
    ASSERT_TRUE(cli.ready) << cli.sim.error();
    cli.FillSource(3);
    ASSERT_EQ(cli.sim.RunTool({"slow", "1:2:1", "8"}), 0);
    const pid_t pid = cli.Start({"duplicate", "RAID_1_0"});
    ASSERT_GT(pid, 0);
    ASSERT_TRUE(PollUntil([&] { return cli.Log().find("duplicating started.") != std::string::npos; }));
    int holdPipe[2];
    ASSERT_EQ(pipe(holdPipe), 0);
    const pid_t holder = fork();
    if (holder == 0) {
        close(holdPipe[1]);
        const int fd = open((cli.sim.folder() + "/adapter.lock").c_str(), O_RDWR | O_CLOEXEC);
        if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
        char ignored;
        (void)!read(holdPipe[0], &ignored, 1);  // until the test ends it
        _exit(0);
    }
    close(holdPipe[0]);
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // the copy meets the held lock
    kill(pid, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    bool ended = false;
    while (!(ended = waitpid(pid, &status, WNOHANG) == pid) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    close(holdPipe[1]);
    waitpid(holder, nullptr, 0);
    if (!ended) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    EXPECT_TRUE(ended) << "the stop waited for the lock's holder";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 143) << status;
    const std::string output = ReadFile(cli.outputFile);
    EXPECT_NE(output.find("is locked by another program (adapter.lock held for more than"), std::string::npos)
        << output;
}

TEST(CliTasks, RefusesWhatItCannotDoWithAClearMessage) {
    CliFixture cli;
    ASSERT_TRUE(cli.ready) << cli.sim.error();
    struct Case {
        std::vector<std::string> args;
        int exitCode;
        const char* says;
    };
    const Case cases[] = {
        {{"initialize", "RAID_1_0"}, 2, "confirm with --yes"},
        {{"duplicate", "Nope"}, 1, "no array \"Nope\""},
        {{"rebuild", "1:3:1"}, 1, "no disk at 1:3:1 is a member of a mirror"},
        {{"verify"}, 2, "NAME"},
    };
    for (const Case& c : cases) {
        const CliRun run = cli.Command(c.args);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
    }
    EXPECT_EQ(cli.Log().find("initializing"), std::string::npos) << "nothing was started";
    const CliRun initialize = cli.Command({"initialize", "--yes", "RAID_1_0"});
    EXPECT_EQ(initialize.exitCode, 0) << initialize.output;
    EXPECT_NE(initialize.output.find("Mirror disk initializing succeeded!"), std::string::npos);
}

// FNV-1a over the sectors of a disk that a copy may read: sector 0 and the
// data from sector 10 on (1-9 hold the adapter's configuration).
uint64_t DataChecksum(const SimAdapterFixture& sim, const std::string& location, uint32_t capacity) {
    uint64_t hash = 14695981039346656037ull;
    for (const Bytes& part : {sim.ReadImage(location, 0, 1),
                              sim.ReadImage(location, DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR)})
        for (uint8_t byte : part) hash = (hash ^ byte) * 1099511628211ull;
    return hash;
}

bool HalvesEqual(const SimAdapterFixture& sim, uint32_t capacity) {
    return sim.ReadImage("1:1:1", DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR) ==
           sim.ReadImage("1:2:1", DATA_FIRST_SECTOR, capacity - DATA_FIRST_SECTOR);
}

struct KilledTask {
    const char* what;
    std::vector<std::string> command;
    const char* started;  // the log entry that says the task is at work
    int32_t stateAfterKill;
    bool goesOn = false;  // the rerun goes on from the recorded position
};

// SIGKILL in the middle of a 64 MB copy or repairing verification, then the
// same command again: it ends with equal halves, the source was never
// written, and the adapter's state reads as it should at every step.
TEST(CliTasks, AKilledCopyOrVerificationIsFinishedByARerunWithTheSourceUntouched) {
    const KilledTask cases[] = {
        // The owner is gone: the copy reads as waiting for a rebuild.
        {"duplicate", {"duplicate", "RAID_1_0"}, "duplicating started.", DeviceState_NeedsRebuild},
        // A rebuild run again goes on where the killed one stopped.
        {"rebuild", {"rebuild", "RAID_1_0"}, "rebuilding started.", DeviceState_NeedsRebuild, true},
        // A verification leaves the state alone.
        {"verify with fix", {"verify", "--fix", "RAID_1_0"}, "started verifying.", DeviceState_Normal},
    };
    for (const KilledTask& c : cases) {
        SCOPED_TRACE(c.what);
        CliFixture cli("64M");
        ASSERT_TRUE(cli.ready) << cli.sim.error();
        const DeviceId mirror = cli.sim.FindArray("RAID_1_0");
        const uint32_t capacity = cli.sim.Status(mirror).capacity;
        cli.FillSource(7);
        if (c.command[0] == "verify") {
            ASSERT_EQ(cli.Command({"duplicate", "RAID_1_0"}).exitCode, 0);
            // Damage the target all over, so every part of it needs repair.
            std::mt19937 generator(8);
            for (uint32_t at = DATA_FIRST_SECTOR; at + 8 <= capacity; at += capacity / 16)
                ASSERT_TRUE(cli.sim.WriteImage("1:2:1", at, Bytes(8 * SECTOR_SIZE, uint8_t(generator()))));
        }
        const uint64_t source = DataChecksum(cli.sim, "1:1:1", capacity);
        ASSERT_FALSE(HalvesEqual(cli.sim, capacity));

        ASSERT_EQ(cli.sim.RunTool({"slow", "1:2:1", "16"}), 0);  // about four seconds for the whole disk
        const pid_t pid = cli.Start(c.command);
        ASSERT_GT(pid, 0);
        ASSERT_TRUE(PollUntil([&] { return cli.Log().find(c.started) != std::string::npos; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        if (c.goesOn) {
            // A position both halves hold (a copy stores it on one after the other).
            const auto stored = [&](const char* disk) {
                const Bytes config = cli.sim.ReadImage(disk, CONFIG_SECTOR, 1);
                uint32_t position = 0;
                if (config.size() == SECTOR_SIZE)
                    std::memcpy(&position, config.data() + CONFIG_REBUILD_POSITION_OFFSET, sizeof position);
                return position;
            };
            ASSERT_TRUE(PollUntil([&] { return stored("1:1:1") > DATA_FIRST_SECTOR && stored("1:2:1") > DATA_FIRST_SECTOR; }));
        }
        kill(pid, SIGKILL);
        cli.Wait(pid);
        EXPECT_FALSE(HalvesEqual(cli.sim, capacity)) << "killed after the end, not in the middle";
        EXPECT_EQ(+cli.sim.Status(mirror).state, c.stateAfterKill);
        EXPECT_EQ(DataChecksum(cli.sim, "1:1:1", capacity), source);

        ASSERT_EQ(cli.sim.RunTool({"slow", "1:2:1", "0"}), 0);
        const CliRun rerun = cli.Command(c.command);
        EXPECT_EQ(rerun.exitCode, 0) << rerun.output;
        EXPECT_EQ(rerun.output.find("where the interrupted copy stopped") != std::string::npos, c.goesOn)
            << rerun.output;
        EXPECT_TRUE(HalvesEqual(cli.sim, capacity));
        EXPECT_EQ(DataChecksum(cli.sim, "1:1:1", capacity), source);
        EXPECT_EQ(+cli.sim.Status(mirror).state, DeviceState_Normal);
        const CliRun check = cli.Command({"verify", "--no-fix", "RAID_1_0"});
        EXPECT_EQ(check.exitCode, 0) << check.output;
    }
}

// Takes write permission on the adapter folder away from the program the
// fixture runs: by file modes, or, for root (whom modes do not stop), by
// running it as nobody over a folder only its owner may write.
class ReadOnlyAdapter {
public:
    explicit ReadOnlyAdapter(CliFixture& cli) : folder_(cli.sim.folder()) {
        namespace fs = std::filesystem;
        const bool root = ::geteuid() == 0;
        if (root) {
            cli.runAs = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "--"};
            // The temporary folder above the adapter lets only us in; the
            // build folder may be closed to nobody too, so the program and
            // its driver library run from a copy beside the adapter.
            const fs::path parent = fs::path(folder_).parent_path();
            fs::permissions(parent, fs::perms(0711));
            const fs::path programs = parent / "programs";
            fs::create_directories(programs);
            for (const char* file : {"arvenzactl", "libarvenza_sim.so"})
                fs::copy_file(fs::path(ARVENZA_BIN_DIR) / file, programs / file, fs::copy_options::overwrite_existing);
            fs::permissions(programs, fs::perms(0755));
            cli.program = (programs / "arvenzactl").string();
        }
        SetModes(root ? fs::perms(0755) : fs::perms(0555), root ? fs::perms(0644) : fs::perms(0444));
    }
    ~ReadOnlyAdapter() {
        SetModes(std::filesystem::perms(0755), std::filesystem::perms(0644));
        std::error_code ignored;
        std::filesystem::permissions(std::filesystem::path(folder_).parent_path(), std::filesystem::perms(0700),
                                     ignored);
    }

private:
    void SetModes(std::filesystem::perms folders, std::filesystem::perms files) {
        namespace fs = std::filesystem;
        std::error_code ignored;
        for (const auto& entry : fs::recursive_directory_iterator(folder_, ignored))
            fs::permissions(entry.path(), entry.is_directory() ? folders : files, ignored);
        fs::permissions(folder_, folders, ignored);
    }
    std::string folder_;
};

TEST(CliTasks, AReadOnlyAdapterVerifiesWithoutRepairAndSaysItCannotBeWritten) {
    CliFixture cli("4M");
    ASSERT_TRUE(cli.ready) << cli.sim.error();
    ASSERT_EQ(cli.Command({"duplicate", "RAID_1_0"}).exitCode, 0);
    {
        ReadOnlyAdapter readOnly(cli);
        const CliRun verify = cli.Command({"verify", "--no-fix", "RAID_1_0"});
        EXPECT_EQ(verify.exitCode, 0) << verify.output;
        EXPECT_NE(verify.output.find("cannot be written"), std::string::npos) << verify.output;
        const CliRun duplicate = cli.Command({"duplicate", "RAID_1_0"});
        EXPECT_EQ(duplicate.exitCode, 1) << duplicate.output;
        EXPECT_NE(duplicate.output.find("cannot"), std::string::npos) << duplicate.output;
    }
    EXPECT_EQ(int32_t(cli.sim.Status(cli.sim.FindArray("RAID_1_0")).state), DeviceState_Normal);
}

}  // namespace
}  // namespace arvenza::testing
