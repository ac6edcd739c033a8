// A process's presence, shown to processes that must not be able to fake or
// block it: a local stream socket bound at a path in a trusted folder and
// listening. Anyone allowed to connect can tell that its holder runs; the
// kernel closes the socket when the holder ends however it ends, and the
// path then refuses connections. Nobody but the folder's owner can bind
// there, so nobody else can pretend to be the holder. A lock file cannot
// serve for this: whoever can open it can take its lock.
//
// The socket is never served: queued connections are taken back by Drain.
//
// Threads: a PresenceSocket belongs to one thread; IsPresent is free.
#pragma once

#include <cstdint>
#include <string>

namespace arvenza::platform {

// How many connections may wait before Drain takes them back; a checker
// that finds the queue full still learns that the holder runs.
inline constexpr int kPresenceBacklog = 16;

class PresenceSocket {
public:
    PresenceSocket() = default;
    ~PresenceSocket();
    PresenceSocket(const PresenceSocket&) = delete;
    PresenceSocket& operator=(const PresenceSocket&) = delete;

    // Binds at `path` (an earlier holder's socket there is removed first:
    // call it only while holding what decides who may) and makes it `mode`
    // so others can connect.
    bool Bind(const std::string& path, unsigned mode, std::string& error);
    bool IsBound() const { return fd_ >= 0; }
    // Takes back the connections of checkers.
    void Drain();
    // Removes the path and closes the socket.
    void Close();

    // Whether a socket owned by `owner` at `path` has a live holder.
    static bool IsPresent(const std::string& path, uint32_t owner);

private:
    int fd_ = -1;
    std::string path_;
};

}  // namespace arvenza::platform
