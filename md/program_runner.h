// Runs a helper program (mdadm, blkid's callers) the safe way: an argument
// vector, no shell, its input empty, its output and errors kept, and a
// deadline after which it is killed. Called from any thread.
#pragma once

#include <chrono>
#include <string>
#include <vector>

namespace arvenza::md {

struct ProgramResult {
    bool started = false;
    bool timedOut = false;
    int exitCode = -1;  // -1 when it did not end by itself
    std::string output;  // standard output
    std::string errors;  // standard error
    bool Ok() const { return started && !timedOut && exitCode == 0; }
};

inline constexpr std::chrono::seconds kProgramDeadline{120};

ProgramResult RunProgram(const std::vector<std::string>& argv,
                         std::chrono::milliseconds deadline = kProgramDeadline);

}  // namespace arvenza::md
