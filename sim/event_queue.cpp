/*
 * Passes events through a text file in a folder, one line of six numbers per event. AppendEvent
 * adds lines, and EventReader keeps a byte offset and returns the lines added since its last read.
 * EventFileWatch holds an inotify descriptor for changes to that file; draining it only clears the
 * notifications, and the events still have to be read with ReadNew.
 */
#include "event_queue.h"

#include <fcntl.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "state_store.h"

namespace arvenza::sim {

bool AppendEvent(const std::string& folder, const QueuedEvent& event, std::string& error) {
    const std::string path = folder + "/" + kEventFileName;
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "cannot open '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Six 32-bit numbers with their separators take at most 71 characters, so the line is not cut
    // short.
    char line[128];
    const int n = std::snprintf(line, sizeof line, "%d %u %d %d %d %d\n", event.eventCode, event.disk,
                                event.location.controller, event.location.channel, event.location.device,
                                event.plugNotice);
    // The line goes out in one write on a file opened for appending, so it lands at the end as a
    // unit. A partial write counts as failure.
    const bool ok = n > 0 && ::write(fd, line, static_cast<size_t>(n)) == n;
    if (!ok) error = "cannot append to '" + path + "': " + std::strerror(errno);
    ::close(fd);
    return ok;
}

EventFileWatch::EventFileWatch(const std::string& folder) : file_(folder + "/" + kEventFileName) {
    fd_ = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd_ < 0) return;
    // The folder: the file's creation, or a new file renamed into place.
    if (::inotify_add_watch(fd_, folder.c_str(), IN_CREATE | IN_MOVED_TO | IN_ONLYDIR) < 0) {
        ::close(fd_);
        // With fd_ at -1 the object stays usable, but Drain does nothing.
        fd_ = -1;
        return;
    }
    WatchFile();
}

EventFileWatch::~EventFileWatch() {
    if (fd_ >= 0) ::close(fd_);
}

// Fails while the file does not exist yet; the negative fileWatch_ then makes Drain try again.
void EventFileWatch::WatchFile() {
    // Adding a watch on the same file again just updates it.
    fileWatch_ = ::inotify_add_watch(fd_, file_.c_str(), IN_MODIFY | IN_CLOSE_WRITE);
}

void EventFileWatch::Drain() {
    if (fd_ < 0) return;
    alignas(inotify_event) char buffer[4096];
    bool folderChanged = false;
    // Bounded: the queue is finite, and each read empties some of it.
    for (int round = 0; round < 64; ++round) {
        // The descriptor does not block, so an empty queue ends the loop with an error result.
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0) break;
        for (ssize_t at = 0; at < n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
            // An event from the folder may mean that a new file took the name. The old watch stays
            // with the old file, so the path must be watched again.
            if (e->wd != fileWatch_) folderChanged = true;
            at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
        }
    }
    if (folderChanged || fileWatch_ < 0) WatchFile();
}

EventReader::EventReader(std::string folder) : path_(std::move(folder) + "/" + kEventFileName) {
    struct stat st {};
    // Starts at the current end, so events already in the file are not reported.
    if (::stat(path_.c_str(), &st) == 0) offset_ = st.st_size;
}

std::vector<QueuedEvent> EventReader::ReadNew() {
    std::vector<QueuedEvent> events;
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return events;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || st.st_size == offset_) {
        ::close(fd);
        return events;
    }
    if (st.st_size < offset_) offset_ = 0;  // the file was replaced
    std::string text(static_cast<size_t>(st.st_size - offset_), '\0');
    const ssize_t got = ::pread(fd, text.data(), text.size(), offset_);
    ::close(fd);
    if (got <= 0) return events;
    text.resize(static_cast<size_t>(got));
    // Only whole lines count; a line being appended is read next time.
    const size_t end = text.rfind('\n');
    if (end == std::string::npos) return events;
    // Moves past the last whole line only. From offset 40 with 30 new bytes and the last newline
    // at index 19, the offset becomes 60 and the other 10 bytes are read again later.
    offset_ += static_cast<off_t>(end + 1);
    size_t start = 0;
    while (start <= end) {
        const size_t stop = text.find('\n', start);
        const std::string line = text.substr(start, stop - start);
        start = stop + 1;
        QueuedEvent e;
        // A line without six numbers is dropped, and since the offset has passed it, it is not
        // tried again.
        if (std::sscanf(line.c_str(), "%d %u %d %d %d %d", &e.eventCode, &e.disk, &e.location.controller,
                        &e.location.channel, &e.location.device, &e.plugNotice) == 6)
            events.push_back(e);
    }
    return events;
}

}  // namespace arvenza::sim
