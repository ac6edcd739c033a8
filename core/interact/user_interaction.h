// The one way core logic talks to the user: a message with a caption, an
// icon and a button set, answered with the button pressed. The console
// shows a message box; the command line prints and reads a line; tests
// answer from a script and record every text.
#pragma once

#include <string>

namespace arvenza {

enum class PromptIcon { None, Information, Warning, Question, Error };

enum class PromptButtons { Ok, OkCancel, YesNo, YesNoCancel };

enum class PromptAnswer { Ok, Cancel, Yes, No };

struct Prompt {
    std::string caption;  // "Error", "Warning", "Confirmation", "Failure", ...
    std::string text;
    PromptIcon icon = PromptIcon::None;
    PromptButtons buttons = PromptButtons::Ok;
    PromptAnswer defaultAnswer = PromptAnswer::Ok;
};

class UserInteraction {
public:
    virtual ~UserInteraction() = default;
    virtual PromptAnswer Ask(const Prompt& prompt) = 0;

    // Shorthand for a message with only an OK button.
    void Tell(const std::string& caption, const std::string& text, PromptIcon icon) {
        Ask(Prompt{caption, text, icon, PromptButtons::Ok, PromptAnswer::Ok});
    }
};

}  // namespace arvenza
