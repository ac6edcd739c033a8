// The command line: the console's own options come out wherever they stand,
// then the tray rule decides on what is left.
#include <gtest/gtest.h>

#include "app/console_options.h"

namespace arvenza::console {
namespace {

TEST(TraySwitch, Table) {
    struct Case {
        std::vector<std::string> words;
        bool tray;
    };
    const Case cases[] = {
        {{}, false},
        {{"/tray"}, true},
        {{"-tray"}, true},
        {{"/TRAY"}, true},
        {{"-TrAy"}, true},
        {{"tray"}, false},             // no switch character
        {{"/tray", "tray"}, true},     // a plain word changes nothing
        {{"/tray", "-x"}, false},      // any later switch clears it
        {{"-x", "/tray"}, true},       // the last switch decides
        {{"/tray", "/tray"}, true},
        {{"--tray"}, false},           // "-tray" after the switch character
        {{"/trays"}, false},
        {{"/"}, false},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const auto& w : c.words) shown += w + " ";
        EXPECT_EQ(TraySwitchSet(c.words), c.tray) << shown;
    }
}

TEST(ConsoleOptions, OwnOptionsAreTakenOutBeforeTheTrayRule) {
    // "--adapter" would clear the tray flag if it were left in.
    const ConsoleOptions o = ParseConsoleOptions({"/tray", "--adapter", "/tmp/a", "--driver=/x/lib.so",
                                                  "--settings", "s.reg", "--instance", "t1"});
    EXPECT_TRUE(o.startInTray);
    EXPECT_EQ(o.adapterDir, "/tmp/a");
    EXPECT_EQ(o.driverPath, "/x/lib.so");
    EXPECT_EQ(o.settingsFile, "s.reg");
    EXPECT_EQ(o.instanceName, "t1");
    EXPECT_EQ(o.remaining, std::vector<std::string>{"/tray"});
    EXPECT_TRUE(o.error.empty());
}

TEST(ConsoleOptions, OptionValueIsNeverReadAsASwitch) {
    // The adapter folder "-tray" is a value, not the switch.
    const ConsoleOptions o = ParseConsoleOptions({"--adapter", "-tray"});
    EXPECT_FALSE(o.startInTray);
    EXPECT_EQ(o.adapterDir, "-tray");
}

TEST(ConsoleOptions, OtherSwitchAfterTheOptionsStillClears) {
    const ConsoleOptions o = ParseConsoleOptions({"--adapter", "d", "-tray", "--settings", "f", "/verbose"});
    EXPECT_FALSE(o.startInTray);
}

TEST(ConsoleOptions, MissingValueIsAnError) {
    const ConsoleOptions o = ParseConsoleOptions({"-tray", "--adapter"});
    EXPECT_EQ(o.error, "Option --adapter needs a value.");
    EXPECT_FALSE(o.adapterDir.has_value());
}

}  // namespace
}  // namespace arvenza::console
