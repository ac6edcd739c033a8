/*
 * Runs the test mail server as a child process and learns its port from the first line the child
 * prints to a pipe. The constructor forks, waits for that line and leaves the port at 0 when none
 * comes; the destructor ends the child by the pid kept from the fork. In between, WaitForMessage
 * watches the output folder for the saved mail, so messages come back through the file system and
 * not through the pipe. Each wait is a short poll or sleep repeated against a steady clock
 * deadline.
 */
#include "smtp_sink_process.h"

#include "temp_folder.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace arvenza::testing {

namespace {
constexpr int kStartWithinMs = 15000;
constexpr int kStopWithinMs = 5000;
constexpr int kPollMs = 20;
}  // namespace

bool SinkAvailable() {
    const std::string probe = std::string(kSystemPython) + " -c 'import aiosmtpd' >/dev/null 2>&1";
    // The interpreter is checked first, so no shell is started where it is missing; a zero status
    // then means that the import worked.
    return access(kSystemPython, X_OK) == 0 && std::system(probe.c_str()) == 0;
}

SmtpSinkProcess::SmtpSinkProcess(const std::string& outDir, const std::vector<std::string>& extraArguments)
    : outDir_(outDir) {
    int pipeFds[2];
    // Leaves pid_ at -1 and port_ at 0, and the destructor then has nothing to stop.
    if (pipe(pipeFds) != 0) return;
    const std::string script = std::string(ARVENZA_SOURCE_DIR) + "/tests/mail/smtp_sink.py";
    std::vector<std::string> arguments = {kSystemPython, script, "--out", outDir, "--lifetime", "20"};
    arguments.insert(arguments.end(), extraArguments.begin(), extraArguments.end());
    std::vector<char*> argv;
    // These pointers go into the strings of arguments, which must not change or go away before
    // execv.
    for (auto& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const std::string logPath = outDir + "/sink.log";
    pid_ = fork();
    if (pid_ == 0) {
        dup2(pipeFds[1], STDOUT_FILENO);
        // The server's own complaints (a refused handshake) go beside its mail.
        const int log = open(logPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (log >= 0) dup2(log, STDERR_FILENO);
        close(pipeFds[0]);
        close(pipeFds[1]);
        execv(kSystemPython, argv.data());
        // Reached when execv fails. _exit skips the exit handlers and stream buffers copied from
        // the test process.
        _exit(127);
    }
    // With the parent's copy of the write end open, a child that died early would give no end of
    // file, and the loop below would run to its deadline.
    close(pipeFds[1]);
    std::string line;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWithinMs);
    while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
        pollfd p{pipeFds[0], POLLIN, 0};
        // A silent child costs 100 ms a turn, after which the deadline is looked at again.
        if (poll(&p, 1, 100) <= 0) continue;
        char c;
        if (read(pipeFds[0], &c, 1) != 1) break;
        line += c;
    }
    close(pipeFds[0]);
    // An empty or non-numeric line gives 0, which is how a failed start shows.
    port_ = std::atoi(line.c_str());
}

SmtpSinkProcess::~SmtpSinkProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStopWithinMs);
    while (waitpid(pid_, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid_, SIGKILL);
            // Blocks until the killed child is reaped, so that no zombie is left.
            waitpid(pid_, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    }
}

std::string SmtpSinkProcess::WaitForMessage(int withinMs) const {
    const std::string path = outDir_ + "/message.eml";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(withinMs);
    while (!std::filesystem::exists(path) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(kPollMs));
    return ReadWhole(path);
}

}  // namespace arvenza::testing
