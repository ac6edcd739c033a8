// The real console over a simulated adapter, started as the program starts
// it but for what a test must not share with the machine: an instance name
// of its own, no splash, no settings file (or the test's own, `settingsFile`),
// a session inhibitor that only records. `user` answers the console's
// questions; the caller starts it (Start) and keeps `sim` alive while it runs.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "app/console_options.h"
#include "app/console_startup.h"
#include "app/session_inhibitor.h"
#include "app_test_support.h"
#include "sim_fixture.h"

namespace arvenza::console::apptest {

inline std::unique_ptr<ConsoleStartup> ConsoleOnSim(const arvenza::testing::SimAdapterFixture& sim,
                                                    UserInteraction& user, const std::string& settingsFile = {}) {
    StartupConfig config;
    std::vector<std::string> args{"--instance", UniqueInstanceName().toStdString()};
    if (!settingsFile.empty()) args.insert(args.end(), {"--settings", settingsFile});
    config.options = ParseConsoleOptions(args);
    config.splashMs = 0;
    config.interaction = &user;
    config.inhibitor = std::make_unique<RecordingInhibitor>();
    config.readSettings = !settingsFile.empty();
    config.openDriver = [&sim](std::string& error) { return Driver::FromTable(sim.driver().functions(), error); };
    return std::make_unique<ConsoleStartup>(std::move(config));
}

}  // namespace arvenza::console::apptest
