// The settings store: the file syntax, the reader's rules, the write-back
// order and the Log Options validation.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <vector>

#include <gtest/gtest.h>

#include "settings/console_settings.h"
#include "settings/registry_file_backend.h"
#include "settings/settings_location.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::TempFolder;
using testing::WriteWhole;

// Exercises the settings store from file text up to the path rules. Parser tests work on strings
// alone; reader and writer tests put a file in a TempFolder, run ReadConsoleSettings or
// WriteConsoleSettings through a RegistryFileBackend, then look at the resulting struct, the error
// text and the bytes on disk. Where a save must be shown to have reached the disk, a second
// backend on the same path reads it back, so nothing remembered by the first can hide a loss.
// RecordingBackend replaces the file where the order of writes and the stop at a failure matter.
// The closing tests feed plain inputs to the size check and to the functions that choose paths.
constexpr const char* kKeyLine = "[HKEY_LOCAL_MACHINE\\Software\\Quenlow\\Quenlow RAID Administrator]\n";
constexpr const char* kDefaultLog = "/opt/arvenza/RAID.LOG";

std::string SettingsFile(const std::string& values) { return std::string("REGEDIT4\n\n") + kKeyLine + values; }

// ---- file syntax -------------------------------------------------------

TEST(RegistryText, ReadsStringsNumbersAndEscapes) {
    SettingEntries entries;
    int line = 0;
    std::string error;
    // Line ends are mixed on purpose, CRLF on the first two lines and LF on the rest, and both
    // must parse alike. The last entry repeats FileSize in another case, with DWORD in capitals
    // too.
    const std::string text = SettingsFile(
        "; a comment\r\n"
        "\"LogFile\"=\"C:\\\\logs\\\\RAID.LOG\"\r\n"
        "\"FileSize\"=dword:00000400\n"
        "\"Server\"=\"say \\\"hi\\\"\"\n"
        "\"filesize\"=DWORD:ffffffff\n");
    ASSERT_TRUE(ParseRegistryText(text, entries, line, error)) << error;
    ASSERT_EQ(entries.size(), 3u);  // names compare without case: the last FileSize wins
    EXPECT_EQ(std::get<std::string>(entries[0].second), "C:\\logs\\RAID.LOG");
    // A repeated name replaces the value but keeps the place of its first appearance: 0x400 was
    // stored at index 1, and 0xffffffff takes it over there, so Server stays at index 2. The value
    // is also the largest a uint32_t holds.
    EXPECT_EQ(std::get<uint32_t>(entries[1].second), 0xffffffffu);
    EXPECT_EQ(std::get<std::string>(entries[2].second), "say \"hi\"");

    // Serializing and parsing again must give equal entries, in the same order and with the same
    // types. This would fail if a backslash or quote were escaped on one side and not undone on
    // the other.
    SettingEntries again;
    ASSERT_TRUE(ParseRegistryText(SerializeRegistryText(entries), again, line, error)) << error;
    EXPECT_EQ(again, entries);
}

TEST(RegistryText, NamesTheLineOfEachMistake) {
    const struct {
        const char* values;
        int line;  // counted in the whole file; the values start on line 4
        const char* says;
    } cases[] = {
        {"\"FileSize\"=dword:1234567890\n", 4, "eight hex digits"},
        {"\"FileSize\"=dword:12g4\n", 4, "hex digits"},
        {"\"LogFile\"=\"open\n", 4, "closing quote"},
        {"\"LogFile\"=\"a\"b\n", 4, "after the closing quote"},
        {"\"LogFile\"=\"a\\x\"\n", 4, "escape"},
        {"\"LogFile\"\n", 4, "'='"},
        {"LogFile=\"a\"\n", 4, "value line"},
        {"\"FileSize\"=hex:00,04\n", 4, "quoted string or dword"},
        {"\"Send\"=\"1\"\n\n[HKEY_CURRENT_USER\\Other]\n", 6, "unknown key"},
    };
    for (const auto& c : cases) {
        SettingEntries entries;
        int line = 0;
        std::string error;
        EXPECT_FALSE(ParseRegistryText(SettingsFile(c.values), entries, line, error)) << c.values;
        EXPECT_EQ(line, c.line) << c.values;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.values << " -> " << error;
        // A failed parse hands back no entries, even when good lines came before the mistake. The
        // unknown key row proves it: its Send line is valid, yet nothing of it may come out.
        EXPECT_TRUE(entries.empty());
    }
}

// ---- the reader's rules ----------------------------------------------

struct ReadCase {
    const char* name;
    std::string values;
    ConsoleSettings expected;
};

// The values go into ConsoleSettings by position, so this order must follow the order of its
// members. The final {} leaves the mail options empty; the tests that need them set them by name.
ConsoleSettings Expect(std::string path, uint32_t size, bool mail, std::string server, std::string to) {
    return {std::move(path), size, mail, std::move(server), std::move(to), {}};
}

TEST(ConsoleSettingsReader, AppliesTheRegistryRules) {
    // The three lengths surround the limit. A text must fit in under 64 bytes with its terminating
    // zero: 62 + 1 = 63 passes, while 63 + 1 = 64 is already refused and the default is used
    // instead.
    const std::string chars62(62, 'a'), chars63(63, 'b'), chars64(64, 'c');
    const std::string trio = "\"Send\"=\"1\"\n\"Server\"=\"mail.example\"\n\"Direction\"=\"root@example\"\n";
    // Numbers in the file are hexadecimal, so dword:00000032 is expected as 50. Mail is on only if
    // Send is "1" and both Server and Direction are usable; if either is absent, too long or of
    // the wrong type, both texts come back empty as well. With Send "yes" the texts survive and
    // only the flag is off. The stored zero shows that the reader doesn't apply the 50 to 10000
    // range of ParseLogSizeLimit.
    const std::vector<ReadCase> cases = {
        {"nothing stored", "", Expect(kDefaultLog, 1024, false, "", "")},
        {"everything stored", "\"LogFile\"=\"/x/RAID.LOG\"\n\"FileSize\"=dword:00000032\n" + trio,
         Expect("/x/RAID.LOG", 50, true, "mail.example", "root@example")},
        {"62 characters fit", "\"LogFile\"=\"" + chars62 + "\"\n", Expect(chars62, 1024, false, "", "")},
        {"63 characters need 64 bytes", "\"LogFile\"=\"" + chars63 + "\"\n", Expect(kDefaultLog, 1024, false, "", "")},
        {"64 characters", "\"LogFile\"=\"" + chars64 + "\"\n", Expect(kDefaultLog, 1024, false, "", "")},
        {"FileSize as a string", "\"FileSize\"=\"2048\"\n", Expect(kDefaultLog, 1024, false, "", "")},
        {"LogFile as a number", "\"LogFile\"=dword:00000001\n", Expect(kDefaultLog, 1024, false, "", "")},
        {"Send 1 without Direction", "\"Send\"=\"1\"\n\"Server\"=\"mail.example\"\n",
         Expect(kDefaultLog, 1024, false, "", "")},
        {"Server as a number", "\"Send\"=\"1\"\n\"Server\"=dword:00000019\n\"Direction\"=\"root@example\"\n",
         Expect(kDefaultLog, 1024, false, "", "")},
        {"Direction too long", "\"Send\"=\"1\"\n\"Server\"=\"m\"\n\"Direction\"=\"" + chars64 + "\"\n",
         Expect(kDefaultLog, 1024, false, "", "")},
        {"Send other than 1 keeps the texts",
         "\"Send\"=\"yes\"\n\"Server\"=\"mail.example\"\n\"Direction\"=\"root@example\"\n",
         Expect(kDefaultLog, 1024, false, "mail.example", "root@example")},
        {"FileSize zero is taken as stored", "\"FileSize\"=dword:0\n", Expect(kDefaultLog, 0, false, "", "")},
    };
    TempFolder folder;
    for (const auto& c : cases) {
        const std::string path = folder.File("settings.reg");
        // One path serves every case. WriteWhole truncates the file first, and a new backend is
        // made for each round, so no value carries over from the case before.
        WriteWhole(path, SettingsFile(c.values));
        RegistryFileBackend backend(path);
        std::string error;
        const ConsoleSettings read = ReadConsoleSettings(backend, kDefaultLog, error);
        // A value of the wrong type or length is replaced quietly. An error is kept for a file
        // that can't be read or parsed, as the damaged and unreadable file tests show.
        EXPECT_EQ(error, "") << c.name;
        EXPECT_EQ(read.logFilePath, c.expected.logFilePath) << c.name;
        EXPECT_EQ(read.logSizeLimitKB, c.expected.logSizeLimitKB) << c.name;
        EXPECT_EQ(read.mailEnabled, c.expected.mailEnabled) << c.name;
        EXPECT_EQ(read.smtpServer, c.expected.smtpServer) << c.name;
        EXPECT_EQ(read.mailRecipient, c.expected.mailRecipient) << c.name;
    }
}

TEST(ConsoleSettingsReader, MissingFileGivesDefaultsAndCreatesNothing) {
    TempFolder folder;
    // The parent folder is missing too, so a read that prepared the place for a later save would
    // be caught by the check at the end.
    const std::string path = folder.File("sub/settings.reg");
    RegistryFileBackend backend(path);
    std::string error;
    const ConsoleSettings read = ReadConsoleSettings(backend, kDefaultLog, error);
    EXPECT_EQ(error, "");
    EXPECT_EQ(read.logFilePath, kDefaultLog);
    EXPECT_EQ(read.logSizeLimitKB, kDefaultLogSizeLimitKB);
    EXPECT_FALSE(std::filesystem::exists(folder.File("sub")));
}

TEST(ConsoleSettingsReader, DamagedFileIsReportedKeptAndSetAsideOnSave) {
    TempFolder folder;
    const std::string path = folder.File("settings.reg");
    const std::string damaged = SettingsFile("\"FileSize\"=dword:00000064\n\"Send\"=\"1\n");
    WriteWhole(path, damaged);

    RegistryFileBackend backend(path);
    std::string error;
    const ConsoleSettings read = ReadConsoleSettings(backend, kDefaultLog, error);
    EXPECT_NE(error.find(path + ":5:"), std::string::npos) << error;
    EXPECT_EQ(read.logSizeLimitKB, kDefaultLogSizeLimitKB);  // the values before the fault count for nothing
    EXPECT_EQ(ReadWhole(path), damaged);                     // reading never rewrites

    // The save starts from the defaults that the failed read returned, with one changed value. It
    // must succeed despite the damage, because the old text is first kept under DamagedCopyPath.
    ConsoleSettings saved = read;
    saved.logSizeLimitKB = 300;
    ASSERT_TRUE(WriteConsoleSettings(backend, saved, error)) << error;
    EXPECT_EQ(ReadWhole(backend.DamagedCopyPath()), damaged);  // saving over it loses nothing

    // A new backend has to load from disk, so the 300 and the empty error prove that the damaged
    // file was really replaced by one that parses.
    RegistryFileBackend again(path);
    EXPECT_EQ(ReadConsoleSettings(again, kDefaultLog, error).logSizeLimitKB, 300u);
    EXPECT_EQ(error, "");
}

TEST(ConsoleSettingsReader, UnreadableFileIsReportedWithDefaults) {
    TempFolder folder;
    const std::string path = folder.File("settings.reg");
    ASSERT_EQ(mkdir(path.c_str(), 0755), 0);  // a folder cannot be read as the file
    RegistryFileBackend backend(path);
    std::string error;
    const ConsoleSettings read = ReadConsoleSettings(backend, kDefaultLog, error);
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_EQ(read.logFilePath, kDefaultLog);
    EXPECT_EQ(read.logSizeLimitKB, kDefaultLogSizeLimitKB);
}

TEST(ConsoleSettingsReader, UnreadableFileIsNeverSavedOver) {
    TempFolder folder;
    const std::string path = folder.File("settings.reg");
    // A link to itself cannot be opened, even by root, as a file without
    // read access cannot; saving would replace it and every value behind it.
    ASSERT_EQ(symlink(path.c_str(), path.c_str()), 0);
    // The same backend is used for the failed read and for the save, as a program would do it.
    // Unlike a damaged file, whose text can be copied aside, an unreadable one has no text to
    // keep, so the save must be refused.
    RegistryFileBackend backend(path);
    std::string error;
    ConsoleSettings settings = ReadConsoleSettings(backend, kDefaultLog, error);
    ASSERT_FALSE(error.empty());
    settings.logSizeLimitKB = 300;
    EXPECT_FALSE(WriteConsoleSettings(backend, settings, error));
    EXPECT_NE(error.find("cannot read the settings file"), std::string::npos) << error;
    // The link itself must still be there. A save by rename would have put a regular file in its
    // place, and this check would then fail.
    EXPECT_TRUE(std::filesystem::is_symlink(path));
}

// ---- write-back ------------------------------------------------------

// Records the order of writes and fails the write of one chosen name.
class RecordingBackend : public SettingsBackend {
public:
    // `failOn` is compared with the exact value name. Left at its default it refuses none of the
    // names the writer uses, which gives the run where everything succeeds.
    explicit RecordingBackend(std::string failOn = "") : failOn_(std::move(failOn)) {}
    bool Open(std::string&) override { return true; }
    std::optional<SettingValue> Read(const std::string& name) const override {
        auto it = values.find(name);
        // The two branches have different types, nullopt and a SettingValue, so the second is
        // spelled out as an optional to give the expression one type.
        return it == values.end() ? std::nullopt : std::optional<SettingValue>(it->second);
    }
    bool Write(const std::string& name, const SettingValue& value, std::string& error) override {
        // The attempt is noted before the refusal is decided. The refused name therefore appears
        // in `attempts` but not in `values`, and the test needs that difference to see where the
        // writer stopped.
        attempts.push_back(name);
        if (name == failOn_) {
            error = "refused";
            return false;
        }
        values[name] = value;
        return true;
    }
    std::string Location() const override { return "memory"; }

    // Kept apart from `values` because the map sorts by name and would lose the order of the
    // calls.
    std::vector<std::string> attempts;
    std::map<std::string, SettingValue> values;

private:
    std::string failOn_;
};

TEST(ConsoleSettingsWriter, WritesInOrderAndStopsAtTheFirstFailure) {
    const ConsoleSettings settings = Expect("/l/RAID.LOG", 300, true, "mail:2525", "root@example");
    // Exactly these five names are expected, although ConsoleSettings also carries mail options:
    // those are empty here with nothing stored before, and they cause no write. A change to that
    // shows up here first.
    const std::vector<std::string> order = {"LogFile", "FileSize", "Send", "Server", "Direction"};

    RecordingBackend all;
    std::string error;
    ASSERT_TRUE(WriteConsoleSettings(all, settings, error));
    EXPECT_EQ(all.attempts, order);
    EXPECT_EQ(std::get<std::string>(all.values["Send"]), "1");
    EXPECT_EQ(std::get<uint32_t>(all.values["FileSize"]), 300u);

    for (size_t failing = 0; failing < order.size(); ++failing) {
        RecordingBackend backend(order[failing]);
        EXPECT_FALSE(WriteConsoleSettings(backend, settings, error));
        // The attempts must be the names up to and including the refused one. With failing = 2
        // they are LogFile, FileSize and Send, and `values` holds the first 2. Nothing is rolled
        // back and nothing later is tried.
        EXPECT_EQ(backend.attempts, std::vector<std::string>(order.begin(), order.begin() + failing + 1));
        EXPECT_EQ(backend.values.size(), failing);  // the values before the failure stay
    }
}

TEST(ConsoleSettingsWriter, FileTextRoundTripsAndRefusesLineBreaks) {
    TempFolder folder;
    const std::string path = folder.File("etc/arvenza/settings.reg");  // folders are made on the first save
    RegistryFileBackend backend(path);
    std::string error;
    // The path contains quotes and the recipient a backslash, so both escapes are checked in the
    // exact file text. The size 1024 is written as eight hex digits, 00000400. Server and
    // Direction are stored even with mail off, so turning it off doesn't forget them.
    ASSERT_TRUE(WriteConsoleSettings(backend, Expect("/l/R \"1\".LOG", 1024, false, "", "a\\b"), error)) << error;
    EXPECT_EQ(ReadWhole(path), SettingsFile("\"LogFile\"=\"/l/R \\\"1\\\".LOG\"\n"
                                            "\"FileSize\"=dword:00000400\n"
                                            "\"Send\"=\"0\"\n"
                                            "\"Server\"=\"\"\n"
                                            "\"Direction\"=\"a\\\\b\"\n"));

    const std::string before = ReadWhole(path);
    // The syntax holds one value per line, so a raw line break would cut the text in two and leave
    // a file that no longer parses. The size differs from the stored one as well, so comparing the
    // whole file also shows that no other value slipped through.
    EXPECT_FALSE(WriteConsoleSettings(backend, Expect("/l/x\nFileSize", 50, false, "", ""), error));
    EXPECT_EQ(ReadWhole(path), before);
    EXPECT_NE(error.find("line break"), std::string::npos);
}

TEST(ConsoleSettingsWriter, UnwritableFolderFails) {
    TempFolder folder;
    const std::string blocker = folder.File("file");
    WriteWhole(blocker, "x");
    // Making the folder fails because a path component is a regular file. That holds for root too,
    // whereas removing write permission would not stop a test run as root.
    RegistryFileBackend backend(blocker + "/settings.reg");  // a file stands where the folder should be
    std::string error;
    EXPECT_FALSE(WriteConsoleSettings(backend, ConsoleSettings{}, error));
    EXPECT_FALSE(error.empty());
}

// ---- Log Options validation -----------------------------------------

TEST(LogSizeLimit, AcceptsFiftyToTenThousand) {
    // Text that isn't a plain run of digits gets the "positive integer" message, and digits
    // outside the range get the range message, which includes 0. Spaces around the number are
    // accepted, but not a unit after it. The row of twenty nines exceeds even 64 bits and must
    // count as too large, not wrap round into the range.
    const struct {
        const char* text;
        std::optional<uint32_t> value;
        const char* message;
    } cases[] = {
        {"50", 50, ""},
        {"10000", 10000, ""},
        {" 1024 ", 1024, ""},
        {"000000050", 50, ""},  // leading zeros do not make a number larger
        {"49", std::nullopt, "Please enter an integer between 50 and 10000."},
        {"10001", std::nullopt, "Please enter an integer between 50 and 10000."},
        {"99999999999999999999", std::nullopt, "Please enter an integer between 50 and 10000."},
        {"0", std::nullopt, "Please enter an integer between 50 and 10000."},
        {"", std::nullopt, "Please enter a positive integer."},
        {"-50", std::nullopt, "Please enter a positive integer."},
        {"1e3", std::nullopt, "Please enter a positive integer."},
        {"12 KB", std::nullopt, "Please enter a positive integer."},
    };
    for (const auto& c : cases) {
        // Starts empty for each row, since an accepted number must leave no message behind.
        std::string message;
        EXPECT_EQ(ParseLogSizeLimit(c.text, message), c.value) << c.text;
        EXPECT_EQ(message, c.message) << c.text;
    }
}

// ---- locations -------------------------------------------------------

TEST(SettingsLocation, OptionThenEnvironmentThenRootThenUserFolder) {
    // The inputs pile up and are never cleared, so each step shows that the newly set one wins
    // over all those set before it. Reordering the steps would lose that proof. Being root, for
    // example, has to beat an XDG folder that is still set.
    SettingsPathInputs in;
    in.home = "/home/ann";
    EXPECT_EQ(SettingsPathFor(in), "/home/ann/.config/arvenza/settings.reg");
    in.xdgConfigHome = "/cfg";
    EXPECT_EQ(SettingsPathFor(in), "/cfg/arvenza/settings.reg");
    in.isRoot = true;
    EXPECT_EQ(SettingsPathFor(in), "/etc/arvenza/settings.reg");
    in.environment = "/env.reg";
    EXPECT_EQ(SettingsPathFor(in), "/env.reg");
    in.option = "/opt.reg";
    EXPECT_EQ(SettingsPathFor(in), "/opt.reg");

    // From here the real environment is used. The variable outranks both the root and the user
    // folder, so the result is the same whoever runs the test.
    setenv(kSettingsEnvironmentVariable, "/from/env.reg", 1);
    EXPECT_EQ(ResolveSettingsPath(std::nullopt), "/from/env.reg");
    EXPECT_EQ(ResolveSettingsPath(std::string("/from/option.reg")), "/from/option.reg");
    // The environment belongs to the whole process, so a variable left set would change the path
    // seen by tests that run later.
    unsetenv(kSettingsEnvironmentVariable);
}

TEST(SettingsLocation, DefaultLogBesideTheProgramOnlyInTheBuildTree) {
    struct Case {
        const char* programDirectory;
        bool inBuildTree;
        bool isRoot;
        std::optional<std::string> xdgStateHome;
        const char* expected;
    };
    // The build tree wins even for root. Outside it root gets /var/log and ignores the XDG state
    // folder, while other users get that folder or, without it, .local/state under home. The last
    // row has no program directory: there is nothing to put the log beside, so the user folder is
    // used although inBuildTree is set. Directories end in a slash because the file name is
    // appended directly.
    const Case cases[] = {
        {"/src/build/bin/", true, false, std::nullopt, "/src/build/bin/RAID.LOG"},
        {"/src/build/bin/", true, true, std::nullopt, "/src/build/bin/RAID.LOG"},
        // Installed, even to a writable folder: never beside itself.
        {"/usr/bin/", false, true, std::nullopt, "/var/log/arvenza/RAID.LOG"},
        {"/home/ann/opt/bin/", false, true, std::string("/st"), "/var/log/arvenza/RAID.LOG"},
        {"/home/ann/opt/bin/", false, false, std::nullopt, "/home/ann/.local/state/arvenza/RAID.LOG"},
        {"/usr/bin/", false, false, std::string("/st"), "/st/arvenza/RAID.LOG"},
        {"", true, false, std::nullopt, "/home/ann/.local/state/arvenza/RAID.LOG"},
    };
    for (const Case& c : cases) {
        LogPathInputs in;
        in.programDirectory = c.programDirectory;
        in.inBuildTree = c.inBuildTree;
        in.isRoot = c.isRoot;
        in.xdgStateHome = c.xdgStateHome;
        in.home = "/home/ann";
        EXPECT_EQ(DefaultLogFilePathFor(in), c.expected) << c.programDirectory << " root " << c.isRoot;
    }

    // This test program runs from the build tree, so the log sits beside it.
    EXPECT_EQ(DefaultLogFilePath(), ProgramDirectory() + "RAID.LOG");
}

}  // namespace
}  // namespace arvenza

namespace arvenza {
namespace {

TEST(MailOptionSettings, RoundTripUnboundByTheShortBufferAndClearable) {
    TempFolder folder;
    const std::string path = folder.File("settings.reg");
    // 13 + 200 + 9 = 222 characters, far over the 62 that LogFile, Server and Direction may have.
    // It must come back whole, not be dropped in favour of a default.
    const std::string longPath = "/etc/arvenza/" + std::string(200, 'p') + "/password";
    ConsoleSettings settings;
    settings.logFilePath = "/l/RAID.LOG";
    settings.mailOptions = {"raid@example.org", "starttls", "alerts", longPath, "/etc/ssl/own-ca.pem"};
    std::string error;
    {
        // The inner scope ends this backend before the next one reads, so the values can only come
        // from the file.
        RegistryFileBackend backend(path);
        ASSERT_TRUE(backend.Open(error)) << error;
        ASSERT_TRUE(WriteConsoleSettings(backend, settings, error)) << error;
    }
    RegistryFileBackend reread(path);
    const ConsoleSettings read = ReadConsoleSettings(reread, kDefaultLog, error);
    EXPECT_EQ(read.mailOptions.sender, "raid@example.org");
    EXPECT_EQ(read.mailOptions.security, "starttls");
    EXPECT_EQ(read.mailOptions.user, "alerts");
    EXPECT_EQ(read.mailOptions.passwordFile, longPath);
    EXPECT_EQ(read.mailOptions.caFile, "/etc/ssl/own-ca.pem");

    // Emptied values are stored empty, not left behind.
    ConsoleSettings cleared = read;
    cleared.mailOptions = {};
    ASSERT_TRUE(WriteConsoleSettings(reread, cleared, error)) << error;
    RegistryFileBackend third(path);
    EXPECT_EQ(ReadConsoleSettings(third, kDefaultLog, error).mailOptions.user, "");
    // The file text is checked because reading alone can't tell the cases apart: an absent User
    // and an empty one would both come back as "". Compare the first save with empty options,
    // which writes no such line.
    EXPECT_NE(ReadWhole(path).find("\"User\"=\"\"\n"), std::string::npos);
}

}  // namespace
}  // namespace arvenza
