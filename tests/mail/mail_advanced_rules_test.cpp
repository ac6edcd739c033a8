// The Advanced mail settings dialog's rules, driven without a window.
#include <sys/stat.h>

#include <vector>

#include <gtest/gtest.h>

#include "mail/mail_advanced_rules.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::TempFolder;
using testing::WriteWhole;

// Stands in for the message boxes: it answers Ok to every prompt and keeps each one, so a test can
// check both how many were shown and what they said.
class RecordingUser final : public UserInteraction {
public:
    std::vector<Prompt> prompts;
    PromptAnswer Ask(const Prompt& prompt) override {
        prompts.push_back(prompt);
        return PromptAnswer::Ok;
    }
};

TEST(MailAdvancedRules, FieldsFollowTheStoredValuesAndTheSecurityChoice) {
    // Stored names match in any letter case and an empty value counts as none. An unknown name
    // falls back to STARTTLS, so a typing error in the settings does not turn encryption off.
    const struct {
        const char* stored;
        const char* shown;
        bool tlsFields;
    } cases[] = {
        {"", kSecurityNone, false},
        {"NONE", kSecurityNone, false},
        {"starttls", kSecurityStartTls, true},
        {"TLS", kSecurityTls, true},
        {"bogus", kSecurityStartTls, true},  // never shown as plain
    };
    for (const auto& c : cases) {
        const MailAdvancedFields fields = MailAdvancedFieldsOf({"raid@example.org", c.stored, "u", "/p", "/ca"});
        EXPECT_EQ(fields.security, c.shown) << c.stored;
        EXPECT_EQ(TlsFieldsEnabled(fields), c.tlsFields) << c.stored;
        EXPECT_EQ(fields.sender, "raid@example.org");
    }
}

// A refusal returns no options and shows one prompt captioned "Error"; an accepted set returns the
// options and shows nothing.
TEST(MailAdvancedRules, OkRefusesWhatMailWouldFailOn) {
    TempFolder folder;
    const std::string good = folder.File("good"), loose = folder.File("loose"), ca = folder.File("ca.pem");
    WriteWhole(good, "pw\n");
    // The mode is set explicitly so that the umask cannot decide the outcome: 0600 passes, while
    // 0644 lets group and others read and is refused.
    chmod(good.c_str(), 0600);
    WriteWhole(loose, "pw\n");
    chmod(loose.c_str(), 0644);
    WriteWhole(ca, "-----BEGIN CERTIFICATE-----\n");
    const struct {
        const char* what;
        MailAdvancedFields fields;
        const char* says;  // empty: accepted
    } cases[] = {
        {"plain with a sender", {"raid@example.org", kSecurityNone, "", "", ""}, ""},
        {"login under STARTTLS", {"", kSecurityStartTls, "raid", good, ca}, ""},
        {"a sender that is no address", {"RAID console", kSecurityNone, "", "", ""}, "one mail address"},
        {"login without a password file", {"", kSecurityTls, "raid", "", ""}, "needs \"PasswordFile\""},
        {"a password file others may read", {"", kSecurityTls, "raid", loose, ""}, "chmod 600"},
        {"a CA file that is not there", {"", kSecurityTls, "", "", folder.File("none.pem")}, "cannot be read"},
    };
    for (const auto& c : cases) {
        RecordingUser user;
        const auto options = AcceptMailAdvanced(c.fields, user);
        // An empty expected text stands for acceptance, so this one comparison covers both kinds
        // of case.
        EXPECT_EQ(options.has_value(), std::string(c.says).empty()) << c.what;
        if (options) {
            EXPECT_TRUE(user.prompts.empty()) << c.what;
            EXPECT_EQ(options->user, c.fields.user) << c.what;
            EXPECT_EQ(options->security, c.fields.security) << c.what;
        } else {
            // Must stop the test on a mismatch, since the next lines index the first prompt.
            ASSERT_EQ(user.prompts.size(), 1u) << c.what;
            EXPECT_NE(user.prompts[0].text.find(c.says), std::string::npos) << user.prompts[0].text;
            EXPECT_EQ(user.prompts[0].caption, "Error");
        }
    }
    // Without TLS the disabled login is not stored: it could never be used.
    RecordingUser user;
    // The same loose password file was refused under TLS above. Here it raises no objection,
    // because the user and the file are dropped with the disabled fields.
    const auto plain = AcceptMailAdvanced({"", kSecurityNone, "raid", loose, ""}, user);
    ASSERT_TRUE(plain.has_value());
    EXPECT_EQ(plain->user, "");
    EXPECT_EQ(plain->passwordFile, "");
}

}  // namespace
}  // namespace arvenza
