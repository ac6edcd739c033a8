// How arvenzactl asks the user: messages go to stdout (errors and warnings
// to stderr); a question goes to stderr and is asked on the terminal when
// there is one, and otherwise answered No
// (nothing is changed unasked). A command may answer some questions itself
// (its --yes, --reboot) through `preset`.
#pragma once

#include <cstdio>
#include <functional>
#include <optional>

#include "interact/user_interaction.h"

namespace arvenza::cli {

class TerminalUser : public UserInteraction {
public:
    explicit TerminalUser(bool interactive) : interactive_(interactive) {}

    PromptAnswer Ask(const Prompt& prompt) override {
        if (onMessage) onMessage();
        if (prompt.buttons == PromptButtons::Ok) {
            const bool bad = prompt.icon == PromptIcon::Error || prompt.icon == PromptIcon::Warning;
            std::fprintf(bad ? stderr : messages, "%s\n", prompt.text.c_str());
            return PromptAnswer::Ok;
        }
        // A question and its answer are not a result: they stay off stdout,
        // which a script reads.
        FILE* out = stderr;
        if (preset)
            if (const std::optional<PromptAnswer> answer = preset(prompt)) {
                std::fprintf(out, "%s\n(answered %s)\n", prompt.text.c_str(),
                             *answer == PromptAnswer::Yes ? "Yes" : "No");
                return *answer;
            }
        if (!interactive_) {
            std::fprintf(out, "%s\n(answered No: not asked without a terminal)\n", prompt.text.c_str());
            return PromptAnswer::No;
        }
        const bool yesDefault = prompt.defaultAnswer == PromptAnswer::Yes;
        std::fprintf(out, "%s %s ", prompt.text.c_str(), yesDefault ? "[Y/n]" : "[y/N]");
        std::fflush(out);
        char line[64];
        if (!std::fgets(line, sizeof line, stdin)) {
            std::fputc('\n', out);
            return PromptAnswer::No;
        }
        if (line[0] == 'y' || line[0] == 'Y') return PromptAnswer::Yes;
        if (line[0] == 'n' || line[0] == 'N') return PromptAnswer::No;
        return yesDefault ? PromptAnswer::Yes : PromptAnswer::No;
    }

    std::function<void()> onMessage;  // clears the progress line first
    // Where messages that are not errors go: stderr when stdout carries a
    // JSON document.
    FILE* messages = stdout;
    // Answers a question without asking; nothing: ask as usual.
    std::function<std::optional<PromptAnswer>(const Prompt&)> preset;

private:
    bool interactive_;
};

}  // namespace arvenza::cli
