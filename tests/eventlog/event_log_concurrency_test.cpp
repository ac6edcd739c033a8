// Appends from several threads and several processes on one log, with the
// log rotating under them: every line stays whole, the notice only ever
// opens a file, and no rotation happens on a file that was not over the
// limit (which two unguarded rotations would produce).
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "monitor/event_log.h"
#include "monitor/event_log_format.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::TempFolder;

constexpr uint32_t kSmallLimitKB = 2;
constexpr int kWriters = 6;
constexpr int kEntriesPerWriter = 300;

std::vector<std::string> SplitCrLf(const std::string& text, bool& trailingGarbage) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        if (end == std::string::npos) {
            trailingGarbage = true;
            break;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// What is wrong with one file, or empty. A file being written may end
// inside a line when `settled` is false; nothing else is ever allowed.
std::string FileFault(const std::string& path, const std::string& logPath, bool settled,
                      std::map<int, std::vector<int>>* seen) {
    const std::string text = ReadWhole(path);
    bool partial = false;
    const auto lines = SplitCrLf(text, partial);
    if (partial && settled) return path + " ends inside a line";
    static const std::regex entry(
        "I\t\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d\twriter (\\d+) entry (\\d+) padding-padding");
    const std::string notice = RotationNoticeLine(logPath);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i] + "\r\n" == notice) {
            if (i != 0) return path + ": the notice is line " + std::to_string(i + 1);
            continue;
        }
        std::smatch m;
        if (!std::regex_match(lines[i], m, entry)) return path + " line " + std::to_string(i + 1) + ": " + lines[i];
        if (seen) (*seen)[std::stoi(m[1])].push_back(std::stoi(m[2]));
    }
    return {};
}

// A backup is only ever made of a file that was over the limit.
std::string BackupFault(const std::string& backup) {
    struct stat st {};
    if (stat(backup.c_str(), &st) != 0) return {};
    if (st.st_size > static_cast<off_t>(kSmallLimitKB * kBytesPerKB)) return {};
    return backup + " was rotated while under the limit";
}

void CheckLogPair(const std::string& path, bool rotated) {
    std::map<int, std::vector<int>> seen;
    EXPECT_EQ(FileFault(path + ".old", path, true, &seen), "");
    EXPECT_EQ(FileFault(path, path, true, &seen), "");
    for (const auto& [writer, numbers] : seen)  // each writer's entries stay in order
        EXPECT_TRUE(std::is_sorted(numbers.begin(), numbers.end())) << "writer " << writer;
    if (!rotated) return;
    EXPECT_TRUE(std::filesystem::exists(path + ".old"));
    EXPECT_EQ(BackupFault(path + ".old"), "");
}

// Looks at the files while the writers run; returns the first fault seen.
std::string WatchWhile(const std::string& path, const std::function<bool()>& running) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (running() && std::chrono::steady_clock::now() < deadline) {
        for (const std::string& fault :
             {BackupFault(path + ".old"), FileFault(path + ".old", path, false, nullptr), FileFault(path, path, false, nullptr)})
            if (!fault.empty()) return fault;
    }
    return {};
}

void WriteEntries(EventLog& log, int writer) {
    for (int i = 0; i < kEntriesPerWriter; ++i)
        log.AppendLogEntry(LogEntryKind::Information,
                           "writer " + std::to_string(writer) + " entry " + std::to_string(i) + " padding-padding");
}

TEST(EventLogConcurrency, ThreadsNeverInterleaveLinesOrRotations) {
    TempFolder folder;
    const std::string path = folder.File("RAID.LOG");
    EventLog log;
    log.SetLogFilePath(path);
    log.SetLogSizeLimitKB(kSmallLimitKB);
    std::atomic<int> running{kWriters};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w)
        threads.emplace_back([&log, &running, w] {
            WriteEntries(log, w);
            --running;
        });
    EXPECT_EQ(WatchWhile(path, [&running] { return running > 0; }), "");
    for (auto& t : threads) t.join();
    CheckLogPair(path, true);
}

TEST(EventLogConcurrency, ThreadsLoseNothingWithoutRotation) {
    TempFolder folder;
    const std::string path = folder.File("RAID.LOG");
    EventLog log;
    log.SetLogFilePath(path);
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) threads.emplace_back([&log, w] { WriteEntries(log, w); });
    for (auto& t : threads) t.join();
    std::map<int, std::vector<int>> seen;
    EXPECT_EQ(FileFault(path, path, true, &seen), "");
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(seen[w].size(), static_cast<size_t>(kEntriesPerWriter));
}

// True while one of `children` has not ended; leaves them to be reaped.
bool AnyStillRunning(const std::vector<pid_t>& children) {
    for (pid_t child : children) {
        siginfo_t info{};
        if (waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == 0)
            return true;
    }
    return false;
}

// Forks one process per writer, each with its own writer object on the same
// log, and waits for them a bounded time.
void RunWriterProcesses(const std::string& path) {
    std::vector<pid_t> children;
    for (int w = 0; w < kWriters; ++w) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            EventLog log;
            log.SetLogFilePath(path);
            log.SetLogSizeLimitKB(kSmallLimitKB);
            WriteEntries(log, w);
            _exit(0);
        }
        children.push_back(pid);
    }
    EXPECT_EQ(WatchWhile(path, [&children] { return AnyStillRunning(children); }), "");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (pid_t child : children) {
        int status = 0;
        pid_t done = 0;
        while ((done = waitpid(child, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        if (done == 0) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            ADD_FAILURE() << "a writer process did not finish in time";
        } else {
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
    }
}

TEST(EventLogConcurrency, ProcessesShareOneLogThroughTheLock) {
    TempFolder folder;
    const std::string path = folder.File("RAID.LOG");
    RunWriterProcesses(path);
    CheckLogPair(path, true);
}

}  // namespace
}  // namespace arvenza
