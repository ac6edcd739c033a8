/*
 * Shows that a process runs by means of a listening local socket over which no data passes. The
 * holder calls Bind, then Drain to empty the queue of waiting connections, and Close at the end. A
 * checker needs no object: IsPresent looks at the path's type and owner and then judges by how a
 * connection attempt ends.
 */
#include "platform/presence_socket.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace arvenza::platform {

namespace {

// Connections Drain takes back in one call; more wait for the next.
constexpr int kDrainAtMost = 64;

// Refuses an empty path and one that leaves no room for the terminating zero, which clearing the
// address supplies: where sun_path has 108 bytes, 107 characters fit.
bool AddressOf(const std::string& path, sockaddr_un& address) {
    address = {};
    address.sun_family = AF_UNIX;
    if (path.empty() || path.size() >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path, path.data(), path.size());
    return true;
}

}  // namespace

PresenceSocket::~PresenceSocket() { Close(); }

bool PresenceSocket::Bind(const std::string& path, unsigned mode, std::string& error) {
    Close();
    sockaddr_un address{};
    if (!AddressOf(path, address)) {
        error = "the path " + path + " is too long for a local socket";
        return false;
    }
    // Non-blocking, so that accept4 in Drain returns at once when the queue is empty.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) {
        error = std::string("cannot make a local socket: ") + std::strerror(errno);
        return false;
    }
    ::unlink(path.c_str());
    // Bound by this call, so ours to set the mode of (the umask narrowed it).
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        ::chmod(path.c_str(), static_cast<mode_t>(mode)) != 0 || ::listen(fd, kPresenceBacklog) != 0) {
        error = "cannot listen on " + path + ": " + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Set only after every step has succeeded: a failed Bind leaves the object unbound, and Close
    // then removes nothing.
    fd_ = fd;
    path_ = path;
    return true;
}

void PresenceSocket::Drain() {
    if (fd_ < 0) return;
    for (int i = 0; i < kDrainAtMost; ++i) {
        const int client = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (client < 0) {
            // An interrupted call uses up one of the tries, so the loop stays bounded under a
            // stream of signals.
            if (errno == EINTR) continue;
            break;
        }
        ::close(client);
    }
}

void PresenceSocket::Close() {
    // Keeps a repeated Close from unlinking a socket that a later holder has bound at the same
    // path.
    if (fd_ < 0) return;
    ::unlink(path_.c_str());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

bool PresenceSocket::IsPresent(const std::string& path, uint32_t owner) {
    struct stat st {};
    // lstat does not follow a link at the path, and another user's socket is turned down before
    // any connection is tried.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISSOCK(st.st_mode) || st.st_uid != owner) return false;
    sockaddr_un address{};
    if (!AddressOf(path, address)) return false;
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
    } while (result != 0 && errno == EINTR);
    // A full queue (EAGAIN) still has a listener behind it; a path nobody
    // listens on any more refuses.
    const bool present = result == 0 || errno == EAGAIN || errno == EINPROGRESS;
    ::close(fd);
    return present;
}

}  // namespace arvenza::platform
