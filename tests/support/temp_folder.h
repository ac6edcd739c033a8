// A unique folder under /tmp for one test, removed with everything in it.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace arvenza::testing {

// Gives a test a private directory and runs the arvenzactl binary inside it, handing back what the
// program printed and how it ended. The child's two output streams go to files in that directory,
// and the parent reads them back only once the child has ended. The folder therefore has to
// outlive the run, and a second run in the same folder overwrites the output of the first.
class TempFolder {
public:
    TempFolder() {
        char pattern[] = "/tmp/arvenza-logtest-XXXXXX";
        // mkdtemp writes the chosen name over the X characters, so the pattern must be a writable
        // array. On failure path_ stays empty.
        const char* made = mkdtemp(pattern);
        if (made) path_ = made;
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    const std::string& path() const { return path_; }
    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

inline std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

inline void WriteWhole(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

struct ProgramRun {
    int exitCode = -1;
    std::string out, err;
};

// Runs arvenzactl from this build with `args` and extra environment
// settings ("NAME=value"), its output kept in files of `folder`; killed if
// it runs past 30 seconds. Its input is empty.
inline ProgramRun RunArvenzactl(const TempFolder& folder, const std::vector<std::string>& args,
                                const std::vector<std::string>& environment = {}) {
    const std::string program = std::string(ARVENZA_BIN_DIR) + "/arvenzactl";
    const std::string outPath = folder.File("cli.out"), errPath = folder.File("cli.err");
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // Never a terminal: a question is answered as without one.
        const int in = ::open("/dev/null", O_RDONLY);
        dup2(in, STDIN_FILENO);
        dup2(out, STDOUT_FILENO);
        dup2(err, STDERR_FILENO);
        // putenv keeps the pointer rather than a copy, so the strings must live until execv.
        for (const auto& setting : environment) putenv(const_cast<char*>(setting.c_str()));
        std::vector<char*> argv{const_cast<char*>(program.c_str())};
        for (const auto& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        // Reached only when execv fails. _exit skips the destructors and stdio flushing that
        // belong to the parent's copy.
        _exit(127);
    }
    ProgramRun run;
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    // A child ended by a signal, the timeout's SIGKILL included, reports -1.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = ReadWhole(outPath);
    run.err = ReadWhole(errPath);
    return run;
}

inline bool ArvenzactlBuilt() { return access((std::string(ARVENZA_BIN_DIR) + "/arvenzactl").c_str(), X_OK) == 0; }

}  // namespace arvenza::testing
