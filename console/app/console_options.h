// The console's command line. Its own options are taken out first, wherever
// they stand; the remaining words then decide the tray switch.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace arvenza::console {

struct ConsoleOptions {
    std::optional<std::string> driverPath;    // --driver PATH
    std::optional<std::string> adapterDir;    // --adapter DIR
    std::optional<std::string> settingsFile;  // --settings FILE
    std::optional<std::string> instanceName;  // --instance NAME: single-instance name (tests)
    bool startInTray = false;
    bool showVersion = false;  // --version: print the version and leave
    std::vector<std::string> remaining;  // what the tray rule saw
    std::string error;                   // a console option without its value
};

// The words of the command line as typed, without the program name. Read
// them before the toolkit starts: it takes its own switches (-reverse,
// -style, ...) out of argv, and the tray rule must see those too.
std::vector<std::string> CommandLineWords(int argc, const char* const* argv);

// `arguments` excludes the program name. Console options take their value
// as the next word or after "=" (--adapter=DIR).
ConsoleOptions ParseConsoleOptions(const std::vector<std::string>& arguments);

// The tray rule: a switch is a word that begins with "/" or "-"; the switch
// "tray" (either switch character, any case) sets the flag, any other switch
// clears it again, so the last switch decides. Words without a switch
// character change nothing.
bool TraySwitchSet(const std::vector<std::string>& words);

}  // namespace arvenza::console
