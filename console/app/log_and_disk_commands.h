// The console's spare, transfer mode and event log commands: "Add / Remove
// S&pare" (the Edit Spare Disk wizard), "Set transfer mode..." and "&Event
// Log" (the viewer, whose Log menu also opens Log Options).
#pragma once

#include "arrays/config_change_hooks.h"
#include "driver/driver_binding.h"
#include "settings/settings_backend.h"

namespace arvenza::console {

class MainFrame;
class ConsoleApp;

// After a change: both trees refilled, the commands recomputed; the
// restart offer asked through the frame, Yes left to the core's restart
// rule with the app's restart request.
class ConsoleChangeHooks final : public ConfigChangeHooks {
public:
    ConsoleChangeHooks(MainFrame& frame, const Driver& driver, ConsoleApp& app)
        : frame_(frame), driver_(driver), app_(app) {}
    void RefreshDevices() override;
    void OfferRestart(const Prompt& question, int32_t kind) override;

private:
    MainFrame& frame_;
    const Driver& driver_;
    ConsoleApp& app_;
};

// Installs the handlers on the frame. `settings` is where Log Options
// writes (null: the console runs on defaults and saving fails).
void InstallLogAndDiskCommands(MainFrame& frame, const Driver& driver, ConsoleApp& app, SettingsBackend* settings);

}  // namespace arvenza::console
