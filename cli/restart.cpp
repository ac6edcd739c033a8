/*
 * Reboots the machine by running `systemctl reboot` as a child process and waiting for it: true
 * means the child exited with 0. With kRestartOffVariable set, even to nothing, no process is
 * started.
 */
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "cli_context.h"

extern char** environ;

namespace arvenza::cli {

bool RestartComputer() {
    if (std::getenv(kRestartOffVariable)) {
        std::fprintf(stderr, "arvenzactl: not restarting: %s is set\n", kRestartOffVariable);
        return false;
    }
    char program[] = "systemctl";
    char verb[] = "reboot";
    char* argv[] = {program, verb, nullptr};
    pid_t pid = 0;
    int status = 0;
    return posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) == 0 && waitpid(pid, &status, 0) == pid &&
           WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace arvenza::cli
