// log save, log clear: the Event Log viewer's "Save as..." and "Clear"
// from the command line, through the same functions.
#include <unistd.h>

#include <cstdio>
#include <memory>

#include "cli_context.h"
#include "monitor/event_log_listing.h"
#include "monitor/log_filter_options.h"
#include "settings/console_settings.h"
#include "settings/settings_location.h"

namespace arvenza::cli {

namespace {

// Saves the event log to another file and deletes it, adding both commands to the `log` group that
// already exists. The register function stores the chosen command in context.action, to be run
// after parsing. Saving reads the whole filtered log into memory and then writes it out; clearing
// asks first unless told not to. Both find the configured log through one helper, which falls back
// to the default settings with a warning.
std::string ConfiguredLogPath(const CliContext& context) {
    auto backend = OpenSettingsBackend(ResolveSettingsPath(context.settingsFile));
    std::string error;
    const ConsoleSettings settings = ReadConsoleSettings(*backend, DefaultLogFilePath(), error);
    if (!error.empty()) std::fprintf(stderr, "arvenzactl: %s\narvenzactl: using the default settings\n", error.c_str());
    return settings.logFilePath;
}

struct SaveOptions {
    std::string target;
    std::vector<std::string> kinds;
    std::string since, until, file;
};

// A missing log still produces a copy, an empty one. After damage the copy holds the entries
// before the bad line, yet the exit code is kExitFailure, so a script can tell a partial copy from
// a full one.
int SaveLog(const CliContext& context, const SaveOptions& options) {
    LogFilter filter;
    std::string error;
    if (!BuildLogFilter(options.kinds, options.since, options.until, filter, error)) {
        std::fprintf(stderr, "arvenzactl: %s\n", error.c_str());
        return kExitUsage;
    }
    // The settings are read only when no file was named.
    const std::string path = options.file.empty() ? ConfiguredLogPath(context) : options.file;
    const LogReadResult result = ReadLogFile(path, filter);
    if (!result.opened) std::fprintf(stderr, "arvenzactl: there is no log file at %s; the copy is empty\n", path.c_str());
    // What was read before a damaged line is saved, as the viewer lists it.
    if (!SaveLogRecords(options.target, result.records, error)) {
        std::fprintf(stderr, "arvenzactl: %s %s (%s)\n", kCannotCreateFile, options.target.c_str(), error.c_str());
        return kExitFailure;
    }
    if (result.Damaged()) {
        std::fprintf(stderr,
                     "arvenzactl: the log file %s is damaged at line %d; only the %zu entries before it were saved\n",
                     path.c_str(), result.damagedLine, result.records.size());
        return kExitFailure;
    }
    std::printf("Saved %zu entries to %s.\n", result.records.size(), options.target.c_str());
    return kExitOk;
}

bool Confirmed(const std::string& path) {
    std::printf("Delete the event log %s? Its entries are lost. [y/N] ", path.c_str());
    // The prompt has no line end, so a line-buffered stdout would hold it back while fgets waits.
    std::fflush(stdout);
    char line[64];
    // End of input counts as no; the line break finishes the prompt's line.
    if (!std::fgets(line, sizeof line, stdin)) {
        std::fputc('\n', stdout);
        return false;
    }
    // Only the first character counts: "yes" confirms, an empty line does not.
    return line[0] == 'y' || line[0] == 'Y';
}

int ClearLog(const CliContext& context, bool yes) {
    const std::string path = ConfiguredLogPath(context);
    if (!yes) {
        // Without a terminal nobody can answer, so the command refuses instead of taking piped
        // input for consent.
        if (!::isatty(STDIN_FILENO)) {
            std::fprintf(stderr, "arvenzactl: log clear deletes the event log %s; confirm with --yes\n", path.c_str());
            return kExitUsage;
        }
        // Declining is reported as a failure, because the log was not cleared.
        if (!Confirmed(path)) return kExitFailure;
    }
    std::string error;
    if (!ClearLogFile(path, error)) {
        std::fprintf(stderr, "arvenzactl: cannot delete the log file %s: %s\n", path.c_str(), error.c_str());
        return kExitFailure;
    }
    std::printf("The event log %s is cleared; the next entry starts it again.\n", path.c_str());
    return kExitOk;
}

}  // namespace

void RegisterLogFileCommands(CLI::App& app, CliContext& context) {
    // RegisterLogCommands must have run before: get_subcommand throws if `log` does not exist yet.
    CLI::App* log = app.get_subcommand("log");

    auto* save = log->add_subcommand("save", "save the event log's entries as the console's \"Save as...\" does");
    auto saveOptions = std::make_shared<SaveOptions>();
    save->add_option("FILE", saveOptions->target, "the copy to write (emptied when it exists)")->required();
    save->add_option("--kind", saveOptions->kinds, "kinds to save: I, W, E (or regular, warning, critical)")
        ->delimiter(',');
    save->add_option("--since", saveOptions->since, "first time to save: YYYY-MM-DD[ HH:MM[:SS]]");
    save->add_option("--until", saveOptions->until, "last time to save: YYYY-MM-DD[ HH:MM[:SS]]");
    save->add_option("--file", saveOptions->file, "read this log file instead of the configured one");
    save->callback([&context, saveOptions] {
        context.action = [&context, saveOptions] { return SaveLog(context, *saveOptions); };
    });

    auto* clear = log->add_subcommand("clear", "delete the event log file (the next entry starts it again)");
    // Shared with the callback and the action, since the flag is written during parsing, after
    // this function has returned.
    auto yes = std::make_shared<bool>(false);
    clear->add_flag("--yes", *yes, "do not ask (needed without a terminal)");
    clear->callback([&context, yes] { context.action = [&context, yes] { return ClearLog(context, *yes); }; });
}

}  // namespace arvenza::cli
