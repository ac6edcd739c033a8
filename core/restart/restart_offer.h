// What Yes to a reboot offer does, for every front end: the offers default
// to No so that Enter never restarts; on an adapter that applies its
// configuration changes at once (the simulated one) nothing waits for a
// restart, so the computer is not restarted and the user is told why; on
// real hardware the platform is asked, and a request it cannot take is
// said. The platform's request itself stays with the front end.
//
// Threads: the caller's (the user-interface thread, or the command line's).
#pragma once

#include <functional>
#include <string>

#include "driver/driver_binding.h"
#include "interact/user_interaction.h"

namespace arvenza {

inline constexpr const char* kCaptionRestart = "Information";
inline constexpr const char* kChangesAppliedAtOnceText =
    "The simulated adapter applies changes at once: the computer is not restarted.";
inline constexpr const char* kDriverAppliesChangesAtOnceText =
    "The adapter applies changes at once: the computer is not restarted.";
// Where nobody can be asked (the command line): the change waits for a restart.
inline constexpr const char* kRestartNeededText = "Restart the computer for the change to take effect.";
inline constexpr const char* kCaptionRestartFailed = "Error";
inline constexpr const char* kRestartFailedText =
    "The computer could not be restarted.\nRestart it yourself for the change to take effect.";

// The platform's restart request (the login manager, `systemctl reboot`);
// true when the request was handed over.
using RestartRequest = std::function<bool()>;

enum class RestartOutcome {
    Declined,      // No to the offer
    NotNeeded,     // the adapter applies changes at once; the user was told
    Requested,     // the platform took the request
    NotRequested,  // the platform could not be asked or refused; the user was told
};

// A reboot offer: `text` with Yes and No, No the default.
Prompt RebootOffer(const std::string& caption, const std::string& text);

// `text` as it is true for changes of `kind` (enum ChangeKind) on this
// driver: where the library says they apply at once, without its lines
// about rebooting.
std::string TextForChange(const Driver& driver, const std::string& text, int32_t kind = ChangeKind_Arrays);

// After Yes: restarts when the adapter needs it, telling the user when it
// does not or when the request fails.
RestartOutcome RestartForChange(const Driver& driver, UserInteraction& user, const RestartRequest& request,
                                int32_t kind = ChangeKind_Arrays);

// Asks `offer` and, on Yes, RestartForChange. Where the library says that
// changes of `kind` apply at once nothing is offered: the offer's text
// without its reboot lines is told, and the outcome is NotNeeded.
RestartOutcome AskToRestart(const Driver& driver, UserInteraction& user, const Prompt& offer,
                            const RestartRequest& request, int32_t kind = ChangeKind_Arrays);

}  // namespace arvenza
