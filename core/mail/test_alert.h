// The test alert: the mail a critical entry would send, with a fixed text,
// so an administrator can check the mail settings. `arvenzactl mail-test`
// and the Log Options dialog's "Send test mail" send it.
#pragma once

#include <ctime>
#include <string>

#include "mail/send_mail.h"

namespace arvenza {

inline constexpr const char* kTestAlertText = "Test alert from arvenzactl: alert mail reaches this address.";

// Sends the test alert through `server` to `recipient` with the mail
// options in effect, stamped `now`.
MailDelivery SendTestAlert(const std::string& server, const std::string& recipient, const MailOptions& options,
                           std::time_t now);

}  // namespace arvenza
