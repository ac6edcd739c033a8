/*
 * Starts a program with posix_spawn, collects its two output streams through pipes, and reaps it
 * before returning. Both pipes are drained in one poll loop, because a child that fills a pipe
 * nobody reads would block. Failure to start is reported by `started` staying false, with no text
 * about the cause.
 */
#include "program_runner.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

extern char** environ;

namespace arvenza::md {

namespace {

constexpr size_t kReadChunk = 4096;
// Bounds each wait, so the deadline is checked about every 100 ms even when the program prints
// nothing.
constexpr int kPollSliceMs = 100;

struct Pipe {
    int read = -1, write = -1;
    bool Open() {
        int fds[2];
        // Close-on-exec keeps the pipe ends out of programs started by other threads; the dup2
        // copies made for this child do not inherit the flag.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        read = fds[0];
        write = fds[1];
        return true;
    }
    void Close() {
        if (read >= 0) ::close(read);
        if (write >= 0) ::close(write);
        read = write = -1;
    }
};

}  // namespace

ProgramResult RunProgram(const std::vector<std::string>& argv, std::chrono::milliseconds deadline) {
    ProgramResult result;
    if (argv.empty()) return result;
    Pipe out, err;
    if (!out.Open() || !err.Open()) {
        out.Close();
        err.Close();
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, out.write, STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err.write, STDERR_FILENO);
    std::vector<char*> args;
    for (const auto& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    // The program is given by path: posix_spawn does not search PATH.
    const int spawned = posix_spawn(&pid, argv[0].c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out.write);
    ::close(err.write);
    // The parent's copies had to be closed, or the reads would never reach end of file. Setting -1
    // keeps Close from closing them a second time.
    out.write = err.write = -1;
    if (spawned != 0) {
        out.Close();
        err.Close();
        return result;
    }
    result.started = true;
    const auto end = std::chrono::steady_clock::now() + deadline;
    pollfd fds[2] = {{out.read, POLLIN, 0}, {err.read, POLLIN, 0}};
    std::string* sinks[2] = {&result.output, &result.errors};
    int open = 2;
    while (open > 0) {
        if (std::chrono::steady_clock::now() >= end) {
            result.timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, kPollSliceMs) < 0 && errno != EINTR) break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char buffer[kReadChunk];
            const ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
            if (got > 0) {
                sinks[i]->append(buffer, static_cast<size_t>(got));
            } else if (got == 0 || errno != EINTR) {
                // poll ignores a negative descriptor, so the finished stream is skipped while the
                // other is still read.
                fds[i].fd = -1;
                --open;
            }
        }
    }
    out.Close();
    err.Close();
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // A program ended by a signal keeps the exit code -1.
    if (!result.timedOut && WIFEXITED(status)) result.exitCode = WEXITSTATUS(status);
    return result;
}

}  // namespace arvenza::md
