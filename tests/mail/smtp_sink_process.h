// The real SMTP server of the mail tests: Debian's aiosmtpd run by the
// system Python (tests/mail/smtp_sink.py) on a free loopback port, saving
// what it receives into a folder. Killed by its own pid and reaped at the
// end; every wait is bounded.
#pragma once

#include <sys/types.h>

#include <string>
#include <vector>

namespace arvenza::testing {

inline constexpr const char* kSystemPython = "/usr/bin/python3";

// False when the system Python has no aiosmtpd (the tests then skip).
bool SinkAvailable();

class SmtpSinkProcess {
public:
    // `extraArguments` go to smtp_sink.py after --out.
    explicit SmtpSinkProcess(const std::string& outDir, const std::vector<std::string>& extraArguments = {});
    ~SmtpSinkProcess();
    SmtpSinkProcess(const SmtpSinkProcess&) = delete;
    SmtpSinkProcess& operator=(const SmtpSinkProcess&) = delete;

    int port() const { return port_; }

    // Waits (bounded) for the first message; its DATA content, or empty
    // when none came.
    std::string WaitForMessage(int withinMs) const;

private:
    std::string outDir_;
    pid_t pid_ = -1;
    int port_ = 0;
};

}  // namespace arvenza::testing
