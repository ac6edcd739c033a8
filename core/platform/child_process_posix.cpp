/*
 * Starts a program with posix_spawn and polls for its end, so that the wait can be bounded.
 * RunChild builds the environment and argument arrays, spawns, and stops a child that overruns
 * with SIGTERM and then SIGKILL, calling WaitUntil after each step. A call can last about two
 * seconds beyond `bound`.
 */
#include "platform/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <thread>

extern char** environ;

namespace arvenza {

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(10);
constexpr auto kKillGrace = std::chrono::seconds(1);

// Waits for `pid` until `deadline`; true when it ended (status set).
bool WaitUntil(pid_t pid, std::chrono::steady_clock::time_point deadline, int& status) {
    for (;;) {
        // Asked before the clock is read, so even a deadline already past gets one check. Once the
        // pid is returned the child is reaped and must not be waited for again.
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) return true;
        if (done < 0 && errno != EINTR) return true;  // nothing left to wait for
        if (std::chrono::steady_clock::now() >= deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
}

}  // namespace

ChildOutcome RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      std::chrono::milliseconds bound) {
    ChildOutcome outcome;
    if (argv.empty()) {
        outcome.error = "no program";
        return outcome;
    }
    // This process's environment with the additions over it.
    std::map<std::string, std::string> merged;
    for (char** e = environ; e && *e; ++e) {
        const std::string entry = *e;
        merged[entry.substr(0, entry.find('='))] = entry;
    }
    // Keyed by name, so "PATH=/opt" here replaces an inherited "PATH=/bin". An entry without '='
    // is its own key.
    for (const std::string& entry : environment) merged[entry.substr(0, entry.find('='))] = entry;
    std::vector<std::string> envStrings;
    for (const auto& [name, entry] : merged) envStrings.push_back(entry);
    // The pointers are taken once envStrings is complete; a later push_back could move the strings
    // and leave them dangling.
    std::vector<char*> envp;
    for (std::string& entry : envStrings) envp.push_back(entry.data());
    envp.push_back(nullptr);
    std::vector<std::string> args = argv;
    std::vector<char*> argp;
    for (std::string& arg : args) argp.push_back(arg.data());
    argp.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // Its own process group: a stop reaches what it started too.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    pid_t pid = -1;
    const int spawned = ::posix_spawn(&pid, argp[0], &actions, &attributes, argp.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // posix_spawn returns the error number itself, so errno isn't consulted.
    if (spawned != 0) {
        outcome.error = std::strerror(spawned);
        return outcome;
    }
    outcome.started = true;
    int status = 0;
    if (!WaitUntil(pid, std::chrono::steady_clock::now() + bound, status)) {
        outcome.timedOut = true;
        ::kill(-pid, SIGTERM);
        if (!WaitUntil(pid, std::chrono::steady_clock::now() + kKillGrace, status)) {
            ::kill(-pid, SIGKILL);
            // Collects the killed child, which would otherwise stay a zombie.
            WaitUntil(pid, std::chrono::steady_clock::now() + kKillGrace, status);
        }
    }
    // A child that timed out can have either: signal 15 if SIGTERM ended it, or an exit status if
    // it caught the signal and exited.
    if (WIFEXITED(status)) outcome.exitStatus = WEXITSTATUS(status);
    if (WIFSIGNALED(status)) outcome.signal = WTERMSIG(status);
    return outcome;
}

}  // namespace arvenza
