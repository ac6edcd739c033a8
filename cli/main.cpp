// arvenzactl: the command-line front end for scripts and headless machines.
#include <cstdio>
#include <iostream>
#include <sstream>

#include "cli_context.h"
#include "monitor/journal_lines.h"

namespace arvenza::cli {

const Driver* CliContext::OpenDriverOrReport() {
    if (driver_) return driver_.get();
    std::string error;
    driver_ = OpenDriver(driverPath, adapterDir, error);
    if (!driver_) JournalLines::For(stderr).Write(LinePriority::Error, "arvenzactl: " + error);
    return driver_.get();
}

namespace {

// The global options, on the program and on every subcommand: a unit file
// or a script may well write `arvenzactl monitor --adapter DIR`.
void AddGlobalOptions(CLI::App& app, CliContext& context) {
    constexpr const char* kGroup = "Global options";
    app.add_option("--driver", context.driverPath, "driver library to load")->group(kGroup);
    app.add_option("--adapter", context.adapterDir, "simulated adapter folder")->group(kGroup);
    app.add_option("--settings", context.settingsFile, "settings file")->group(kGroup);
    for (CLI::App* sub : app.get_subcommands({})) AddGlobalOptions(*sub, context);
}

}  // namespace

}  // namespace arvenza::cli

int main(int argc, char** argv) {
    using namespace arvenza::cli;
    CLI::App app{"Vantrel Arvenza command-line front end"};
    app.require_subcommand(1);
    app.set_version_flag("--version", std::string("arvenzactl ") + ARVENZA_VERSION_TEXT);
    CliContext context;
    RegisterDeviceCommands(app, context);
    RegisterLogCommands(app, context);
    RegisterTaskCommands(app, context);
    RegisterMonitorCommands(app, context);
    RegisterCreateCommands(app, context);
    RegisterArrayCommands(app, context);
    RegisterLogFileCommands(app, context);
    RegisterSpareCommands(app, context);
    RegisterAddDiskCommand(app, context);
    AddGlobalOptions(app, context);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version go to stdout; a usage error is an error, also
        // for the journal (a unit's wrong ARVENZA_MONITOR_ARGS).
        std::ostringstream usage;
        const int code = app.exit(e, std::cout, usage);
        if (!usage.str().empty())
            arvenza::JournalLines::For(stderr).Write(arvenza::LinePriority::Error, usage.str());
        return code == 0 ? kExitOk : kExitUsage;
    }
    return context.action ? context.action() : kExitOk;
}
