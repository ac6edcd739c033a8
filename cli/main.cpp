// arvenzactl: the command-line front end for scripts and headless machines.
#include <algorithm>
#include <cstdio>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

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

// Letters to change, add or drop to turn `a` into `b`.
size_t EditDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
    for (size_t i = 1; i <= a.size(); ++i) {
        size_t diagonal = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            const size_t above = row[j];
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    return row[b.size()];
}

// A word no more than this many edits away from a command is offered as
// what was meant.
constexpr size_t kMisspellingDistance = 2;

// Why a command line that did not parse names no command: the first word
// that stands where a subcommand must and is none of them ("unknown
// command lsit (did you mean list?)", "unknown kind raid5: raid0, ...").
// Empty when the words name commands and the fault is elsewhere.
std::string UnknownCommand(CLI::App& app, int argc, char** argv) {
    CLI::App* current = &app;
    std::string path;
    for (int i = 1; i < argc; ++i) {
        const std::string word = argv[i];
        if (word.rfind("-", 0) == 0) {
            // An option's value is no command: skip it.
            const std::string name = word.substr(0, word.find('='));
            const CLI::Option* option = current->get_option_no_throw(name);
            if (option && option->get_type_size() != 0 && word.find('=') == std::string::npos) ++i;
            continue;
        }
        std::vector<CLI::App*> subcommands = current->get_subcommands({});
        if (subcommands.empty()) return {};
        const auto named = std::find_if(subcommands.begin(), subcommands.end(),
                                        [&word](const CLI::App* sub) { return sub->check_name(word); });
        if (named != subcommands.end()) {
            CLI::App* sub = *named;
            path += (path.empty() ? "" : " ") + word;
            current = sub;
            continue;
        }
        // A group with positionals of its own takes words as values.
        if (!current->get_options([](const CLI::Option* o) { return o->get_positional(); }).empty()) return {};
        std::vector<std::string> names;
        std::string closest;
        size_t best = kMisspellingDistance + 1;
        for (const CLI::App* sub : subcommands) {
            names.push_back(sub->get_name());
            const size_t distance = EditDistance(word, sub->get_name());
            if (distance < best) best = distance, closest = sub->get_name();
        }
        if (path == "create") {
            std::string list;
            for (const std::string& name : names) list += (list.empty() ? "" : ", ") + name;
            return "unknown kind " + word + ": " + list;
        }
        std::string text = "unknown command " + (path.empty() ? word : path + " " + word);
        if (!closest.empty()) text += " (did you mean " + (path.empty() ? closest : path + " " + closest) + "?)";
        return text + "; see arvenzactl " + (path.empty() ? "" : path + " ") + "--help";
    }
    return {};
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
    RegisterCompletionCommand(app, context);
    AddGlobalOptions(app, context);
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        // Help and version go to stdout; a usage error is an error, also
        // for the journal (a unit's wrong ARVENZA_MONITOR_ARGS).
        const std::string unknown = e.get_exit_code() != 0 ? UnknownCommand(app, argc, argv) : std::string();
        if (!unknown.empty()) {
            arvenza::JournalLines::For(stderr).Write(arvenza::LinePriority::Error, "arvenzactl: " + unknown);
            return kExitUsage;
        }
        std::ostringstream usage;
        const int code = app.exit(e, std::cout, usage);
        if (!usage.str().empty())
            arvenza::JournalLines::For(stderr).Write(arvenza::LinePriority::Error, usage.str());
        return code == 0 ? kExitOk : kExitUsage;
    }
    return context.action ? context.action() : kExitOk;
}
