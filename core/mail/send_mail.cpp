#include "mail/send_mail.h"

#include <cctype>

#include "mail/mail_message.h"
#include "mail/smtp_connection.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr unsigned long kMaxPort = 65535;
constexpr size_t kMaxPortDigits = 5;

}  // namespace

bool ParseMailServer(const std::string& server, MailServerAddress& address, std::string& error) {
    address = {};
    const size_t colon = server.rfind(':');
    address.host = server.substr(0, colon);
    address.port = kSmtpDefaultPort;
    if (colon != std::string::npos) {
        const std::string digits = server.substr(colon + 1);
        bool numeric = !digits.empty() && digits.size() <= kMaxPortDigits;
        for (char c : digits) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
        const unsigned long port = numeric ? std::stoul(digits) : 0;
        if (port == 0 || port > kMaxPort) {
            error = Format("the port in \"%s\" must be a number from 1 to %lu", server.c_str(), kMaxPort);
            return false;
        }
        address.port = static_cast<uint16_t>(port);
    }
    if (address.host.empty()) {
        error = "no SMTP server is set";
        return false;
    }
    return true;
}

MailDelivery DeliverMail(const std::string& server, const std::string& senderName, const std::string& recipient,
                         const std::string& subject, const std::string& body) {
    MailDelivery delivery;
    // Line breaks would smuggle commands or headers in; refuse before
    // anything is sent.
    if (HoldsLineBreak(server) || HoldsLineBreak(senderName) || HoldsLineBreak(recipient) ||
        HoldsLineBreak(subject)) {
        delivery.failure = SmtpErrorText(SmtpError::UnsafeText);
        return delivery;
    }
    MailServerAddress address;
    if (!ParseMailServer(server, address, delivery.failure)) return delivery;

    CSMTPConnection connection;
    if (!connection.Connect(address.host, address.port)) {
        delivery.failure = SmtpErrorText(connection.LastError());
        delivery.lastReply = connection.LastCommandResponse();
        return delivery;
    }
    MailMessage message;
    message.SetFrom({senderName, senderName});
    message.AddRecipient({recipient, recipient});
    message.SetSubject(subject);
    message.SetBody(body);
    if (!connection.SendMessage(message)) {
        delivery.failure = SmtpErrorText(connection.LastError());
        delivery.lastReply = connection.LastCommandResponse();
        return delivery;  // the connection's destructor still says QUIT
    }
    connection.Disconnect();
    delivery.delivered = true;
    return delivery;
}

bool SendMail(const std::string& server, const std::string& senderName, const std::string& recipient,
              const std::string& subject, const std::string& body) {
    return DeliverMail(server, senderName, recipient, subject, body).delivered;
}

}  // namespace arvenza
