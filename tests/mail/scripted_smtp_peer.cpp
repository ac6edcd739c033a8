/*
 * Plays the server side of one SMTP conversation on a background thread and records what the
 * client sends. The constructor opens a listening socket on a free loopback port and starts the
 * thread, which accepts one connection, works through the script and then collects any last bytes.
 * The thread and the test share the received text and the connected flag under one mutex. Both
 * result calls first wait for the thread to end, so the client has to make its connection before
 * they are used.
 */
#include "scripted_smtp_peer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

namespace arvenza::testing {

namespace {

constexpr int kReadWithinMs = 5000;    // a client step never takes this long
constexpr int kDrainWithinMs = 3000;   // time for the client to say its last words

// A hang-up also counts as readable, and the recv that follows then reports it. A timeout and a
// poll error both give false.
bool WaitReadable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) > 0;
}

}  // namespace

ScriptedSmtpPeer::ScriptedSmtpPeer(std::vector<PeerStep> script, int acceptWithinMs) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port was left at 0, so the system picks a free one and getsockname reads it back. If a
    // step fails, port_ stays 0 and Run returns at once.
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(listener_, 4) == 0 &&
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        port_ = ntohs(address.sin_port);
    // Started last, so the thread can read the listener and the port without the lock. The socket
    // already listens, so a client may connect before accept is reached.
    thread_ = std::thread([this, script = std::move(script), acceptWithinMs] { Run(script, acceptWithinMs); });
}

ScriptedSmtpPeer::~ScriptedSmtpPeer() {
    // The thread still uses the listener, so it must end before the socket is closed.
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) ::close(listener_);
}

std::string ScriptedSmtpPeer::Received() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return received_;
}

bool ScriptedSmtpPeer::Connected() {
    if (thread_.joinable()) thread_.join();
    std::lock_guard lock(mutex_);
    return connected_;
}

bool ScriptedSmtpPeer::ReadUntil(int fd, const std::string& terminator) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kReadWithinMs);
    size_t searchFrom;
    {
        std::lock_guard lock(mutex_);
        // Only bytes that arrive after the call can match, so a line end that met an earlier step
        // is not counted twice. Searching from here on also finds a terminator split over two
        // reads.
        searchFrom = received_.size();
    }
    for (;;) {
        {
            std::lock_guard lock(mutex_);
            if (received_.find(terminator, searchFrom) != std::string::npos) return true;
        }
        // The time left is worked out anew on each pass, so a slow trickle of bytes cannot stretch
        // the limit: after 2000 ms, poll waits at most 3000 more.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !WaitReadable(fd, static_cast<int>(left.count()))) return false;
        char chunk[4096];
        const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        std::lock_guard lock(mutex_);
        received_.append(chunk, static_cast<size_t>(n));
    }
}

void ScriptedSmtpPeer::Run(std::vector<PeerStep> script, int acceptWithinMs) {
    if (port_ == 0 || !WaitReadable(listener_, acceptWithinMs)) return;
    const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) return;
    {
        std::lock_guard lock(mutex_);
        connected_ = true;
    }
    bool open = true;
    for (const PeerStep& step : script) {
        // A close step, a failed send or an expectation not met ends the script and also skips the
        // final read below.
        if (!open) break;
        switch (step.kind) {
            case PeerStep::Send:
                // A client that has gone ends the script.
                open = ::send(fd, step.text.data(), step.text.size(), MSG_NOSIGNAL) ==
                       static_cast<ssize_t>(step.text.size());
                break;
            case PeerStep::ExpectLine:
                open = ReadUntil(fd, "\r\n");
                break;
            case PeerStep::ExpectData:
                open = ReadUntil(fd, "\r\n.\r\n");
                break;
            case PeerStep::Pause:
                std::this_thread::sleep_for(std::chrono::milliseconds(step.ms));
                break;
            case PeerStep::Close:
                open = false;
                break;
        }
    }
    if (open) {
        // Keep what the client still sends until it closes.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kDrainWithinMs);
        // The deadline is checked between reads and each wait may last the full time again, so
        // bytes at 2900 ms can extend the total to just under 6000 ms.
        while (std::chrono::steady_clock::now() < deadline && WaitReadable(fd, kDrainWithinMs)) {
            char chunk[4096];
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n <= 0) break;
            std::lock_guard lock(mutex_);
            received_.append(chunk, static_cast<size_t>(n));
        }
    }
    ::close(fd);
}

}  // namespace arvenza::testing
