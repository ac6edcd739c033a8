// Helpers of the task tests: a log that records its entries, a user that
// answers from a script and records every prompt, a clock whose reads the
// test can wait for, and small waiting helpers with bounds.
#pragma once

#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "interact/user_interaction.h"
#include "monitor/log_sink.h"
#include "tasks/tick_clock.h"

namespace arvenza::testing {

inline constexpr std::chrono::seconds kWaitBound{10};

class RecordingLog : public LogSink {
public:
    void AppendLogEntry(LogEntryKind kind, const std::string& text) override {
        std::lock_guard lock(mutex_);
        entries_.emplace_back(kind, text);
    }
    std::vector<std::pair<LogEntryKind, std::string>> entries() const {
        std::lock_guard lock(mutex_);
        return entries_;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& e : entries()) out.push_back(e.second);
        return out;
    }

private:
    mutable std::mutex mutex_;
    std::vector<std::pair<LogEntryKind, std::string>> entries_;
};

// Answers questions (anything but an OK-only message) from `answers` in
// order, else with the prompt's default. `onAsk` runs before answering.
class ScriptedUser : public UserInteraction {
public:
    PromptAnswer Ask(const Prompt& prompt) override {
        prompts.push_back(prompt);
        if (onAsk) onAsk(prompt);
        if (prompt.buttons == PromptButtons::Ok) return PromptAnswer::Ok;
        if (answers.empty()) return prompt.defaultAnswer;
        const PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
    std::vector<std::string> texts() const {
        std::vector<std::string> out;
        for (const auto& p : prompts) out.push_back(p.text);
        return out;
    }

    std::deque<PromptAnswer> answers;
    std::vector<Prompt> prompts;
    std::function<void(const Prompt&)> onAsk;
};

// A hand-moved clock that counts its reads, so a test can wait until the
// worker has read the time (for instance as it goes to sleep on a pause).
class ObservedClock : public TickClock {
public:
    uint32_t TickCount() const override {
        std::lock_guard lock(mutex_);
        ++reads_;
        changed_.notify_all();
        return now_;
    }
    void Advance(uint32_t ms) {
        std::lock_guard lock(mutex_);
        now_ += ms;
    }
    unsigned reads() const {
        std::lock_guard lock(mutex_);
        return reads_;
    }
    bool WaitForReadsAbove(unsigned count) const {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitBound, [&] { return reads_ > count; });
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    mutable unsigned reads_ = 0;
    uint32_t now_ = 0;
};

// A one-shot signal with bounded waits.
class Latch {
public:
    void Open() {
        std::lock_guard lock(mutex_);
        open_ = true;
        changed_.notify_all();
    }
    bool Wait() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, kWaitBound, [&] { return open_; });
    }
    bool IsOpen() {
        std::lock_guard lock(mutex_);
        return open_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool open_ = false;
};

// Calls `step` until `done` holds, at most for the bound.
inline bool PollUntil(const std::function<bool()>& done, const std::function<void()>& step = {}) {
    const auto deadline = std::chrono::steady_clock::now() + kWaitBound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        if (step) step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

}  // namespace arvenza::testing
