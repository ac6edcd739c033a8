// Runs a piece of a test as another user, in a forked child that drops to
// that uid and gid: what an unprivileged user on the same machine could do.
// Needs root; tests skip without it. The child may keep what it did (a
// lock held, a file open) until the parent calls End.
#pragma once

#include <grp.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>

namespace arvenza::testing {

// Two made-up unprivileged users (no account needed to run as a uid).
inline constexpr uid_t kOtherUser = 4242;
inline constexpr uid_t kAttackerUser = 4343;

inline bool CanRunAsOtherUsers() { return ::geteuid() == 0; }

class OtherUserProcess {
public:
    // Forks; the child becomes `uid` (gid the same; as the test's own uid
    // it stays as it is), runs `body` and reports
    // its result (0..255), then waits until End. -1 from Result: the child
    // could not be made.
    OtherUserProcess(uid_t uid, const std::function<int()>& body) {
        int report[2];
        int hold[2];
        if (::pipe(report) != 0) return;
        if (::pipe(hold) != 0) {
            ::close(report[0]);
            ::close(report[1]);
            return;
        }
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(report[0]);
            ::close(hold[1]);
            unsigned char result = 255;
            // As oneself (a helper process of the test's own user) nothing is dropped.
            if (uid == ::geteuid() || (::setgroups(0, nullptr) == 0 && ::setgid(uid) == 0 && ::setuid(uid) == 0))
                result = static_cast<unsigned char>(body());
            (void)!::write(report[1], &result, 1);
            char ignored;
            (void)!::read(hold[0], &ignored, 1);  // EOF when the parent ends it
            ::_exit(0);
        }
        ::close(report[1]);
        ::close(hold[0]);
        reportFd_ = report[0];
        holdFd_ = hold[1];
        if (pid_ < 0) End();
    }
    ~OtherUserProcess() { End(); }
    OtherUserProcess(const OtherUserProcess&) = delete;
    OtherUserProcess& operator=(const OtherUserProcess&) = delete;

    int Result() {
        if (result_ == kUnread && reportFd_ >= 0) {
            unsigned char value = 0;
            result_ = ::read(reportFd_, &value, 1) == 1 ? value : -1;
        }
        return result_ == kUnread ? -1 : result_;
    }

    void End() {
        Result();
        if (holdFd_ >= 0) ::close(holdFd_);
        if (reportFd_ >= 0) ::close(reportFd_);
        holdFd_ = reportFd_ = -1;
        if (pid_ > 0) {
            int status = 0;
            ::waitpid(pid_, &status, 0);
        }
        pid_ = -1;
    }

private:
    static constexpr int kUnread = -2;
    pid_t pid_ = -1;
    int reportFd_ = -1;
    int holdFd_ = -1;
    int result_ = kUnread;
};

// Runs `body` as `uid` and returns its result.
inline int RunAsUser(uid_t uid, const std::function<int()>& body) {
    OtherUserProcess child(uid, body);
    return child.Result();
}

}  // namespace arvenza::testing
