// --adapter, --settings and --driver read alike before and after the
// subcommand (a unit file writes `arvenzactl monitor --adapter DIR`), and
// a wrong one is still refused with a clear error.
#include <gtest/gtest.h>

#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

TEST(GlobalOptionsCliTest, AcceptedBeforeAndAfterTheSubcommandAlike) {
    ASSERT_TRUE(ArvenzactlBuilt());
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    TempFolder folder;
    const std::string settings = folder.File("settings.reg");
    ASSERT_EQ(RunArvenzactl(folder, {"--settings", settings, "settings", "set", "FileSize", "77"}).exitCode, 0);

    const std::vector<std::string> where = {"--adapter", sim.folder(), "--settings", settings};
    for (const std::vector<std::string>& command :
         {std::vector<std::string>{"list"}, {"status", "--json"}, {"settings", "show"}, {"log", "save", folder.File("copy.txt")}}) {
        SCOPED_TRACE(command[0]);
        std::vector<std::string> before = where;
        before.insert(before.end(), command.begin(), command.end());
        std::vector<std::string> after = command;
        after.insert(after.end(), where.begin(), where.end());
        std::vector<std::string> mixed = {"--adapter", sim.folder()};
        mixed.insert(mixed.end(), command.begin(), command.end());
        mixed.insert(mixed.end(), {"--settings", settings});
        const ProgramRun first = RunArvenzactl(folder, before);
        EXPECT_EQ(first.exitCode, 0) << first.err;
        for (const auto& args : {after, mixed}) {
            const ProgramRun other = RunArvenzactl(folder, args);
            EXPECT_EQ(other.exitCode, first.exitCode) << other.err;
            EXPECT_EQ(other.out, first.out);
        }
    }
    // The settings file given after a nested subcommand is the one read.
    const ProgramRun shown = RunArvenzactl(folder, {"settings", "show", "--settings", settings});
    EXPECT_NE(shown.out.find("FileSize  = 77"), std::string::npos) << shown.out;

    // --driver after the subcommand is used too: a library that is not there is named.
    const ProgramRun missing =
        RunArvenzactl(folder, {"list", "--adapter", sim.folder(), "--driver", folder.File("no-such-driver.so")});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_NE(missing.err.find("no-such-driver.so"), std::string::npos) << missing.err;

    // A value left out or an unknown option is still a usage error.
    for (const std::vector<std::string>& bad :
         {std::vector<std::string>{"list", "--adapter"}, {"monitor", "--adaptor", sim.folder()}}) {
        const ProgramRun refused = RunArvenzactl(folder, bad);
        EXPECT_EQ(refused.exitCode, 2) << bad.back();
        EXPECT_FALSE(refused.err.empty());
    }
}

}  // namespace
}  // namespace arvenza::testing
