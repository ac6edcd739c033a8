// The rules of the Log Options dialog: its fields from the settings, which
// fields the mail check box enables, OK's checks and the write-back in its
// fixed order, and the test mail with the values in the fields. The dialog
// only shows the fields and passes them here.
#pragma once

#include <string>

#include "interact/user_interaction.h"
#include "mail/send_mail.h"
#include "settings/console_settings.h"
#include "settings/settings_backend.h"

namespace arvenza {

inline constexpr const char* kLogOptionsCaption = "Log Options";

// The texts as the dialog's edits hold them.
struct LogOptionsFields {
    std::string logFilePath;
    std::string sizeText;
    bool sendMail = false;
    std::string smtpServer;
    std::string mailRecipient;
    // Sender, security and login: not in the dialog's own fields; taken
    // from the settings and saved back with them.
    MailOptions mailOptions;
};

LogOptionsFields LogOptionsFieldsOf(const ConsoleSettings& settings);

// The mail edits and their labels are enabled exactly while the check box is.
inline bool MailFieldsEnabled(const LogOptionsFields& fields) { return fields.sendMail; }

// Who takes the saved values: the application object and its log writer.
class LogOptionsOwner {
public:
    virtual ~LogOptionsOwner() = default;
    virtual void ApplyLogOptions(const ConsoleSettings& settings) = 0;
};

enum class LogOptionsResult {
    Cancelled,         // the focus was on Cancel: nothing saved, the dialog closes
    InvalidLogFile,    // a text the settings cannot hold (the user was told):
    InvalidSize,       // the size was refused (the user was told): the dialog stays
    InvalidServer,     // as InvalidLogFile, for the server
    InvalidDirection,  // as InvalidLogFile, for the address
    WriteFailed,  // "Fail to set log file path" shown: the dialog stays
    Saved,        // written and handed to the owner: the dialog closes
};

// OK. The fields are checked in the dialog's order (path, size, server,
// address), each text by the rule the command line's "settings set" uses.
// `current` is what the application holds now; the fields replace its
// five values (anything else it holds is written back unchanged). A null
// `backend` (no settings store) fails as a write does.
LogOptionsResult AcceptLogOptions(const LogOptionsFields& fields, bool focusOnCancel, const ConsoleSettings& current,
                                  SettingsBackend* backend, UserInteraction& user, LogOptionsOwner& owner);

// "Send test mail": the test alert from the console through the fields'
// server to their address. An empty server or address is refused before
// any connection.
MailDelivery SendTestMailWith(const LogOptionsFields& fields);
// What the dialog shows after a test mail.
Prompt TestMailReport(const LogOptionsFields& fields, const MailDelivery& delivery);

}  // namespace arvenza
