// Output lines of a program that may run under the service manager with
// its output going to the journal. The journal reads a leading "<N>" on a
// stream line as the line's priority (syslog levels); without it every line
// is info, and a disk failure would hide among the notices. Off the journal
// (a terminal, a pipe, a file) lines go out as they are.
//
// A JournalLines object writes to one stream; its owner keeps the stream
// open. Write may come from several threads (the monitor's loop, the mail
// beside it): each call is one write and one flush of the stream, which
// the C library keeps whole.
#pragma once

#include <cstdio>
#include <string>

#include "monitor/journal_stream.h"
#include "monitor/log_sink.h"

namespace arvenza {

// E is an error, W a warning, I (and nothing else) info.
LinePriority PriorityOfKind(LogEntryKind kind);

// Each line of `text` (split at line feeds) with "<N>" in front and a line
// feed after; an empty text is one empty line.
std::string PrefixedLines(LinePriority priority, const std::string& text);

class JournalLines {
public:
    // Prefixes lines when `journal` is true.
    JournalLines(std::FILE* stream, bool journal) : stream_(stream), journal_(journal) {}
    // Decides from the environment whether `stream` goes to the journal.
    static JournalLines For(std::FILE* stream);

    bool journal() const { return journal_; }

    // Writes `text` as one or more whole lines and flushes them.
    void Write(LinePriority priority, const std::string& text);

private:
    std::FILE* stream_;
    bool journal_;
};

}  // namespace arvenza
