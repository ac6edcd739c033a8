// The Advanced mail settings dialog: the login fields follow the security
// choice, OK keeps the dialog open on a refused value, and Log Options
// saves what it returns.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <optional>

#include "app_test_support.h"
#include "controls/icon_button.h"
#include "dialogs/log_options_dialog.h"
#include "dialogs/mail_advanced_dialog.h"
#include "settings/registry_file_backend.h"
#include "temp_folder.h"

namespace arvenza::console {
namespace {

TEST(MailAdvancedDialog, LoginFieldsFollowSecurityAndOkChecks) {
    apptest::ScriptedInteraction user;
    MailAdvancedDialog dialog({"", "none", "", "", ""}, user);
    EXPECT_FALSE(dialog.userEdit().isEnabled());
    EXPECT_FALSE(dialog.passwordFileEdit().isEnabled());
    dialog.securityBox().setCurrentIndex(dialog.securityBox().findData(QStringLiteral("starttls")));
    EXPECT_TRUE(dialog.userEdit().isEnabled());
    EXPECT_TRUE(dialog.caFileEdit().isEnabled());

    dialog.passwordFileEdit().setText(QStringLiteral("/nonexistent/password"));
    EXPECT_TRUE(dialog.passwordNote().text().contains(QStringLiteral("The PasswordFile /nonexistent/password cannot be opened")));

    dialog.senderEdit().setText(QStringLiteral("not an address"));
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Rejected);  // still open
    ASSERT_EQ(user.prompts.size(), 1u);

    dialog.senderEdit().setText(QStringLiteral(" raid@example.org "));
    dialog.passwordFileEdit().clear();
    dialog.accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.options().sender, "raid@example.org");
    EXPECT_EQ(dialog.options().security, "starttls");
}

}  // namespace
}  // namespace arvenza::console

namespace arvenza::console {
namespace {

// Log Options over a settings file of its own, opened with stored advanced
// values.
class LogOptionsAdvanced : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_TRUE(backend.Open(error)) << error;
    }
    LogOptionsServices Services() {
        LogOptionsServices services;
        services.current.logFilePath = "/var/log/RAID.LOG";
        services.current.mailOptions = {"raid@example.org", "starttls", "raid", "/etc/arvenza/pw", ""};
        services.backend = &backend;
        services.user = &user;
        return services;
    }
    MailOptions Saved() {
        RegistryFileBackend reread(path);
        std::string error;
        return ReadConsoleSettings(reread, "/x", error).mailOptions;
    }

    testing::TempFolder folder;
    const std::string path = folder.File("settings.reg");
    RegistryFileBackend backend{path};
    apptest::ScriptedInteraction user;
};

// Log Options keeps the advanced values it was opened with, and saves what
// "Advanced..." returns along with its own fields.
TEST_F(LogOptionsAdvanced, SavesWhatAdvancedReturnsAndKeepsTheRest) {
    MailOptions offered;
    std::optional<MailOptions> answer;
    LogOptionsServices services = Services();
    services.editMailOptions = [&](const MailOptions& current, UserInteraction&, QWidget*) {
        offered = current;
        return answer;
    };
    LogOptionsDialog dialog(std::move(services));
    dialog.show();

    // Cancelled: nothing changes; the values shown are the stored ones.
    dialog.advancedButton()->click();
    EXPECT_EQ(offered.user, "raid");
    EXPECT_EQ(dialog.fields().mailOptions.sender, "raid@example.org");

    answer = MailOptions{"alerts@example.org", "tls", "", "", "/etc/ssl/ca.pem"};
    dialog.advancedButton()->click();
    dialog.okButton()->click();
    ASSERT_EQ(dialog.lastResult(), LogOptionsResult::Saved);
    const MailOptions saved = Saved();
    EXPECT_EQ(saved.sender, "alerts@example.org");
    EXPECT_EQ(saved.security, "tls");
    EXPECT_EQ(saved.user, "");
    EXPECT_EQ(saved.caFile, "/etc/ssl/ca.pem");

    // The test mail goes with what Advanced left: here a login without its file.
    answer = MailOptions{"", "tls", "raid", "", ""};
    dialog.show();
    dialog.advancedButton()->click();
    dialog.serverEdit()->setText(QStringLiteral("127.0.0.1:1"));
    dialog.addressEdit()->setText(QStringLiteral("admin@example.org"));
    dialog.testMailButton()->click();
    ASSERT_FALSE(user.prompts.empty());
    EXPECT_NE(user.prompts.back().text.find("needs \"PasswordFile\""), std::string::npos) << user.prompts.back().text;
}

TEST_F(LogOptionsAdvanced, OkWithoutAdvancedKeepsTheStoredValues) {
    LogOptionsDialog dialog(Services());
    dialog.show();
    dialog.okButton()->click();
    ASSERT_EQ(dialog.lastResult(), LogOptionsResult::Saved);
    const MailOptions saved = Saved();
    EXPECT_EQ(saved.sender, "raid@example.org");
    EXPECT_EQ(saved.user, "raid");
    EXPECT_EQ(saved.passwordFile, "/etc/arvenza/pw");
}

}  // namespace
}  // namespace arvenza::console
