#include "mail/smtp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

namespace arvenza {

namespace {

constexpr int kMillisecondsPerSecond = 1000;
constexpr int kMicrosecondsPerMillisecond = 1000;

// A name resolves to at most this many addresses worth trying.
constexpr size_t kMaxAddresses = 8;

struct PeerAddress {
    sockaddr_storage address{};
    socklen_t length = 0;
    int family = 0;
};

// Appends every stream address of `host` (IPv6 and IPv4, the system's
// order); addresses written out are taken as they are, without a lookup.
// A name that does not resolve adds nothing.
void AppendAddresses(const std::string& host, uint16_t port, std::vector<PeerAddress>& peers) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV;
    addrinfo* result = nullptr;
    const std::string service = std::to_string(port);
    if (host.empty() || getaddrinfo(host.c_str(), service.c_str(), &hints, &result) != 0 || !result) return;
    const size_t before = peers.size();
    for (const addrinfo* a = result; a && peers.size() < before + kMaxAddresses; a = a->ai_next) {
        if ((a->ai_family != AF_INET && a->ai_family != AF_INET6) || a->ai_addrlen > sizeof(sockaddr_storage))
            continue;
        PeerAddress peer;
        std::memcpy(&peer.address, a->ai_addr, a->ai_addrlen);
        peer.length = a->ai_addrlen;
        peer.family = a->ai_family;
        peers.push_back(peer);
    }
    freeaddrinfo(result);
}

bool SetFdBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

}  // namespace

bool SmtpSocket::Create() { return Open(AF_INET); }

bool SmtpSocket::Open(int family) {
    Close();
    fd_ = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        lastErrno_ = errno;
        return false;
    }
    family_ = family;
    timeval sendTimeout{};
    sendTimeout.tv_sec = kSmtpSendTimeoutMs / kMillisecondsPerSecond;
    sendTimeout.tv_usec = (kSmtpSendTimeoutMs % kMillisecondsPerSecond) * kMicrosecondsPerMillisecond;
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    // Each command waits for its reply: nothing is gained by holding a
    // small write back for more to come, and a TLS record written in
    // pieces would wait on the server's delayed acknowledgement.
    const int noDelay = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &noDelay, sizeof noDelay);
    return true;
}

bool SmtpSocket::Connect(const std::string& host, uint16_t port, int timeoutMs) {
    return Connect(std::vector<std::string>{host}, port, timeoutMs);
}

bool SmtpSocket::Connect(const std::vector<std::string>& hosts, uint16_t port, int timeoutMs) {
    if (fd_ < 0) return false;
    std::vector<PeerAddress> peers;
    for (const std::string& host : hosts) AppendAddresses(host, port, peers);
    nameNotResolved_ = peers.empty();
    if (peers.empty()) {
        lastErrno_ = EINVAL;
        return false;
    }
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(std::max(timeoutMs, 0));
    for (size_t i = 0; i < peers.size(); ++i) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (left <= 0 && i > 0) break;  // lastErrno_ tells the last attempt's failure
        const int share = static_cast<int>(std::max<long long>(left, 0) / static_cast<long long>(peers.size() - i));
        if (peers[i].family != family_ && !Open(peers[i].family)) continue;
        if (ConnectTo(reinterpret_cast<const sockaddr*>(&peers[i].address), peers[i].length, share)) return true;
        // The next address needs a fresh socket: a failed connect leaves
        // this one unusable.
        const int error = lastErrno_;
        Open(family_);
        lastErrno_ = error;
    }
    return false;
}

bool SmtpSocket::ConnectTo(const sockaddr* address, socklen_t length, int timeoutMs) {
    // Connect without blocking and wait a bounded time, so an unreachable
    // server cannot hold the caller for the system's own connect time-out.
    if (!SetFdBlocking(fd_, false)) {
        lastErrno_ = errno;
        return false;
    }
    int rc = ::connect(fd_, address, length);
    if (rc != 0 && errno != EINPROGRESS) {
        lastErrno_ = errno;
        return false;
    }
    if (rc != 0) {
        pollfd p{fd_, POLLOUT, 0};
        do {
            rc = ::poll(&p, 1, timeoutMs);
        } while (rc < 0 && errno == EINTR);
        if (rc <= 0) {
            lastErrno_ = rc == 0 ? ETIMEDOUT : errno;
            return false;
        }
        int error = 0;
        socklen_t length = sizeof error;
        if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &error, &length) != 0 || error != 0) {
            lastErrno_ = error ? error : errno;
            return false;
        }
    }
    if (!SetFdBlocking(fd_, true)) {
        lastErrno_ = errno;
        return false;
    }
    return true;
}

bool SmtpSocket::Send(const char* data, size_t length) {
    if (fd_ < 0) return false;
    size_t sent = 0;
    while (sent < length) {
        const ssize_t n = ::send(fd_, data + sent, length - sent, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            lastErrno_ = errno;
            return false;
        }
        sent += static_cast<size_t>(n);
    }
    return true;
}

ssize_t SmtpSocket::Receive(char* buffer, size_t size) {
    if (fd_ < 0) return -1;
    ssize_t n;
    do {
        n = ::recv(fd_, buffer, size, 0);
    } while (n < 0 && errno == EINTR);
    if (n < 0) lastErrno_ = errno;
    return n;
}

bool SmtpSocket::WaitReadable(int timeoutMs, bool& readable) {
    readable = false;
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int rc;
    do {
        rc = ::poll(&p, 1, timeoutMs);
    } while (rc < 0 && errno == EINTR);
    if (rc < 0) {
        lastErrno_ = errno;
        return false;
    }
    readable = rc > 0 && (p.revents & (POLLIN | POLLHUP | POLLERR)) != 0;
    return true;
}

bool SmtpSocket::SetBlocking(bool blocking) {
    if (fd_ < 0 || !SetFdBlocking(fd_, blocking)) {
        lastErrno_ = errno;
        return false;
    }
    return true;
}

int SmtpSocket::Close() {
    if (fd_ < 0) return -1;
    const int rc = ::close(fd_);
    fd_ = -1;
    family_ = 0;
    return rc;
}

}  // namespace arvenza
