// Start-up in its fixed order: settings, image list, single instance,
// splash, then while it shows the driver, the frame and both trees, then
// (2000 ms after the splash came at the earliest) command line, title, show
// unless started with the tray switch, splash closed, and the two start-up
// messages to the main view. The window thus comes when the splash's time
// is over, not that time plus the work. Every step is recorded so the order
// can be checked.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/console_options.h"
#include "common/message_box_interaction.h"
#include "app/session_inhibitor.h"
#include "app/splash_window.h"
#include "driver/driver_binding.h"
#include "settings/settings_backend.h"

namespace arvenza::console {

class MainFrame;
class ConsoleApp;

class SingleInstance;

struct StartupConfig {
    ConsoleOptions options;
    int splashMs = kSplashMinimumMs;
    // Opens the driver; the default uses --driver / --adapter.
    std::function<std::unique_ptr<Driver>(std::string& error)> openDriver;
    // Where questions go; the default shows message boxes.
    UserInteraction* interaction = nullptr;
    // The shutdown/sleep lock; the default is the login manager's.
    std::unique_ptr<SessionInhibitor> inhibitor;
    // Read the settings file (off in tests that do not care).
    bool readSettings = true;
};

class ConsoleStartup {
public:
    enum class Result { Run, ExitSilently, Failed };

    explicit ConsoleStartup(StartupConfig config);
    ~ConsoleStartup();

    Result Start();

    const std::vector<std::string>& steps() const { return steps_; }
    MainFrame* frame() const { return frame_.get(); }
    ConsoleApp* application() const { return app_.get(); }
    const Driver* driver() const { return driver_.get(); }
    // Milliseconds the splash was on the screen.
    qint64 splashShownMs() const { return splashShownMs_; }
    // Set by a failed step: what went wrong.
    const std::string& error() const { return error_; }

private:
    void Step(const char* name) { steps_.emplace_back(name); }
    bool Fail(const std::string& error);
    // An owner of the alerting takes up the mirrors it finds without redundancy.
    void TakeUpMirrorsWithoutRedundancy();
    bool AnyDuplicationToOffer() const;

    StartupConfig config_;
    MessageBoxInteraction messageBoxes_;
    UserInteraction* interaction_;
    std::unique_ptr<SettingsBackend> settings_;
    std::unique_ptr<ConsoleApp> app_;
    std::unique_ptr<SingleInstance> instance_;
    std::unique_ptr<SplashWindow> splash_;
    std::unique_ptr<Driver> driver_;
    std::unique_ptr<SessionInhibitor> inhibitor_;
    std::unique_ptr<MainFrame> frame_;
    std::vector<std::string> steps_;
    std::string error_;
    qint64 splashShownMs_ = 0;
    bool activationPending_ = false;
};

}  // namespace arvenza::console
