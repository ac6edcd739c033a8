// Recorders for the dialog rule tests: the messages shown, the log entries
// written and what the front end was asked to do.
#pragma once

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "arrays/config_change_hooks.h"
#include "interact/user_interaction.h"
#include "monitor/log_sink.h"

namespace arvenza::testing::dialogs {

class RecordingUser : public UserInteraction {
public:
    std::vector<Prompt> prompts;
    std::deque<PromptAnswer> answers;  // then the prompt's default
    PromptAnswer Ask(const Prompt& prompt) override {
        prompts.push_back(prompt);
        if (answers.empty()) return prompt.defaultAnswer;
        const PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

class RecordingLog : public LogSink {
public:
    std::vector<std::pair<LogEntryKind, std::string>> entries;
    void AppendLogEntry(LogEntryKind kind, const std::string& text) override { entries.emplace_back(kind, text); }
};

class RecordingHooks : public ConfigChangeHooks {
public:
    int refreshes = 0;
    std::vector<Prompt> restartOffers;
    std::vector<int32_t> restartKinds;
    void RefreshDevices() override { ++refreshes; }
    void OfferRestart(const Prompt& question, int32_t kind) override {
        restartOffers.push_back(question);
        restartKinds.push_back(kind);
    }
};

}  // namespace arvenza::testing::dialogs
