// One accepted TCP connection, read and written against a deadline: every
// wait is a poll bounded by the time left, so no peer can hold a call
// longer than the deadline however slowly it sends or reads.
//
// Owns the descriptor and closes it when destroyed. One thread at a time;
// Abort may come from any thread and makes every later wait end at once.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <string>

namespace arvenza {

class ConnectionSocket {
public:
    using Clock = std::chrono::steady_clock;

    // Takes `fd` over; it is kept from programs this process starts.
    ConnectionSocket(int fd, Clock::time_point deadline);
    ~ConnectionSocket();
    ConnectionSocket(const ConnectionSocket&) = delete;
    ConnectionSocket& operator=(const ConnectionSocket&) = delete;

    int fd() const { return fd_; }
    bool Expired() const { return Clock::now() >= deadline_; }

    // True when data (or the peer's close) can be read, or the socket
    // written, before the deadline.
    bool WaitReadable() const;
    bool WaitWritable() const;
    // At most `size` bytes; -1 on an error or when the deadline passed,
    // 0 when the peer closed.
    ssize_t Receive(char* buffer, size_t size);
    // Some of `size` bytes; -1 on an error or when the deadline passed.
    ssize_t Send(const char* data, size_t size);

    // Ends the connection from another thread: both directions are shut,
    // so a wait in progress returns.
    void Abort();

    // The peer's or our own address as text and port; empty and 0 when
    // unknown.
    void PeerAddress(std::string& ip, int& port) const;
    void LocalAddress(std::string& ip, int& port) const;

private:
    bool Wait(short events) const;

    int fd_;
    Clock::time_point deadline_;
};

// Closes a connection that is refused, without waiting for the peer: a
// short reply if the socket takes it at once, then the close.
void RefuseConnection(int fd, const std::string& reply);

}  // namespace arvenza
