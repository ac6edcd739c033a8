// Log Options' OK: the size check, the focus on Cancel, the write order and
// its failure, and what the application is handed.
#include <gtest/gtest.h>

#include "dialog_recorders.h"
#include "settings/log_options_form.h"
#include "settings/registry_file_backend.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::TempFolder;
using testing::dialogs::RecordingUser;

// Records the names written; refuses from the `failAt`-th write on.
class ScriptedBackend : public SettingsBackend {
public:
    std::vector<std::string> written;
    // Negative means no write is refused.
    int failAt = -1;
    bool Open(std::string&) override { return true; }
    std::optional<SettingValue> Read(const std::string&) const override { return std::nullopt; }
    bool Write(const std::string& name, const SettingValue&, std::string& error) override {
        // Only accepted writes are counted, so once the limit is reached the count stops growing
        // and later writes are refused too. With 3, three names are recorded and the fourth write
        // fails.
        if (failAt >= 0 && static_cast<int>(written.size()) >= failAt) {
            error = "refused";
            return false;
        }
        written.push_back(name);
        return true;
    }
    std::string Location() const override { return "script"; }
};

// Keeps each settings object it is handed; an empty list shows that the application was told
// nothing.
struct Owner : LogOptionsOwner {
    std::vector<ConsoleSettings> applied;
    void ApplyLogOptions(const ConsoleSettings& s) override { applied.push_back(s); }
};

ConsoleSettings Current() {
    ConsoleSettings s;
    s.logFilePath = "/var/log/RAID.LOG";
    s.logSizeLimitKB = 1024;
    return s;
}

// Starts from the fields of the current settings and changes all that the tests look at, so a
// value that shows up in the result must have come from the form.
LogOptionsFields Fields(const std::string& size) {
    LogOptionsFields f = LogOptionsFieldsOf(Current());
    f.logFilePath = "/tmp/new.log";
    f.sizeText = size;
    f.sendMail = true;
    f.smtpServer = "127.0.0.1:2525";
    f.mailRecipient = "admin@example.test";
    return f;
}

TEST(LogOptionsOk, ABadSizeKeepsTheDialogAndWritesNothing) {
    struct Case {
        const char* size;
        const char* message;
    };
    // 49 and 10001 lie just outside the accepted range and get the range message. Text that is not
    // wholly a number, or is empty, gets the other one.
    const Case cases[] = {
        {"49", "Please enter an integer between 50 and 10000."},
        {"10001", "Please enter an integer between 50 and 10000."},
        {"12kb", "Please enter a positive integer."},
        {"", "Please enter a positive integer."},
    };
    for (const Case& c : cases) {
        ScriptedBackend backend;
        RecordingUser user;
        Owner owner;
        EXPECT_EQ(AcceptLogOptions(Fields(c.size), false, Current(), &backend, user, owner),
                  LogOptionsResult::InvalidSize)
            << c.size;
        ASSERT_EQ(user.prompts.size(), 1u) << c.size;
        EXPECT_EQ(user.prompts[0].text, c.message) << c.size;
        EXPECT_TRUE(backend.written.empty()) << c.size;
        EXPECT_TRUE(owner.applied.empty()) << c.size;
    }
}

TEST(LogOptionsOk, TheFocusOnCancelSavesNothing) {
    ScriptedBackend backend;
    RecordingUser user;
    Owner owner;
    // The size 49 would be refused on a normal OK. Getting Cancelled with no prompt shows that the
    // focus is looked at before the size is checked.
    EXPECT_EQ(AcceptLogOptions(Fields("49"), true, Current(), &backend, user, owner), LogOptionsResult::Cancelled);
    EXPECT_TRUE(backend.written.empty());
    EXPECT_TRUE(user.prompts.empty());
    EXPECT_TRUE(owner.applied.empty());
}

TEST(LogOptionsOk, WritesInOrderAndAFailedWriteKeepsTheApplicationsSettings) {
    ScriptedBackend backend;
    RecordingUser user;
    Owner owner;
    // 50 is the lowest size accepted; 10000, the highest, passes the check further down and fails
    // only at the write.
    ASSERT_EQ(AcceptLogOptions(Fields("50"), false, Current(), &backend, user, owner), LogOptionsResult::Saved);
    // Guards the `begin() + 5` below, which would run past the end of a shorter list. Only the
    // first five names are fixed here; more may follow them.
    ASSERT_GE(backend.written.size(), 5u);
    EXPECT_EQ(std::vector<std::string>(backend.written.begin(), backend.written.begin() + 5),
              (std::vector<std::string>{"LogFile", "FileSize", "Send", "Server", "Direction"}));
    ASSERT_EQ(owner.applied.size(), 1u);
    EXPECT_EQ(owner.applied[0].logFilePath, "/tmp/new.log");
    EXPECT_EQ(owner.applied[0].logSizeLimitKB, 50u);
    EXPECT_TRUE(owner.applied[0].mailEnabled);
    EXPECT_EQ(owner.applied[0].smtpServer, "127.0.0.1:2525");
    EXPECT_EQ(owner.applied[0].mailRecipient, "admin@example.test");

    ScriptedBackend failing;
    failing.failAt = 3;  // "Server"
    Owner untouched;
    EXPECT_EQ(AcceptLogOptions(Fields("10000"), false, Current(), &failing, user, untouched),
              LogOptionsResult::WriteFailed);
    // Writing stops at the first refusal, and the three names already written stay written. The
    // stored settings can therefore be partly new while the running application keeps its old
    // ones.
    EXPECT_EQ(failing.written, (std::vector<std::string>{"LogFile", "FileSize", "Send"}));
    EXPECT_EQ(user.prompts.back().text, "Fail to set log file path");
    EXPECT_EQ(user.prompts.back().caption, "Error");
    // The owner is called only after the writes have succeeded.
    EXPECT_TRUE(untouched.applied.empty());
    // A null backend is allowed and counts as a failed write.
    EXPECT_EQ(AcceptLogOptions(Fields("100"), false, Current(), nullptr, user, untouched),
              LogOptionsResult::WriteFailed);
}

TEST(LogOptionsOk, ATextTheSettingsCannotHoldIsRefusedWithTheCommandLinesMessage) {
    // The limit from both sides: 63 bytes is refused, 62 is the longest text that is saved.
    const std::string tooLong(63, 'x'), longest(62, 'x');
    // Pairs each form field with the setting it is saved to through member pointers, so one loop
    // body covers all three texts. `setting` is the name the shared check puts into its message.
    const struct {
        std::string LogOptionsFields::*field;
        std::string ConsoleSettings::*saved;
        LogOptionsResult result;
        const char* setting;
    } cases[] = {
        {&LogOptionsFields::logFilePath, &ConsoleSettings::logFilePath, LogOptionsResult::InvalidLogFile,
         kSettingLogFile},
        {&LogOptionsFields::smtpServer, &ConsoleSettings::smtpServer, LogOptionsResult::InvalidServer, kSettingServer},
        {&LogOptionsFields::mailRecipient, &ConsoleSettings::mailRecipient, LogOptionsResult::InvalidDirection,
         kSettingDirection},
    };
    for (const auto& c : cases) {
        ScriptedBackend backend;
        RecordingUser user;
        Owner owner;
        LogOptionsFields f = Fields("100");
        f.*c.field = tooLong;
        EXPECT_EQ(AcceptLogOptions(f, false, Current(), &backend, user, owner), c.result) << c.setting;
        std::string message;
        // Calls the check directly to get its wording, then expects the dialog to show exactly
        // that text, so both places refuse a value in the same words.
        ASSERT_FALSE(CheckStringSettingValue(c.setting, tooLong, message));
        EXPECT_EQ(message, std::string("\"") + c.setting +
                               "\" must be shorter than 63 bytes (a value of 63 bytes or more is ignored when read back)");
        ASSERT_EQ(user.prompts.size(), 1u) << c.setting;
        EXPECT_EQ(user.prompts[0].text, message);
        EXPECT_TRUE(backend.written.empty()) << c.setting;
        EXPECT_TRUE(owner.applied.empty()) << c.setting;

        // The same recorders are used again. The refused attempt left `owner.applied` empty, so
        // the single entry expected below comes from this save.
        f.*c.field = longest;
        EXPECT_EQ(AcceptLogOptions(f, false, Current(), &backend, user, owner), LogOptionsResult::Saved) << c.setting;
        ASSERT_EQ(owner.applied.size(), 1u);
        EXPECT_EQ(owner.applied[0].*c.saved, longest);
    }
    // What is saved reads back: through the real settings file.
    TempFolder folder;
    RegistryFileBackend file(folder.File("settings.reg"));
    std::string error;
    ASSERT_TRUE(file.Open(error)) << error;
    RecordingUser user;
    Owner owner;
    LogOptionsFields f = Fields("100");
    // The slash and 61 letters make 62 bytes, the longest path allowed.
    f.logFilePath = "/" + std::string(61, 'p');
    ASSERT_EQ(AcceptLogOptions(f, false, Current(), &file, user, owner), LogOptionsResult::Saved);
    // A second backend on the same path has to take the value from the file, not from the first
    // object's memory. The default passed to the read differs from the saved path, so falling back
    // to it would fail the test.
    RegistryFileBackend reread(folder.File("settings.reg"));
    EXPECT_EQ(ReadConsoleSettings(reread, "/default/RAID.LOG", error).logFilePath, f.logFilePath);
}

// The form's own fields decide, with no save beforehand. The report names the recipient only when
// one was entered, and when both fields are empty it names both in one message instead of stopping
// at the first.
TEST(LogOptionsTestMail, WithoutServerOrAddressNothingIsTriedAndTheEmptyFieldIsNamed) {
    const struct {
        const char* server;
        const char* address;
        const char* text;
    } cases[] = {
        {"", "admin@example.test",
         "The test mail to admin@example.test could not be sent: enter the SMTP Server first (\"Server\" is empty)"},
        {"127.0.0.1:2525", "", "The test mail could not be sent: enter the Email address first (\"Direction\" is empty)"},
        {"", "",
         "The test mail could not be sent: enter the SMTP Server and the Email address first (\"Server\" and "
         "\"Direction\" are empty)"},
    };
    for (const auto& c : cases) {
        LogOptionsFields f = Fields("100");
        f.smtpServer = c.server;
        f.mailRecipient = c.address;
        const MailDelivery delivery = SendTestMailWith(f);
        EXPECT_FALSE(delivery.delivered);
        // The report is built from the fields as well as the delivery result, since its opening
        // words depend on whether there is an address.
        const Prompt report = TestMailReport(f, delivery);
        EXPECT_EQ(report.caption, "Failure");
        EXPECT_EQ(report.text, c.text);
    }
}

}  // namespace
}  // namespace arvenza
