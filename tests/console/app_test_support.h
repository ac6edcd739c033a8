// Shared pieces of the shell tests: a user-interaction script that records
// every message and answers from a list, running tasks a test controls, and
// a shell service that records what was asked.
#pragma once

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QUuid>

#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "common/running_tasks.h"
#include "app/shell_services.h"
#include "interact/user_interaction.h"

namespace arvenza::console::apptest {

class ScriptedInteraction final : public UserInteraction {
public:
    std::vector<Prompt> prompts;
    std::deque<PromptAnswer> answers;  // used first; then the default answer
    std::function<void(const Prompt&)> onAsk;  // runs before the answer
    PromptAnswer Ask(const Prompt& prompt) override {
        prompts.push_back(prompt);
        if (onAsk) onAsk(prompt);
        if (answers.empty()) return prompt.defaultAnswer;
        const PromptAnswer answer = answers.front();
        answers.pop_front();
        return answer;
    }
};

// Tasks a test sets up; the abort questions answer from `allowAbort`.
class ControlledTasks final : public RunningTasks {
public:
    std::map<DeviceId, int> mirrorTasks;
    std::map<DeviceId, bool> verifications;
    bool allowMirrorAbort = true;
    bool allowVerifyAbort = true;
    int mirrorAbortQuestions = 0;
    int verifyAbortQuestions = 0;

    int MirrorTaskKind(DeviceId id) const override {
        auto it = mirrorTasks.find(id);
        return it == mirrorTasks.end() ? 0 : it->second;
    }
    bool HasVerifyTask(DeviceId id) const override { return verifications.count(id) != 0; }
    bool AnyMirrorTasks() const override { return !mirrorTasks.empty(); }
    bool AnyVerifyTasks() const override { return !verifications.empty(); }
    bool AbortAllMirrorTasks() override {
        ++mirrorAbortQuestions;
        if (allowMirrorAbort) mirrorTasks.clear();
        return allowMirrorAbort;
    }
    bool AbortAllVerifyTasks() override {
        ++verifyAbortQuestions;
        if (allowVerifyAbort) verifications.clear();
        return allowVerifyAbort;
    }
};

class RecordingShell final : public ShellServices {
public:
    std::vector<std::string> calls;
    void ShowHelpContents() override { calls.push_back("contents"); }
    void ShowHelpIndex() override { calls.push_back("index"); }
    void ShowHelpTopic(uint32_t topic) override { calls.push_back("topic " + std::to_string(topic)); }
    void ShowAbout(QWidget*) override { calls.push_back("about"); }
    int RestartComputer() override {
        calls.push_back("restart");
        return 0;
    }
};

// Runs the event loop until `done` or the time is up; true when done.
template <typename Condition>
bool ProcessEventsUntil(Condition done, int timeoutMs = 5000) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done()) {
        if (deadline.hasExpired()) return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return true;
}

inline QString UniqueInstanceName() {
    return QStringLiteral("arvenza-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

}  // namespace arvenza::console::apptest
