// What a configuration change (a spare added or removed, a transfer mode
// set) leaves to its front end: refreshing what shows the devices, and the
// restart that makes the change take effect. The console refreshes its
// trees and asks to restart the computer; the command line only says that
// a restart is needed.
#pragma once

#include "interact/user_interaction.h"

namespace arvenza {

class ConfigChangeHooks {
public:
    virtual ~ConfigChangeHooks() = default;
    // The configuration changed (or a change was tried): show it anew.
    virtual void RefreshDevices() = 0;
    // The change takes effect after a restart: `question` is the message
    // that offers it (Yes/No or OK); the front end asks it, or tells the
    // user what it would have asked, and restarts when agreed.
    virtual void OfferRestart(const Prompt& question) = 0;
};

}  // namespace arvenza
