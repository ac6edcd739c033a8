/*
 * Turns the typed words into a ConsoleOptions in one pass. A table pairs each option that takes a
 * value with the field it fills; words that no option claims are kept in their order, and the tray
 * rule runs over those alone once the pass is done.
 */
#include "app/console_options.h"

#include <algorithm>
#include <cctype>

namespace arvenza::console {

namespace {

struct OptionSlot {
    const char* name;
    std::optional<std::string> ConsoleOptions::*field;
};

// A new option with a value needs only a row here and its field.
constexpr OptionSlot kOptions[] = {
    {"--driver", &ConsoleOptions::driverPath},
    {"--adapter", &ConsoleOptions::adapterDir},
    {"--settings", &ConsoleOptions::settingsFile},
    {"--instance", &ConsoleOptions::instanceName},
};

bool EqualsIgnoringCase(const std::string& a, const char* b) {
    const std::string other(b);
    // The size test comes first: std::equal takes its length from `a` and would read past a
    // shorter `other`.
    return a.size() == other.size() && std::equal(a.begin(), a.end(), other.begin(), [](char x, char y) {
               // std::tolower is undefined for negative values, which a plain char above 127 can
               // have.
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::vector<std::string> CommandLineWords(int argc, const char* const* argv) {
    std::vector<std::string> words;
    for (int i = 1; i < argc; ++i)
        if (argv[i]) words.emplace_back(argv[i]);
    return words;
}

ConsoleOptions ParseConsoleOptions(const std::vector<std::string>& arguments) {
    ConsoleOptions options;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& word = arguments[i];
        bool taken = false;
        if (word == "--version") {
            options.showVersion = true;
            continue;
        }
        for (const OptionSlot& slot : kOptions) {
            const std::string name(slot.name);
            if (word == name) {
                // The word still counts as taken, so it does not reach the tray rule. Only the
                // first such error is kept.
                if (i + 1 >= arguments.size()) {
                    if (options.error.empty()) options.error = "Option " + name + " needs a value.";
                } else {
                    // The next word is the value whatever it looks like: "--driver --version" sets
                    // the path to "--version" and prints no version. A repeated option overwrites
                    // its earlier value.
                    options.*slot.field = arguments[++i];
                }
                taken = true;
            } else if (word.rfind(name + "=", 0) == 0) {
                // "--adapter=" yields a set but empty value, which differs from an option not
                // given.
                options.*slot.field = word.substr(name.size() + 1);
                taken = true;
            }
            if (taken) break;
        }
        if (!taken) options.remaining.push_back(word);
    }
    options.startInTray = TraySwitchSet(options.remaining);
    return options;
}

bool TraySwitchSet(const std::vector<std::string>& words) {
    bool tray = false;
    for (const std::string& word : words) {
        if (word.empty() || (word[0] != '/' && word[0] != '-')) continue;
        // Assigned, not or-ed: "/tray -x" ends false and "-x /TRAY" true. "--tray" leaves "-tray"
        // after the first character, so it clears the flag.
        tray = EqualsIgnoringCase(word.substr(1), "tray");
    }
    return tray;
}

}  // namespace arvenza::console
