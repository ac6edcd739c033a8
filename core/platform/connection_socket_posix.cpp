/*
 * Deadline-bound reading and writing on one connected socket, which the object owns and closes.
 * Receive and Send wait in poll for the time left until the deadline, make one non-blocking call,
 * and go back to waiting when that call would block after all. The deadline is given at
 * construction and no method here moves it, so it bounds the whole exchange and not each call.
 */
#include "platform/connection_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace arvenza {

namespace {

void AddressText(const sockaddr_storage& address, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto& v4 = reinterpret_cast<const sockaddr_in&>(address);
        if (::inet_ntop(AF_INET, &v4.sin_addr, text, sizeof text)) ip = text;
        port = ntohs(v4.sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto& v6 = reinterpret_cast<const sockaddr_in6&>(address);
        if (::inet_ntop(AF_INET6, &v6.sin6_addr, text, sizeof text)) ip = text;
        port = ntohs(v6.sin6_port);
    }
}

}  // namespace

ConnectionSocket::ConnectionSocket(int fd, Clock::time_point deadline) : fd_(fd), deadline_(deadline) {
    if (fd_ >= 0) ::fcntl(fd_, F_SETFD, FD_CLOEXEC);
}

ConnectionSocket::~ConnectionSocket() {
    if (fd_ >= 0) ::close(fd_);
}

bool ConnectionSocket::Wait(short events) const {
    for (;;) {
        // Recomputed on each pass, so signals cannot stretch the wait. The cast cuts to whole
        // milliseconds: with 0.6 ms left the count is 0 and the wait ends as timed out.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline_ - Clock::now());
        if (left.count() <= 0) return false;
        pollfd p{};
        p.fd = fd_;
        p.events = events;
        const int r = ::poll(&p, 1, static_cast<int>(left.count()));
        if (r < 0 && errno == EINTR) continue;
        // Also true when poll reports only a hang-up or an error, which it does unasked; the recv
        // or send that follows then finds out which.
        return r > 0;
    }
}

bool ConnectionSocket::WaitReadable() const { return Wait(POLLIN); }
bool ConnectionSocket::WaitWritable() const { return Wait(POLLOUT); }

// Returns 0 when the peer has ended its side, and -1 for both an error and a passed deadline.
ssize_t ConnectionSocket::Receive(char* buffer, size_t size) {
    for (;;) {
        if (!WaitReadable()) return -1;
        const ssize_t n = ::recv(fd_, buffer, size, MSG_DONTWAIT);
        if (n >= 0) return n;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
}

// May take fewer than `size` bytes: the caller goes on from the returned count.
ssize_t ConnectionSocket::Send(const char* data, size_t size) {
    for (;;) {
        if (!WaitWritable()) return -1;
        // Without MSG_NOSIGNAL, writing to a peer that has gone would raise SIGPIPE, which ends
        // the process by default.
        const ssize_t n = ::send(fd_, data, size, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (n >= 0) return n;
        if (errno != EINTR && errno != EAGAIN && errno != EWOULDBLOCK) return -1;
    }
}

// Shuts down without closing: the descriptor's number stays taken until the destructor, so it
// cannot come to mean another file meanwhile.
void ConnectionSocket::Abort() { ::shutdown(fd_, SHUT_RDWR); }

void ConnectionSocket::PeerAddress(std::string& ip, int& port) const {
    // Reset first, so a failed call or another address family leaves an empty text and port 0.
    ip.clear();
    port = 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressText(address, ip, port);
}

void ConnectionSocket::LocalAddress(std::string& ip, int& port) const {
    ip.clear();
    port = 0;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) == 0) AddressText(address, ip, port);
}

// Takes over `fd` and closes it. The reply gets one non-blocking try, so a slow peer cannot hold
// up the caller.
void RefuseConnection(int fd, const std::string& reply) {
    if (fd < 0) return;
    [[maybe_unused]] const ssize_t sent = ::send(fd, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    ::shutdown(fd, SHUT_RDWR);
    ::close(fd);
}

}  // namespace arvenza
