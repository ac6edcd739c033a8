// A tarpit SMTP server for tests: it accepts every connection on 127.0.0.1
// (a free port) and drips a greeting that never ends, one byte per
// interval, so a client waits as long as its own limits let it. Release
// closes every connection and stops; the destructor releases. Bounded: a
// thread that wakes at least every interval.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

namespace arvenza::testing {

class SmtpTarpit {
public:
    explicit SmtpTarpit(std::chrono::milliseconds interval = std::chrono::milliseconds(500));
    ~SmtpTarpit();
    SmtpTarpit(const SmtpTarpit&) = delete;
    SmtpTarpit& operator=(const SmtpTarpit&) = delete;

    uint16_t port() const { return port_; }
    std::string server() const { return "127.0.0.1:" + std::to_string(port_); }
    // Connections accepted so far, and of those the ones still held.
    int accepted() const { return accepted_; }
    int held() const { return held_; }
    // Closes every connection and stops accepting.
    void Release();

private:
    void Run();

    std::chrono::milliseconds interval_;
    int listener_ = -1;
    uint16_t port_ = 0;
    std::atomic<bool> released_{false};
    std::atomic<int> accepted_{0};
    std::atomic<int> held_{0};
    std::thread thread_;
};

}  // namespace arvenza::testing
