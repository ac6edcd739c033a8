// The test alert: the mail a critical entry would send, with a fixed text
// that says which front end sent it, so an administrator can check the
// mail settings. `arvenzactl mail-test` and the Log Options dialog's
// "Send test mail" send it.
#pragma once

#include <ctime>
#include <string>

#include "mail/send_mail.h"

namespace arvenza {

enum class TestAlertSource { CommandLine, Console };

inline constexpr const char* kTestAlertFromCommandLine = "Test alert from arvenzactl: alert mail reaches this address.";
inline constexpr const char* kTestAlertFromConsole = "Test alert from the console: alert mail reaches this address.";

const char* TestAlertText(TestAlertSource source);

// Sends the test alert through `server` to `recipient` with the mail
// options in effect, stamped `now`.
MailDelivery SendTestAlert(TestAlertSource source, const std::string& server, const std::string& recipient,
                           const MailOptions& options, std::time_t now);

}  // namespace arvenza
