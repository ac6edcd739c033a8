// "Advanced mail settings": the sender address, the transport security,
// the login with its password file and the CA file of the alert mail.
// Opened from Log Options; MailAdvancedRules holds every rule, this dialog
// only shows the fields.
#pragma once

#include <QDialog>

#include <vector>

#include "mail/mail_advanced_rules.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace arvenza::console {

class MailAdvancedDialog : public QDialog {
    Q_OBJECT
public:
    MailAdvancedDialog(const MailOptions& current, UserInteraction& user, QWidget* parent = nullptr);

    // The values once OK closed the dialog.
    const MailOptions& options() const { return options_; }
    MailAdvancedFields fields() const;

    QLineEdit& senderEdit() const { return *sender_; }
    QComboBox& securityBox() const { return *security_; }
    QLineEdit& userEdit() const { return *user_; }
    QLineEdit& passwordFileEdit() const { return *passwordFile_; }
    QLineEdit& caFileEdit() const { return *caFile_; }
    QLabel& passwordNote() const { return *passwordNote_; }

    void accept() override;

private:
    void UpdateEnabled();
    void ShowPasswordNote(const std::string& path);
    QPushButton* BrowseButton(QLineEdit* edit, const QString& title);

    UserInteraction& interaction_;
    MailOptions options_;
    QLineEdit* sender_;
    QComboBox* security_;
    QLineEdit* user_;
    QLineEdit* passwordFile_;
    QLineEdit* caFile_;
    QLabel* passwordNote_;
    std::vector<QWidget*> tlsFields_;  // enabled only under TLS
};

}  // namespace arvenza::console
