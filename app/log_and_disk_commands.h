// The console's spare, transfer mode and event log commands: "Add / Remove
// S&pare" (the Edit Spare Disk wizard), "Set transfer mode..." and "&Event
// Log" (the viewer, whose Log menu also opens Log Options).
#pragma once

#include "arrays/config_change_hooks.h"
#include "driver/driver_binding.h"
#include "settings/settings_backend.h"

namespace arvenza::console {

class CMainFrame;
class CTest1App;

// After a change: both trees refilled, the commands recomputed; the
// restart offer asked through the frame, Yes left to the core's restart
// rule with the app's restart request.
class ConsoleChangeHooks final : public ConfigChangeHooks {
public:
    ConsoleChangeHooks(CMainFrame& frame, const Driver& driver, CTest1App& app)
        : frame_(frame), driver_(driver), app_(app) {}
    void RefreshDevices() override;
    void OfferRestart(const Prompt& question) override;

private:
    CMainFrame& frame_;
    const Driver& driver_;
    CTest1App& app_;
};

// Installs the handlers on the frame. `settings` is where Log Options
// writes (null: the console runs on defaults and saving fails).
void InstallLogAndDiskCommands(CMainFrame& frame, const Driver& driver, CTest1App& app, SettingsBackend* settings);

}  // namespace arvenza::console
