/*
 * Moves the Log Options values between three places: the stored settings, the dialog's texts and
 * the application object. LogOptionsFieldsOf fills the texts, and AcceptLogOptions checks them,
 * writes them to the backend and only then hands them to the owner, so the application does not
 * take up values that were not stored. SendTestMailWith works from the texts alone, so a test
 * needs no save first, and TestMailReport turns its outcome into the prompt to show.
 */
#include "settings/log_options_form.h"

#include <ctime>

#include "mail/test_alert.h"
#include "util/format.h"
#include "util/utf8_text.h"

namespace arvenza {

LogOptionsFields LogOptionsFieldsOf(const ConsoleSettings& settings) {
    LogOptionsFields fields;
    fields.logFilePath = settings.logFilePath;
    fields.sizeText = std::to_string(settings.logSizeLimitKB);
    fields.sendMail = settings.mailEnabled;
    fields.smtpServer = settings.smtpServer;
    fields.mailRecipient = settings.mailRecipient;
    fields.mailOptions = settings.mailOptions;
    return fields;
}

LogOptionsResult AcceptLogOptions(const LogOptionsFields& fields, bool focusOnCancel, const ConsoleSettings& current,
                                  SettingsBackend* backend, UserInteraction& user, LogOptionsOwner& owner) {
    if (focusOnCancel) return LogOptionsResult::Cancelled;
    // Filled by whichever check fails; `refuse` captures it by reference and so shows the text of
    // that check.
    std::string message;
    // Each as a data-exchange failure: the application's caption, the exclamation icon.
    auto refuse = [&](LogOptionsResult why) {
        user.Tell("", message, PromptIcon::Warning);
        return why;
    };
    if (!CheckStringSettingValue(kSettingLogFile, fields.logFilePath, message))
        return refuse(LogOptionsResult::InvalidLogFile);
    const auto size = ParseLogSizeLimit(fields.sizeText, message);
    if (!size) return refuse(LogOptionsResult::InvalidSize);
    if (!CheckStringSettingValue(kSettingServer, fields.smtpServer, message))
        return refuse(LogOptionsResult::InvalidServer);
    if (!CheckStringSettingValue(kSettingDirection, fields.mailRecipient, message))
        return refuse(LogOptionsResult::InvalidDirection);
    // Reached only after the four checks have passed, so a refused field leaves the backend
    // untouched.
    ConsoleSettings updated = current;
    updated.logFilePath = fields.logFilePath;
    updated.logSizeLimitKB = *size;
    updated.mailEnabled = fields.sendMail;
    updated.smtpServer = fields.smtpServer;
    updated.mailRecipient = fields.mailRecipient;
    updated.mailOptions = fields.mailOptions;
    std::string error;
    // The null test must come first because the call after it dereferences `backend`. On a failed
    // write the owner is not called and keeps its old values, even though values written before
    // the failure stay stored.
    if (!backend || !WriteConsoleSettings(*backend, updated, error)) {
        user.Tell("Error", kFailToSetLogFilePath, PromptIcon::Error);
        return LogOptionsResult::WriteFailed;
    }
    owner.ApplyLogOptions(updated);
    return LogOptionsResult::Saved;
}

namespace {

// The dialog's label of a mail setting.
const char* MailFieldLabel(const char* setting) {
    // Compared as a std::string, since == on two char pointers would compare addresses. Any name
    // other than "Server" gets the address label.
    return std::string(setting) == kSettingServer ? "SMTP Server" : "Email address";
}

// "enter the SMTP Server first ("Server" is empty)", and for both.
std::string MissingFieldsText(const std::vector<const char*>& missing) {
    // Needs one or two names: an empty list would index past its end. With both missing the order
    // is "Server", "Direction", giving "enter the SMTP Server and the Email address first".
    if (missing.size() == 1)
        return Format("enter the %s first (\"%s\" is empty)", MailFieldLabel(missing[0]), missing[0]);
    return Format("enter the %s and the %s first (\"%s\" and \"%s\" are empty)", MailFieldLabel(missing[0]),
                  MailFieldLabel(missing[1]), missing[0], missing[1]);
}

}  // namespace

// The mail check box is not consulted, so a test can be sent while alert mail is switched off.
MailDelivery SendTestMailWith(const LogOptionsFields& fields) {
    const auto missing = MissingMailSettings(fields.smtpServer, fields.mailRecipient);
    if (!missing.empty()) {
        MailDelivery refused;
        refused.failure = MissingFieldsText(missing);
        return refused;
    }
    return SendTestAlert(TestAlertSource::Console, fields.smtpServer, fields.mailRecipient, fields.mailOptions,
                         std::time(nullptr));
}

Prompt TestMailReport(const LogOptionsFields& fields, const MailDelivery& delivery) {
    if (delivery.delivered)
        return Prompt{"Confirmation",
                      Format("The test mail to %s was accepted by %s.", fields.mailRecipient.c_str(),
                             fields.smtpServer.c_str()),
                      PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok};
    // Without an address there is nobody to name.
    // What the server said is cleaned as for the log.
    const std::string failure = PrintableLine(delivery.failure);
    // With only the address empty this gives: The test mail could not be sent: enter the Email
    // address first ("Direction" is empty).
    std::string text = fields.mailRecipient.empty()
                           ? Format("The test mail could not be sent: %s", failure.c_str())
                           : Format("The test mail to %s could not be sent: %s", fields.mailRecipient.c_str(),
                                    failure.c_str());
    // The reply is passed through PrintableLine on its own, so the line break put before it stays
    // out of that cleaning.
    if (!delivery.lastReply.empty()) text += "\nThe server's last reply: " + PrintableLine(delivery.lastReply);
    return Prompt{"Failure", text, PromptIcon::Error, PromptButtons::Ok, PromptAnswer::Ok};
}

}  // namespace arvenza
