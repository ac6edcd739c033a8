// "Log Options": the log file's path and size limit and the alert mail's
// switch, server and address, shown from the settings and saved through
// core/settings/log_options_form's AcceptLogOptions. "Send test mail"
// sends the test alert with the values in the fields.
#pragma once

#include <QDialog>

#include "dialogs/icon_dialog_buttons.h"

#include <functional>
#include <memory>
#include <optional>

#include "settings/log_options_form.h"

class QCheckBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QPushButton;

namespace arvenza::console {

class IconButton;

struct LogOptionsServices {
    ConsoleSettings current;            // what the application holds now
    SettingsBackend* backend = nullptr;  // where OK writes; null: saving fails
    LogOptionsOwner* owner = nullptr;    // who takes the saved values
    UserInteraction* user = nullptr;     // null: message boxes owned by the dialog
    // The open-file question of Browse...; null: the platform's file dialog.
    // An empty result is a cancel.
    std::function<QString(QWidget* owner)> chooseLogFile;
    // "Advanced...": edits the sender, security and login; nothing when
    // cancelled. Null: the Advanced mail settings dialog.
    std::function<std::optional<MailOptions>(const MailOptions& current, UserInteraction& user, QWidget* owner)>
        editMailOptions;
};

class LogOptionsDialog : public QDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 264;

    explicit LogOptionsDialog(LogOptionsServices services, QWidget* parent = nullptr);
    ~LogOptionsDialog() override;

    // The fields as they stand.
    LogOptionsFields fields() const;
    LogOptionsResult lastResult() const { return lastResult_; }

    QLineEdit* pathEdit() const { return path_; }
    QLineEdit* sizeEdit() const { return size_; }
    QCheckBox* sendCheck() const { return send_; }
    QLineEdit* serverEdit() const { return server_; }
    QLineEdit* addressEdit() const { return address_; }
    QPushButton* browseButton() const { return browse_; }
    QPushButton* testMailButton() const { return testMail_; }
    QPushButton* advancedButton() const { return advanced_; }
    IconButton* okButton() const { return ok_; }
    IconButton* cancelButton() const { return cancel_; }
    // The row of buttons under the mail fields ("Send test mail"); further
    // mail buttons go here.
    QHBoxLayout* mailButtonRow() const { return mailButtons_; }

    void accept() override;
    void SendTestMail();

private:
    void UpdateMailFields();
    void Browse();
    void EditMailOptions();
    // After a refused field: the caret in it, its text selected.
    void FocusRefused(QLineEdit* edit);

    LogOptionsServices services_;
    std::unique_ptr<UserInteraction> ownUser_;
    UserInteraction* user_;
    LogOptionsResult lastResult_ = LogOptionsResult::Cancelled;
    QLineEdit* path_;
    QPushButton* browse_;
    QLineEdit* size_;
    QCheckBox* send_;
    QLabel* serverLabel_;
    QLineEdit* server_;
    QLabel* addressLabel_;
    QLineEdit* address_;
    QPushButton* testMail_;
    QPushButton* advanced_;
    MailOptions mailOptions_;  // as Advanced... left them; saved with the fields
    QHBoxLayout* mailButtons_;
    IconDialogButtons buttons_;
    IconButton* ok_;
    IconButton* cancel_;
};

}  // namespace arvenza::console
