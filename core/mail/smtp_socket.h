// A thin wrapper of one TCP client socket (IPv4 or IPv6) for the SMTP
// client. All calls block the calling thread, but none without bound:
// connecting and waiting for data take a time-out, and sends give up after
// kSendTimeoutMs.
#pragma once

#include <sys/socket.h>
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace arvenza {

inline constexpr int kSmtpConnectTimeoutMs = 5000;
inline constexpr int kSmtpSendTimeoutMs = 5000;

class SmtpSocket {
public:
    SmtpSocket() = default;
    ~SmtpSocket() { Close(); }
    SmtpSocket(const SmtpSocket&) = delete;
    SmtpSocket& operator=(const SmtpSocket&) = delete;

    // Opens an IPv4 stream socket; Connect reopens it for an IPv6 address.
    bool Create();

    // An address (IPv4 or IPv6) is used as it is; a name is resolved and
    // each of its addresses tried in the order the system prefers, until one
    // answers. `timeoutMs` bounds the whole attempt; with several addresses
    // each gets an equal share of what is left, so a dead first one cannot
    // use it all.
    bool Connect(const std::string& host, uint16_t port, int timeoutMs = kSmtpConnectTimeoutMs);
    // The same over the addresses of several hosts, in their order.
    bool Connect(const std::vector<std::string>& hosts, uint16_t port, int timeoutMs = kSmtpConnectTimeoutMs);

    // Sends all `length` bytes; false on any error.
    bool Send(const char* data, size_t length);
    bool Send(const std::string& text) { return Send(text.data(), text.size()); }

    // One receive of at most `size` bytes: the count, 0 when the peer has
    // closed, -1 on error.
    ssize_t Receive(char* buffer, size_t size);

    // Waits up to `timeoutMs` (0: not at all) for data or the peer's close.
    // False when the wait itself fails.
    bool WaitReadable(int timeoutMs, bool& readable);
    bool IsReadable(bool& readable) { return WaitReadable(0, readable); }

    // Closes the socket: the platform's result, -1 when none was open.
    int Close();

    bool IsOpen() const { return fd_ >= 0; }
    // The platform's handle, for a TLS session run over the connection.
    int Handle() const { return fd_; }
    // A TLS session drives the socket without blocking and polls it itself.
    bool SetBlocking(bool blocking);
    // True when the last Connect failed because the name did not resolve.
    bool NameNotResolved() const { return nameNotResolved_; }
    // The platform's error number of the last failed call.
    int LastErrorNumber() const { return lastErrno_; }

private:
    bool Open(int family);
    bool ConnectTo(const struct sockaddr* address, socklen_t length, int timeoutMs);

    int fd_ = -1;
    int family_ = 0;
    bool nameNotResolved_ = false;
    int lastErrno_ = 0;
};

}  // namespace arvenza
