/*
 * Decides what follows a reboot offer by two answers of the driver: whether it applies a kind of
 * change at once, and whether it says so itself. AskToRestart goes by the second and then tells
 * instead of asking. RestartForChange goes by the first, after a Yes, and calls the platform's
 * request only when a restart is really needed.
 */
#include "restart/restart_offer.h"

#include <sstream>

namespace arvenza {

namespace {

// The word every restart sentence of the front ends' texts carries.
constexpr const char* kRebootWord = "reboot";

}  // namespace

std::string TextForChange(const Driver& driver, const std::string& text, int32_t kind) {
    if (!driver.SaysChangesApplyAtOnce(kind)) return text;
    std::istringstream in(text);
    std::string line, kept;
    while (std::getline(in, line)) {
        // Drops the whole line; the match is case-sensitive. "Saved.\nPlease reboot.\nDone."
        // becomes "Saved.\nDone."
        if (line.find(kRebootWord) != std::string::npos) continue;
        kept += (kept.empty() ? "" : "\n") + line;
    }
    return kept;
}

Prompt RebootOffer(const std::string& caption, const std::string& text) {
    return Prompt{caption, text, PromptIcon::Information, PromptButtons::YesNo, PromptAnswer::No};
}

RestartOutcome RestartForChange(const Driver& driver, UserInteraction& user, const RestartRequest& request,
                                int32_t kind) {
    if (driver.AppliesChangesAtOnce(kind)) {
        user.Tell(kCaptionRestart, driver.SaysChangesApplyAtOnce(kind) ? kDriverAppliesChangesAtOnceText : kChangesAppliedAtOnceText,
                  PromptIcon::Information);
        return RestartOutcome::NotNeeded;
    }
    // An empty request counts as one that failed; calling it would throw.
    if (request && request()) return RestartOutcome::Requested;
    user.Tell(kCaptionRestartFailed, kRestartFailedText, PromptIcon::Error);
    return RestartOutcome::NotRequested;
}

RestartOutcome AskToRestart(const Driver& driver, UserInteraction& user, const Prompt& offer,
                            const RestartRequest& request, int32_t kind) {
    if (driver.SaysChangesApplyAtOnce(kind)) {
        user.Tell(offer.caption, TextForChange(driver, offer.text, kind), PromptIcon::Information);
        return RestartOutcome::NotNeeded;
    }
    // Any answer other than Yes declines.
    if (user.Ask(offer) != PromptAnswer::Yes) return RestartOutcome::Declined;
    return RestartForChange(driver, user, request, kind);
}

}  // namespace arvenza
