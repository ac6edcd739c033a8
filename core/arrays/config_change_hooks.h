// What a configuration change (a spare added or removed, a transfer mode
// set) leaves to its front end: refreshing what shows the devices, and the
// restart that makes the change take effect. The console refreshes its
// trees and asks to restart the computer; the command line only says that
// a restart is needed.
#pragma once

#include "interact/user_interaction.h"
#include "restart/restart_offer.h"

namespace arvenza {

class ConfigChangeHooks {
public:
    virtual ~ConfigChangeHooks() = default;
    // The configuration changed (or a change was tried): show it anew.
    virtual void RefreshDevices() = 0;
    // The change (of `kind`, enum ChangeKind) takes effect after a restart:
    // `question` is the reboot offer (Yes/No, No the default). The front
    // end asks it through AskToRestart with `kind` (which tells instead of
    // asking where the library says such changes apply at once), or tells
    // the user what it would have asked.
    virtual void OfferRestart(const Prompt& question, int32_t kind) = 0;
};

}  // namespace arvenza
