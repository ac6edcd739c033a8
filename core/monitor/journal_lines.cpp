/*
 * Maps log kinds to journal priorities and writes text as whole lines, prefixed only when the
 * stream goes to the journal.
 */
#include "monitor/journal_lines.h"

#include <cstdlib>
#include <string_view>

namespace arvenza {

LinePriority PriorityOfKind(LogEntryKind kind) {
    switch (kind) {
        case LogEntryKind::Error: return LinePriority::Error;
        case LogEntryKind::Warning: return LinePriority::Warning;
        case LogEntryKind::Information: return LinePriority::Info;
    }
    // Reached only by a value outside the enumerators.
    return LinePriority::Info;
}

std::string PrefixedLines(LinePriority priority, const std::string& text) {
    const std::string prefix = PriorityPrefix(priority);
    std::string out;
    out.reserve(text.size() + prefix.size() + 1);
    std::string_view rest = text;
    for (;;) {
        const size_t end = rest.find('\n');
        out += prefix;
        out += rest.substr(0, end);
        out += '\n';
        // A final line feed ends the last line and does not open another: "a\n" gives one line,
        // "a\n\n" gives two. Empty text stops at npos after one prefixed empty line.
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
    // Everything is gathered into one buffer first, so that a single fwrite carries the whole
    // message.
    std::fwrite(lines.data(), 1, lines.size(), stream_);
    std::fflush(stream_);
}

}  // namespace arvenza
