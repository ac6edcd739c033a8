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
#include <ctime>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace arvenza::bench {

using Clock = std::chrono::steady_clock;

// The temporary folders alive now: a failing bench removes them too.
inline std::vector<std::string>& LiveTempFolders() {
    static std::vector<std::string> folders;
    return folders;
}

[[noreturn]] inline void Fail(const char* program, const std::string& why) {
    std::fprintf(stderr, "%s: %s\n", program, why.c_str());
    for (const std::string& folder : LiveTempFolders()) {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
    std::exit(1);
}

inline double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

struct ProgramRun {
    int status = -1;           // exit status, -1 if it could not run or was killed
    double seconds = 0;
    double cpuSeconds = 0;     // user and system time of the child and its threads
    long peakKilobytes = 0;    // the child's peak resident memory
};

// Runs a program with stdout sent to `stdoutPath` (when given), stderr to
// `stderrPath` (when given), and waits.
inline ProgramRun RunProgram(const std::vector<std::string>& args, const char* stdoutPath = nullptr,
                             const char* stderrPath = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath)
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (stderrPath)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, stderrPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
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

// "a,b,c" as its non-empty items.
inline std::vector<std::string> SplitList(const std::string& text) {
    std::vector<std::string> out;
    std::stringstream in(text);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) out.push_back(item);
    return out;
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
    // Under $TMPDIR when set (a file system with room, or another kind of
    // one to compare), else /tmp.
    explicit TempFolder(const char* program) {
        std::error_code error;
        std::filesystem::path base = std::filesystem::temp_directory_path(error);
        if (error) base = "/tmp";
        std::string pattern = (base / "arvenza-bench-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) Fail(program, "cannot create a temporary folder in " + base.string());
        path_ = pattern;
        LiveTempFolders().push_back(path_);
    }
    ~TempFolder() {
        std::erase(LiveTempFolders(), path_);
        if (!keep_) std::filesystem::remove_all(path_);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    const std::string& path() const { return path_; }
    void Keep() {
        keep_ = true;
        std::erase(LiveTempFolders(), path_);
    }

private:
    std::string path_;
    bool keep_ = false;
};

inline constexpr double kBenchBytesPerMegabyte = 1000000.0;

// An event log of about `megabytes` MB, lines as the console writes them:
// kinds mixed, a few seconds apart over months (or `stepSeconds` apart
// from the start of `startYear`), texts of the usual lengths.
inline void WriteBenchLog(const char* program, const std::string& path, double megabytes, int startYear = 2025,
                          long stepSeconds = 0) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) Fail(program, "cannot write " + path);
    static const char* const kTexts[] = {
        "Array 'Mirror %d' Rebuilding started.",
        "Array 'Mirror %d' Rebuilding succeeded.",
        "Disk at Controller1-Channel2-Device%d failed",
        "Array 'Stripe %d' was created.",
        "Array 'Mirror %d' Verifying found differences at sector 123456 and repaired them.",
    };
    static const char kKinds[] = {'I', 'I', 'E', 'I', 'W'};
    std::tm t{};
    t.tm_year = startYear - 1900, t.tm_mon = 0, t.tm_mday = 1, t.tm_isdst = -1;
    std::time_t now = std::mktime(&t);
    const auto limit = static_cast<long>(megabytes * kBenchBytesPerMegabyte);
    char text[160];
    for (unsigned i = 0; std::ftell(f) < limit; ++i) {
        now += stepSeconds > 0 ? stepSeconds : 17 + i % 29;
        std::tm local{};
        localtime_r(&now, &local);
        const unsigned which = (i * 7) % 5;
        std::snprintf(text, sizeof text, kTexts[which], static_cast<int>(i % 8 + 1));
        std::fprintf(f, "%c\t%02d/%02d/%d %02d:%02d:%02d\t%s\r\n", kKinds[which], local.tm_mon + 1, local.tm_mday,
                     local.tm_year + 1900, local.tm_hour, local.tm_min, local.tm_sec, text);
    }
    std::fclose(f);
}

}  // namespace arvenza::bench
