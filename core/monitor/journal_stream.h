// Whether a stream is the one the service manager connected to the journal,
// and the "<N>" priority prefix the journal reads on such a stream's lines.
// Header only: the simulated adapter's library, which links nothing of the
// core, prefixes its own lines by the same rule.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <string>

namespace arvenza {

// The environment variable through which the service manager names the
// stream it connected: "device:inode" of that stream.
inline constexpr const char* kJournalStreamVariable = "JOURNAL_STREAM";

// Syslog priorities, as the journal's stream protocol reads them.
enum class LinePriority : int {
    Error = 3,
    Warning = 4,
    Info = 6,
};

// True when `fd` is the very stream `journalStream` ("device:inode", the
// variable's value; null or empty when unset) names. A stream redirected
// elsewhere by a child of the service keeps the variable but not the
// device and inode, and then gets no prefixes.
inline bool IsJournalStream(int fd, const char* journalStream) {
    if (!journalStream || !*journalStream) return false;
    // Two unsigned decimal numbers with a colon between, nothing else.
    char* end = nullptr;
    errno = 0;
    const uintmax_t device = std::strtoumax(journalStream, &end, 10);
    if (errno != 0 || end == journalStream || *end != ':') return false;
    const char* inodeText = end + 1;
    const uintmax_t inode = std::strtoumax(inodeText, &end, 10);
    if (errno != 0 || end == inodeText || *end != '\0') return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0) return false;
    return static_cast<uintmax_t>(st.st_dev) == device && static_cast<uintmax_t>(st.st_ino) == inode;
}

// "<3>" and the like.
inline std::string PriorityPrefix(LinePriority priority) {
    return "<" + std::to_string(static_cast<int>(priority)) + ">";
}

}  // namespace arvenza
