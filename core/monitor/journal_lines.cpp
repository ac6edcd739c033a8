#include "monitor/journal_lines.h"

#include <sys/stat.h>

#include <cerrno>
#include <cinttypes>
#include <cstdlib>
#include <string_view>

namespace arvenza {

LinePriority PriorityOfKind(LogEntryKind kind) {
    switch (kind) {
        case LogEntryKind::Error: return LinePriority::Error;
        case LogEntryKind::Warning: return LinePriority::Warning;
        case LogEntryKind::Information: return LinePriority::Info;
    }
    return LinePriority::Info;
}

bool IsJournalStream(int fd, const char* journalStream) {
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

std::string PrefixedLines(LinePriority priority, const std::string& text) {
    const std::string prefix = "<" + std::to_string(static_cast<int>(priority)) + ">";
    std::string out;
    out.reserve(text.size() + prefix.size() + 1);
    std::string_view rest = text;
    for (;;) {
        const size_t end = rest.find('\n');
        out += prefix;
        out += rest.substr(0, end);
        out += '\n';
        if (end == std::string_view::npos || end + 1 == rest.size()) break;
        rest.remove_prefix(end + 1);
    }
    return out;
}

JournalLines JournalLines::For(std::FILE* stream) {
    return JournalLines(stream, IsJournalStream(::fileno(stream), std::getenv(kJournalStreamVariable)));
}

void JournalLines::Write(LinePriority priority, const std::string& text) {
    std::string lines;
    if (journal_) {
        lines = PrefixedLines(priority, text);
    } else {
        lines = text;
        if (lines.empty() || lines.back() != '\n') lines += '\n';
    }
    std::fwrite(lines.data(), 1, lines.size(), stream_);
    std::fflush(stream_);
}

}  // namespace arvenza
