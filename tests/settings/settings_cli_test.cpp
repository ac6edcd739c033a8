// arvenzactl settings show|set: the Log Options validation and write-back
// from the command line.
#include <sys/stat.h>

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "loopback_port.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::RunArvenzactl;
using testing::TempFolder;
using testing::WriteWhole;

// GoogleTest builds a new fixture for each test, so every test starts with its own folder and no
// settings file. Run names that file on each call, and what one call sets the next one in the same
// test reads.
class SettingsCliTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip in SetUp also keeps the test's body from running, so a build without the program
        // reports skipped tests, not failed ones.
        if (!testing::ArvenzactlBuilt()) GTEST_SKIP() << "arvenzactl is not built";
    }
    testing::ProgramRun Run(std::vector<std::string> args) {
        args.insert(args.begin(), {"--settings", file});
        return RunArvenzactl(folder, args);
    }
    TempFolder folder;
    // Declared after the folder because its initializer uses it; members are built in the order
    // they are declared.
    const std::string file = folder.File("settings.reg");
};

TEST_F(SettingsCliTest, RefusesWhatLogOptionsRefuses) {
    // The limit counts bytes, not characters: a slash and 62 letters make 63, and so do 60
    // letters, an at sign and an accented letter of two bytes, though those are only 62
    // characters.
    const struct {
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {{"settings", "set", "FileSize", "49"}, "Please enter an integer between 50 and 10000."},
        {{"settings", "set", "FileSize", "10001"}, "Please enter an integer between 50 and 10000."},
        {{"settings", "set", "FileSize", "many"}, "Please enter a positive integer."},
        {{"settings", "set", "Send", "yes"}, "1"},
        {{"settings", "set", "Colour", "red"}, "unknown setting"},
        {{"settings", "set", "Security", "ssl"}, "none, starttls or tls"},
        {{"settings", "set", "Sender", "Vantrel Arvenza Console"}, "one mail address"},
        // A value the reader would take back as missing.
        {{"settings", "set", "LogFile", "/" + std::string(62, 'l')},
         "\"LogFile\" must be shorter than 63 bytes (a value of 63 bytes or more is ignored when read back)"},
        {{"settings", "set", "Server", std::string(63, 's')}, "\"Server\" must be shorter than 63 bytes"},
        {{"settings", "set", "Direction", std::string(60, 'd') + "@é"}, "\"Direction\" must be shorter than 63"},
    };
    for (const auto& c : cases) {
        const auto run = Run(c.args);
        EXPECT_EQ(run.exitCode, 2) << c.args[3];
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
        // The file never exists in this test, so a refused value must not even create it. The
        // fourth argument, the value, tells the cases apart.
        EXPECT_FALSE(std::filesystem::exists(file)) << c.args[3];
    }
}

// One name is given in lower case on purpose of the check: names are matched without regard to
// case, and the later calls must keep what the earlier ones wrote.
TEST_F(SettingsCliTest, SetWritesAllFiveAndShowReadsThemBack) {
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"filesize", "300"}, {"Send", "1"}, {"Server", "127.0.0.1:2525"}, {"Direction", "root@example"}})
        ASSERT_EQ(Run({"settings", "set", name, value}).exitCode, 0) << name;
    const auto show = Run({"settings", "show", "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    const auto json = nlohmann::json::parse(show.out);
    EXPECT_EQ(json["file_size"], 300);
    EXPECT_EQ(json["send"], "1");
    EXPECT_EQ(json["server"], "127.0.0.1:2525");
    EXPECT_EQ(json["direction"], "root@example");
    EXPECT_EQ(json["file"], file);
    const std::string text = ReadWhole(file);
    // 300 is 12c in hexadecimal, padded to eight digits. LogFile is not set above, yet its line
    // must be there and come first: if it were missing, find would give npos, which is less than
    // no position.
    EXPECT_LT(text.find("\"LogFile\""), text.find("\"FileSize\"=dword:0000012c"));
}

TEST_F(SettingsCliTest, MailConnectionValuesAreSetAndShownButNeverThePassword) {
    const std::string passwordFile = folder.File("password");
    WriteWhole(passwordFile, "Zq7-secret\n");
    // Set explicitly, so the umask does not matter. A password file that others can read is still
    // accepted, with exit code 0, but stderr advises tighter permissions.
    chmod(passwordFile.c_str(), 0644);
    const auto loose = Run({"settings", "set", "PasswordFile", passwordFile});
    EXPECT_EQ(loose.exitCode, 0);
    EXPECT_NE(loose.err.find("chmod 600"), std::string::npos) << loose.err;
    chmod(passwordFile.c_str(), 0600);
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"sender", "raid@example.org"}, {"Security", "STARTTLS"}, {"User", "raid"}, {"CAFile", "/etc/ssl/ca.pem"}})
        ASSERT_EQ(Run({"settings", "set", name, value}).exitCode, 0) << name;
    const auto show = Run({"settings", "show", "--json"});
    ASSERT_EQ(show.exitCode, 0) << show.err;
    const auto json = nlohmann::json::parse(show.out);
    EXPECT_EQ(json["sender"], "raid@example.org");
    // Given in capitals above and expected in lower case, so readers of the document meet one
    // spelling.
    EXPECT_EQ(json["security"], "starttls");
    EXPECT_EQ(json["user"], "raid");
    EXPECT_EQ(json["password_file"], passwordFile);
    EXPECT_EQ(json["ca_file"], "/etc/ssl/ca.pem");
    // Neither the JSON nor the text form may print the password, on either stream; the settings
    // hold only the path of the file it is in.
    for (const auto& run : {show, Run({"settings", "show"})}) {
        EXPECT_EQ(run.out.find("Zq7"), std::string::npos) << run.out;
        EXPECT_EQ(run.err.find("Zq7"), std::string::npos) << run.err;
    }
    EXPECT_EQ(ReadWhole(file).find("Zq7"), std::string::npos);

    // Back to plain mail with the login still set: refused, and said so.
    ASSERT_EQ(Run({"settings", "set", "Security", "none"}).exitCode, 0);
    // The change itself succeeds; the message about the login appears on stderr when the settings
    // are shown.
    EXPECT_NE(Run({"settings", "show"}).err.find("never sent in the clear"), std::string::npos);
}

TEST_F(SettingsCliTest, MailTestNamesTheEmptySettings) {
    const struct {
        std::vector<std::pair<std::string, std::string>> set;
        const char* says;
    } cases[] = {
        {{}, "mail is not set up: \"Server\" is empty (arvenzactl settings set Server HOST[:PORT]); \"Direction\" "
             "is empty (arvenzactl settings set Direction ADDRESS)\n"},
        {{{"Server", "127.0.0.1:2525"}}, "mail is not set up: \"Direction\" is empty (arvenzactl settings set "
                                         "Direction ADDRESS)\n"},
        {{{"Direction", "root@example"}}, "mail is not set up: \"Server\" is empty (arvenzactl settings set Server "
                                          "HOST[:PORT])\n"},
    };
    for (const auto& c : cases) {
        // All cases share one fixture, so the file is removed first. Otherwise the Server set in
        // the second case would still be there in the third, and nothing would be reported as
        // empty.
        std::filesystem::remove(file);
        for (const auto& [name, value] : c.set) ASSERT_EQ(Run({"settings", "set", name, value}).exitCode, 0);
        const auto run = Run({"mail-test"});
        EXPECT_EQ(run.exitCode, 1);
        EXPECT_NE(run.err.find(c.says), std::string::npos) << run.err;
    }
    // The longest value that reads back is taken.
    const std::string longest = "/" + std::string(61, 'l');
    // A slash and 61 letters make 62 bytes, one less than the shortest length refused above.
    ASSERT_EQ(Run({"settings", "set", "LogFile", longest}).exitCode, 0);
    EXPECT_NE(Run({"settings", "show"}).out.find(longest), std::string::npos);
}

TEST_F(SettingsCliTest, FailedMailTestNamesTheDefaultSender) {
    // Nothing listens on this port, so the connection fails without a mail server; 0 means that no
    // port was found.
    const uint16_t port = testing::ClosedLoopbackPort();
    ASSERT_NE(port, 0);
    ASSERT_EQ(Run({"settings", "set", "Server", "127.0.0.1:" + std::to_string(port)}).exitCode, 0);
    ASSERT_EQ(Run({"settings", "set", "Direction", "root@example"}).exitCode, 0);
    const auto run = Run({"mail-test"});
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_NE(run.err.find("the server could not be reached"), std::string::npos) << run.err;
    // The text is matched only up to the at sign, as what follows may differ between machines.
    EXPECT_NE(run.err.find("without \"Sender\" the mail comes from \"arvenza@"), std::string::npos) << run.err;
}

TEST_F(SettingsCliTest, DamagedFileIsNamedWithItsLine) {
    // The bad value is on the second line, hence the ":2:" expected after the file's name. The
    // command fails, yet still shows 1024 for the size it could not read.
    WriteWhole(file, "REGEDIT4\n\"FileSize\"=dword:zz\n");
    const auto show = Run({"settings", "show"});
    EXPECT_EQ(show.exitCode, 1);
    EXPECT_NE(show.err.find(file + ":2:"), std::string::npos) << show.err;
    EXPECT_NE(show.out.find("FileSize  = 1024"), std::string::npos) << show.out;

    // Setting a value on a damaged file works: the old bytes are kept beside it under ".damaged",
    // and the rewritten file then reads without error.
    ASSERT_EQ(Run({"settings", "set", "FileSize", "64"}).exitCode, 0);
    EXPECT_EQ(ReadWhole(file + ".damaged"), "REGEDIT4\n\"FileSize\"=dword:zz\n");
    EXPECT_EQ(Run({"settings", "show"}).exitCode, 0);
}

TEST_F(SettingsCliTest, EnvironmentVariableNamesTheFile) {
    const std::string other = folder.File("from-env.reg");
    const std::string setting = "ARVENZA_SETTINGS=" + other;
    // Calls RunArvenzactl directly, because Run would add --settings and name the fixture's file.
    // 77 is 4d in hexadecimal, and the fixture's own file must not appear.
    ASSERT_EQ(RunArvenzactl(folder, {"settings", "set", "FileSize", "77"}, {setting}).exitCode, 0);
    EXPECT_NE(ReadWhole(other).find("dword:0000004d"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
}  // namespace arvenza
