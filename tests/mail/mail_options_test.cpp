// The mail connection values: what is refused before any network use, and
// the password file's ownership and permission rules.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "mail/mail_options.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::TempFolder;
using testing::WriteWhole;

// Judges the values alone: a login passes here with a password path for which this test creates no
// file. A user name needs both an encrypted connection and a password file, and a line break in it
// is refused because it could start another SMTP command.
TEST(MailOptions, RefusedBeforeAnythingIsSent) {
    const struct {
        MailOptions options;
        const char* says;  // empty: usable
    } cases[] = {
        {{}, ""},
        {{"raid@example.org", "STARTTLS", "alerts", "/p", ""}, ""},
        {{"", "tls", "", "", "/ca.pem"}, ""},
        {{"Vantrel Arvenza Console", "", "", "", ""}, "one mail address"},
        {{"<raid@example.org>", "", "", "", ""}, "one mail address"},
        {{"raid@", "", "", "", ""}, "one mail address"},
        {{"", "ssl", "", "", ""}, "none, starttls or tls"},
        {{"", "none", "alerts", "/p", ""}, "never sent in the clear"},
        {{"", "", "alerts", "/p", ""}, "never sent in the clear"},
        {{"", "starttls", "alerts", "", ""}, "needs \"PasswordFile\""},
        {{"", "starttls", "al\r\nerts", "/p", ""}, "line break"},
    };
    for (const auto& c : cases) {
        std::string error;
        // Returns whether the values are usable; the reason for a refusal comes back through the
        // second argument.
        const bool usable = CheckMailOptions(c.options, error);
        EXPECT_EQ(usable, std::string(c.says).empty()) << c.options.sender << c.options.security << c.options.user;
        if (!usable) {
            EXPECT_NE(error.find(c.says), std::string::npos) << error;
        }
    }
    EXPECT_EQ(DefaultSmtpPort(MailSecurity::None), 25);
    EXPECT_EQ(DefaultSmtpPort(MailSecurity::StartTls), 587);
    EXPECT_EQ(DefaultSmtpPort(MailSecurity::Tls), 465);
}

// Each row breaks one rule at a time, so the expected message shows which check refused the file.
TEST(MailOptions, PasswordFileMustBeTheUsersAlone) {
    TempFolder folder;
    const struct {
        const char* what;
        const char* content;  // null: no file; "/": a folder
        mode_t mode;
        bool otherOwner;
        const char* says;     // empty: read
    } cases[] = {
        {"owner only", "Zq7 x\r\nsecond line\n", 0600, false, ""},
        {"read-only for its owner", "Zq7", 0400, false, ""},
        {"group may read", "Zq7", 0640, false, "open to other users; allow its owner only (chmod 600"},
        {"others may write", "Zq7", 0602, false, "open to other users"},
        {"another user's", "Zq7", 0600, true, "belongs to another user"},
        {"missing", nullptr, 0600, false, "cannot be opened"},
        {"a folder", "/", 0700, false, "not a regular file"},
        {"empty first line", "\nZq7", 0600, false, "holds no password"},
    };
    for (const auto& c : cases) {
        // The row's position in the table gives each case its own path, pw-0, pw-1 and so on. This
        // needs the loop variable to be a reference into the array.
        const std::string path = folder.File(std::string("pw-") + std::to_string(&c - cases));
        if (c.content && std::string(c.content) == "/") {
            mkdir(path.c_str(), c.mode);
        } else if (c.content) {
            WriteWhole(path, c.content);
            // Comes after the write, because a file of mode 0400 could not be opened for writing
            // by an ordinary owner. It also sets the exact bits, where a umask could have removed
            // the write bit of 0602.
            chmod(path.c_str(), c.mode);
        }
        if (c.otherOwner) {
            // For other users this row is passed over and the loop goes on. The file keeps mode
            // 0600, so only its owner can be the reason for the refusal.
            if (geteuid() != 0) continue;  // only root can give a file away
            ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
        }
        std::string password, error;
        const bool read = ReadPasswordFile(path, password, error);
        EXPECT_EQ(read, std::string(c.says).empty()) << c.what << ": " << error;
        if (read) {
            // The password is the first line without its line end, spaces kept: "Zq7 x\r\nsecond
            // line\n" gives "Zq7 x". A file without a line end is taken whole.
            EXPECT_EQ(password, std::string(c.content).substr(0, std::string(c.content).find_first_of("\r\n")))
                << c.what;
        } else {
            EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": " << error;
            // The message may be shown or logged, so it must not quote the file's content, and a
            // refused file must leave no password behind for the caller.
            EXPECT_EQ(error.find("Zq7"), std::string::npos) << c.what << ": the error shows the password";
            EXPECT_TRUE(password.empty()) << c.what;
        }
    }
}

}  // namespace
}  // namespace arvenza
