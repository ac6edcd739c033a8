/*
 * Builds the test mail from this machine's host name, `now` in local time and the text for the
 * front end, then passes it to DeliverMail and returns that result unchanged.
 */
#include "mail/test_alert.h"

#include "monitor/event_log_format.h"
#include "platform/host_name.h"

namespace arvenza {

const char* TestAlertText(TestAlertSource source) {
    switch (source) {
        case TestAlertSource::CommandLine: return kTestAlertFromCommandLine;
        case TestAlertSource::Console: return kTestAlertFromConsole;
    }
    // Reached only by a value outside the enum, which still gets a valid text.
    return kTestAlertFromCommandLine;
}

MailDelivery SendTestAlert(TestAlertSource source, const std::string& server, const std::string& recipient,
                           const MailOptions& options, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    const std::string host = HostName();
    return DeliverMail(MailRequest{server, kAlertSenderName, recipient, TestAlertSubject(host),
                                   AlertMailBody(local, TestAlertText(source), host, {}), options});
}

}  // namespace arvenza
