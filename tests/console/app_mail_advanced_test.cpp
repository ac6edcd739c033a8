// The Advanced mail settings dialog: the login fields follow the security
// choice, and OK keeps the dialog open on a refused value.
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>

#include <gtest/gtest.h>

#include "app_test_support.h"
#include "dialogs/mail_advanced_dialog.h"

namespace arvenza::console {
namespace {

TEST(MailAdvancedDialog, LoginFieldsFollowSecurityAndOkChecks) {
    apptest::ScriptedInteraction user;
    CMailAdvancedDlg dialog({"", "none", "", "", ""}, user);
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
