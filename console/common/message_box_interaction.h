// How core logic asks the user in the console: a modal message box owned by
// the frame or the dialog that asks.
#pragma once

#include <QPointer>
#include <QWidget>

#include "interact/user_interaction.h"

namespace arvenza::console {

class MessageBoxInteraction final : public UserInteraction {
public:
    explicit MessageBoxInteraction(QWidget* owner = nullptr) : owner_(owner) {}
    void SetOwner(QWidget* owner) { owner_ = owner; }
    PromptAnswer Ask(const Prompt& prompt) override;

private:
    QPointer<QWidget> owner_;
};

}  // namespace arvenza::console
