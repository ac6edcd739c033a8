// The one call the rest of the system makes to mail an alert, and the
// transport interface the event log mails through (tests replace it).
#pragma once

#include <cstdint>
#include <string>

namespace arvenza {

// "host" or "host:port"; the port defaults to 25.
struct MailServerAddress {
    std::string host;
    uint16_t port = 0;
};
bool ParseMailServer(const std::string& server, MailServerAddress& address, std::string& error);

// The outcome of one delivery, with enough to tell the user why it failed.
struct MailDelivery {
    bool delivered = false;
    std::string failure;    // what went wrong, empty on success
    std::string lastReply;  // the server's last failed reply, if any
};

MailDelivery DeliverMail(const std::string& server, const std::string& senderName, const std::string& recipient,
                         const std::string& subject, const std::string& body);

// True when the server accepted the message (250 after the final dot).
bool SendMail(const std::string& server, const std::string& senderName, const std::string& recipient,
              const std::string& subject, const std::string& body);

class MailTransport {
public:
    virtual ~MailTransport() = default;
    virtual bool SendMail(const std::string& server, const std::string& senderName, const std::string& recipient,
                          const std::string& subject, const std::string& body) = 0;
};

class SmtpMailTransport : public MailTransport {
public:
    bool SendMail(const std::string& server, const std::string& senderName, const std::string& recipient,
                  const std::string& subject, const std::string& body) override {
        return arvenza::SendMail(server, senderName, recipient, subject, body);
    }
};

}  // namespace arvenza
