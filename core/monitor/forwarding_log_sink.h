// A LogSink that passes every entry on to another one, which its owner may
// set later (the console's view is built before the event log is attached).
// Without a target an entry is dropped.
//
// Threads: the target is set on the owner's thread while no task runs;
// appends may come from any thread (a worker logs its own outcome).
#pragma once

#include <atomic>

#include "monitor/log_sink.h"

namespace arvenza {

class ForwardingLogSink final : public LogSink {
public:
    explicit ForwardingLogSink(LogSink* target = nullptr) : target_(target) {}
    void SetTarget(LogSink* target) { target_.store(target); }
    LogSink* target() const { return target_.load(); }
    void AppendLogEntry(LogEntryKind kind, const std::string& text) override {
        if (LogSink* target = target_.load()) target->AppendLogEntry(kind, text);
    }
    void AppendAlertEntry(const std::string& text, const AlertFacts& facts) override {
        if (LogSink* target = target_.load()) target->AppendAlertEntry(text, facts);
    }

private:
    std::atomic<LogSink*> target_;
};

}  // namespace arvenza
