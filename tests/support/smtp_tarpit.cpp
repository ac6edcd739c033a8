/*
 * Keeps SMTP clients waiting on a loopback port with an endless trickle of bytes. One thread
 * accepts connections, sends the bytes and owns the client sockets; other threads see only atomic
 * counters and set the flag that ends its loop.
 */
#include "smtp_tarpit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

namespace arvenza::testing {

namespace {

constexpr const char kDrip[] = "220-slow";

}  // namespace

SmtpTarpit::SmtpTarpit(std::chrono::milliseconds interval) : interval_(interval) {
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener_, 16) != 0 || ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return;
    // Stays 0 if setup failed, and then no thread runs.
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Run(); });
}

SmtpTarpit::~SmtpTarpit() {
    Release();
    if (listener_ >= 0) ::close(listener_);
}

void SmtpTarpit::Release() {
    released_ = true;
    // The joinable test lets the destructor call this again after an explicit Release.
    if (thread_.joinable()) thread_.join();
}

void SmtpTarpit::Run() {
    std::vector<std::pair<int, size_t>> clients;  // descriptor, bytes dripped
    while (!released_) {
        pollfd p{listener_, POLLIN, 0};
        // A new connection ends the wait early, so clients already held then get their next byte
        // sooner.
        if (::poll(&p, 1, static_cast<int>(interval_.count())) > 0) {
            const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd >= 0) {
                clients.emplace_back(fd, 0);
                ++accepted_;
            }
        }
        for (auto it = clients.begin(); it != clients.end();) {
            // Leaves out the terminating null: after 8 characters the text restarts, with no line
            // end.
            const char byte = kDrip[it->second++ % (sizeof kDrip - 1)];
            if (::send(it->first, &byte, 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0) {
                ::close(it->first);
                it = clients.erase(it);
            } else {
                ++it;
            }
        }
        held_ = static_cast<int>(clients.size());
    }
    for (auto& [fd, dripped] : clients) ::close(fd);
    held_ = 0;
}

}  // namespace arvenza::testing
