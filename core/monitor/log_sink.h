// Where operations leave their event-log entries. The event log file
// implements it; tests record the entries.
#pragma once

#include <string>

namespace arvenza {

// The kinds of log entry, written as "I", "W" and "E".
enum class LogEntryKind { Information, Warning, Error };

// What the alert mail of a critical entry says beside its text, so that
// one mailbox can take the alerts of many servers: the array the event
// hit, its state after it, and the disk by place and serial. Empty fields
// are left out of the mail; the entry itself is the text alone.
struct AlertFacts {
    std::string array;   // "RAID_1_0"
    std::string state;   // "Critical"
    std::string disk;    // "1:1:1"
    std::string serial;  // the disk's serial number
};

class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void AppendLogEntry(LogEntryKind kind, const std::string& text) = 0;
    // A critical entry with what its mail adds; a sink that mails nothing
    // writes the entry alone.
    virtual void AppendAlertEntry(const std::string& text, const AlertFacts& /*facts*/) {
        AppendLogEntry(LogEntryKind::Error, text);
    }
};

}  // namespace arvenza
