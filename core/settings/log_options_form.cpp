#include "settings/log_options_form.h"

#include <ctime>

#include "mail/test_alert.h"
#include "util/format.h"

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
    std::string message;
    const auto size = ParseLogSizeLimit(fields.sizeText, message);
    if (!size) {
        // As a data-exchange failure: the application's caption, the exclamation icon.
        user.Tell("", message, PromptIcon::Warning);
        return LogOptionsResult::InvalidSize;
    }
    ConsoleSettings updated = current;
    updated.logFilePath = fields.logFilePath;
    updated.logSizeLimitKB = *size;
    updated.mailEnabled = fields.sendMail;
    updated.smtpServer = fields.smtpServer;
    updated.mailRecipient = fields.mailRecipient;
    updated.mailOptions = fields.mailOptions;
    std::string error;
    if (!backend || !WriteConsoleSettings(*backend, updated, error)) {
        user.Tell("Error", kFailToSetLogFilePath, PromptIcon::Error);
        return LogOptionsResult::WriteFailed;
    }
    owner.ApplyLogOptions(updated);
    return LogOptionsResult::Saved;
}

MailDelivery SendTestMailWith(const LogOptionsFields& fields) {
    if (fields.smtpServer.empty() || fields.mailRecipient.empty()) {
        MailDelivery refused;
        refused.failure = "enter the SMTP server and the email address first";
        return refused;
    }
    return SendTestAlert(fields.smtpServer, fields.mailRecipient, fields.mailOptions, std::time(nullptr));
}

Prompt TestMailReport(const LogOptionsFields& fields, const MailDelivery& delivery) {
    if (delivery.delivered)
        return Prompt{"Confirmation",
                      Format("The test mail to %s was accepted by %s.", fields.mailRecipient.c_str(),
                             fields.smtpServer.c_str()),
                      PromptIcon::Information, PromptButtons::Ok, PromptAnswer::Ok};
    std::string text = Format("The test mail to %s could not be sent: %s", fields.mailRecipient.c_str(),
                              delivery.failure.c_str());
    if (!delivery.lastReply.empty()) text += "\nThe server's last reply: " + delivery.lastReply;
    return Prompt{"Failure", text, PromptIcon::Error, PromptButtons::Ok, PromptAnswer::Ok};
}

}  // namespace arvenza
