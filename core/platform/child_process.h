// Runs a program as a child: an argument vector and an environment, no
// shell, its output left to the caller's (the journal), and a bounded wait.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace arvenza {

struct ChildOutcome {
    bool started = false;   // false: `error` says why it did not run
    bool timedOut = false;  // still running at the bound: it was killed
    int exitStatus = -1;    // when it exited
    int signal = 0;         // when a signal ended it
    std::string error;
};

// Runs `argv` (argv[0] the program's path) with this process's environment
// plus `environment` ("NAME=value", later ones win) and waits up to
// `bound`; a child still running then gets SIGTERM, and SIGKILL a second
// later. Its standard input is /dev/null.
ChildOutcome RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
                      std::chrono::milliseconds bound);

}  // namespace arvenza
