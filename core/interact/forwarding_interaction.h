// A UserInteraction that passes every question on to another one, which its
// owner may replace at any time (the console's view keeps one for its task
// list and points it at the frame's current message boxes). Without a
// target a question gets its default answer and a message is dropped.
#pragma once

#include "interact/user_interaction.h"

namespace arvenza {

class ForwardingInteraction final : public UserInteraction {
public:
    explicit ForwardingInteraction(UserInteraction* target = nullptr) : target_(target) {}
    void SetTarget(UserInteraction* target) { target_ = target; }
    UserInteraction* target() const { return target_; }
    PromptAnswer Ask(const Prompt& prompt) override { return target_ ? target_->Ask(prompt) : prompt.defaultAnswer; }

private:
    UserInteraction* target_;
};

}  // namespace arvenza
