#include "mail/smtp_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace arvenza {

namespace {

constexpr int kMillisecondsPerSecond = 1000;
constexpr int kMicrosecondsPerMillisecond = 1000;

bool ResolveIPv4(const std::string& host, in_addr& address, bool& notResolved) {
    notResolved = false;
    if (inet_pton(AF_INET, host.c_str(), &address) == 1) return true;  // dotted digits: no lookup
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* result = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &result) != 0 || !result) {
        notResolved = true;
        return false;
    }
    address = reinterpret_cast<const sockaddr_in*>(result->ai_addr)->sin_addr;
    freeaddrinfo(result);
    return true;
}

bool SetFdBlocking(int fd, bool blocking) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0) return false;
    return fcntl(fd, F_SETFL, blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK)) == 0;
}

}  // namespace

bool SmtpSocket::Create() {
    Close();
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) {
        lastErrno_ = errno;
        return false;
    }
    timeval sendTimeout{};
    sendTimeout.tv_sec = kSmtpSendTimeoutMs / kMillisecondsPerSecond;
    sendTimeout.tv_usec = (kSmtpSendTimeoutMs % kMillisecondsPerSecond) * kMicrosecondsPerMillisecond;
    setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &sendTimeout, sizeof sendTimeout);
    return true;
}

bool SmtpSocket::Connect(const std::string& host, uint16_t port, int timeoutMs) {
    if (fd_ < 0) return false;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(port);
    if (!ResolveIPv4(host, peer.sin_addr, nameNotResolved_)) {
        lastErrno_ = EINVAL;
        return false;
    }
    // Connect without blocking and wait a bounded time, so an unreachable
    // server cannot hold the caller for the system's own connect time-out.
    if (!SetFdBlocking(fd_, false)) {
        lastErrno_ = errno;
        return false;
    }
    int rc = ::connect(fd_, reinterpret_cast<const sockaddr*>(&peer), sizeof peer);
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
    return rc;
}

}  // namespace arvenza
