#include "mail/test_alert.h"

#include "monitor/event_log_format.h"

namespace arvenza {

MailDelivery SendTestAlert(const std::string& server, const std::string& recipient, const MailOptions& options,
                           std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    return DeliverMail(
        MailRequest{server, kAlertSenderName, recipient, kAlertSubject, AlertMailBody(local, kTestAlertText), options});
}

}  // namespace arvenza
