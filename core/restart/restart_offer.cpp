#include "restart/restart_offer.h"

namespace arvenza {

Prompt RebootOffer(const std::string& caption, const std::string& text) {
    return Prompt{caption, text, PromptIcon::Information, PromptButtons::YesNo, PromptAnswer::No};
}

RestartOutcome RestartForChange(const Driver& driver, UserInteraction& user, const RestartRequest& request) {
    if (driver.AppliesChangesAtOnce()) {
        user.Tell(kCaptionRestart, kChangesAppliedAtOnceText, PromptIcon::Information);
        return RestartOutcome::NotNeeded;
    }
    if (request && request()) return RestartOutcome::Requested;
    user.Tell(kCaptionRestartFailed, kRestartFailedText, PromptIcon::Error);
    return RestartOutcome::NotRequested;
}

RestartOutcome AskToRestart(const Driver& driver, UserInteraction& user, const Prompt& offer,
                            const RestartRequest& request) {
    if (user.Ask(offer) != PromptAnswer::Yes) return RestartOutcome::Declined;
    return RestartForChange(driver, user, request);
}

}  // namespace arvenza
