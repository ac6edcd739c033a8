// Where operations leave their event-log entries. The event log file
// implements it; tests record the entries.
#pragma once

#include <string>

namespace arvenza {

// The kinds of log entry, written as "I", "W" and "E".
enum class LogEntryKind { Information, Warning, Error };

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void AppendLogEntry(LogEntryKind kind, const std::string& text) = 0;
};

}  // namespace arvenza
