// What the benchmarks share: running a peer program (its time and peak
// memory), medians, and a temporary folder that goes away at the end.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace arvenza::bench {

using Clock = std::chrono::steady_clock;

[[noreturn]] inline void Fail(const char* program, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    std::exit(1);
}

inline double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct ProgramRun {
    int status = -1;           // exit status, -1 if it could not run or was killed
    double seconds = 0;
    double cpuSeconds = 0;     // user and system time of the child and its threads
    long peakKilobytes = 0;    // the child's peak resident memory
};

// Runs a program with stdout sent to `stdoutPath` (when given) and waits.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const char* stdoutPath = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ProgramRun run;
    const auto start = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return run;
    int status = 0;
    struct rusage usage {};
    if (::wait4(pid, &status, 0, &usage) < 0) return run;
    run.seconds = Seconds(start);
    run.peakKilobytes = usage.ru_maxrss;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

inline double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    if (n == 0) return 0;
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// A folder under /tmp, removed when the object goes unless kept.
class TempFolder {
public:
    explicit TempFolder(const char* program) {
        char pattern[] = "/tmp/arvenza-bench-XXXXXX";
        if (!::mkdtemp(pattern)) Fail(program, "cannot create a temporary folder");
        path_ = pattern;
    }
    ~TempFolder() {
        if (!keep_) std::filesystem::remove_all(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    void Keep() { keep_ = true; }

private:
    std::string path_;
    bool keep_ = false;
};

}  // namespace arvenza::bench
