// The one call the rest of the system makes to mail an alert, and the
// transport interface the event log mails through (tests replace it).
#pragma once

#include <cstdint>
#include <string>

#include "mail/mail_options.h"
#include "mail/smtp_connection.h"

namespace arvenza {

// "host" or "host:port"; without a port, `defaultPort`. An IPv6 address
// stands alone ("2001:db8::25") or in brackets ("[2001:db8::25]:587").
struct MailServerAddress {
    std::string host;
    uint16_t port = 0;
};
bool ParseMailServer(const std::string& server, MailServerAddress& address, std::string& error,
                     uint16_t defaultPort = kSmtpDefaultPort);

// One alert to deliver. `senderName` is the From header's name; the address
// is `options.sender`, or the name itself when that is empty (as always).
struct MailRequest {
    std::string server;
    std::string senderName;
    std::string recipient;
    std::string subject;
    std::string body;
    MailOptions options;
};

// The outcome of one delivery, with enough to tell the user why it failed.
struct MailDelivery {
    bool delivered = false;
    std::string failure;    // what went wrong, empty on success
    std::string lastReply;  // the server's last failed reply, if any
};

MailDelivery DeliverMail(const MailRequest& request);
MailDelivery DeliverMail(const std::string& server, const std::string& senderName, const std::string& recipient,
                         const std::string& subject, const std::string& body);

// True when the server accepted the message (250 after the final dot).
bool SendMail(const std::string& server, const std::string& senderName, const std::string& recipient,
              const std::string& subject, const std::string& body);

// Why a delivery failed, on one line fit for the event log: the failure,
// then the server's reply, cleaned by PrintableLine (utf8_text.h).
std::string MailFailureReason(const MailDelivery& delivery);

class MailTransport {
public:
    virtual ~MailTransport() = default;
    virtual bool SendMail(const std::string& server, const std::string& senderName, const std::string& recipient,
                          const std::string& subject, const std::string& body) = 0;
    // The whole request, options included. A transport that only knows
    // SendMail delivers without the options and without a reason.
    virtual MailDelivery Deliver(const MailRequest& request) {
        MailDelivery delivery;
        delivery.delivered =
            SendMail(request.server, request.senderName, request.recipient, request.subject, request.body);
        return delivery;
    }
};

class SmtpMailTransport : public MailTransport {
public:
    bool SendMail(const std::string& server, const std::string& senderName, const std::string& recipient,
                  const std::string& subject, const std::string& body) override {
        return arvenza::SendMail(server, senderName, recipient, subject, body);
    }
    MailDelivery Deliver(const MailRequest& request) override { return DeliverMail(request); }
};

}  // namespace arvenza
