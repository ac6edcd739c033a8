/*
 * Takes one alert from plain texts to a finished SMTP exchange. DeliverMail checks the texts and
 * options, parses the server, loads the login, and only then connects and sends, so bad settings
 * are reported without contacting the server. Each step that fails ends the delivery with a reason
 * in MailDelivery, which MailFailureReason turns into one line for the log. The shorter overloads
 * lead to the same path with default options.
 */
#include "mail/send_mail.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cctype>

#include "mail/mail_message.h"
#include "mail/smtp_connection.h"
#include "util/format.h"
#include "util/utf8_text.h"

namespace arvenza {

namespace {

constexpr unsigned long kMaxPort = 65535;
constexpr size_t kMaxPortDigits = 5;

// Accepts numeric addresses only and looks up no names; the parsed bytes are dropped, as the text
// itself serves as the host.
bool IsIpv6Address(const std::string& text) {
    in6_addr address{};
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

}  // namespace

bool ParseMailServer(const std::string& server, MailServerAddress& address, std::string& error,
                     uint16_t defaultPort) {
    // Old contents are cleared first. After a failure the address may be partly filled, so use it
    // only when the result is true.
    address = {};
    address.port = defaultPort;
    size_t colon = std::string::npos;
    if (server.starts_with('[')) {
        // "[2001:db8::25]" or "[2001:db8::25]:587": an IPv6 address, which
        // holds colons of its own.
        const size_t close = server.find(']');
        if (close == std::string::npos || (close + 1 < server.size() && server[close + 1] != ':')) {
            error = Format("\"%s\" must be an address in brackets, then nothing or a colon and the port",
                           server.c_str());
            return false;
        }
        // For "[2001:db8::25]:587" the bracket closes at 13, so the host is the 12 characters from
        // 1, and the port's colon is at 14.
        address.host = server.substr(1, close - 1);
        if (!IsIpv6Address(address.host)) {
            error = Format("\"%s\" holds no IPv6 address in its brackets", server.c_str());
            return false;
        }
        if (close + 1 < server.size()) colon = close + 1;
    } else if (server.find(':') != server.rfind(':')) {
        // Two or more colons without brackets can only be a bare IPv6 address, since a port after
        // it could not be told from its last group.
        if (!IsIpv6Address(server)) {
            error = Format("\"%s\" is no IPv6 address; with a port it is written [address]:port", server.c_str());
            return false;
        }
        address.host = server;  // an IPv6 address without a port
    } else {
        // With no colon, npos makes substr take the whole text and the default port stays.
        colon = server.find(':');
        address.host = server.substr(0, colon);
    }
    if (colon != std::string::npos) {
        const std::string digits = server.substr(colon + 1);
        // The digit limit keeps stoul from overflowing and throwing. "99999" still passes it and
        // is refused by the range check; an empty port, as in "host:", becomes 0 and is refused
        // too.
        bool numeric = !digits.empty() && digits.size() <= kMaxPortDigits;
        for (char c : digits) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
        const unsigned long port = numeric ? std::stoul(digits) : 0;
        if (port == 0 || port > kMaxPort) {
            error = Format("the port in \"%s\" must be a number from 1 to %lu", server.c_str(), kMaxPort);
            return false;
        }
        address.port = static_cast<uint16_t>(port);
    }
    // Catches an empty setting and also ":25", which has a port but no host.
    if (address.host.empty()) {
        error = "no SMTP server is set";
        return false;
    }
    return true;
}

MailDelivery DeliverMail(const MailRequest& request) {
    MailDelivery delivery;
    const MailOptions& options = request.options;
    // Line breaks would smuggle commands or headers in; refuse before
    // anything is sent.
    if (HoldsLineBreak(request.server) || HoldsLineBreak(request.senderName) || HoldsLineBreak(request.recipient) ||
        HoldsLineBreak(request.subject) || HoldsLineBreak(options.sender)) {
        // The body is not tested, because line breaks belong there and SetBody rewrites them. One
        // in the login name is caught by CheckMailOptions.
        delivery.failure = SmtpErrorText(SmtpError::UnsafeText);
        return delivery;
    }
    if (!CheckMailOptions(options, delivery.failure)) return delivery;
    // The dereference relies on the check above, which has already returned for an unknown word.
    const MailSecurity security = *ParseMailSecurity(options.security, delivery.failure);
    MailServerAddress address;
    if (!ParseMailServer(request.server, address, delivery.failure, DefaultSmtpPort(security))) return delivery;

    SmtpConnection connection;
    connection.SetSecurity(security, options.caFile);
    if (!options.user.empty()) {
        std::string password;
        // Read before connecting, so an unusable file costs no network traffic. The local password
        // is wiped as soon as the connection has its login.
        if (!ReadPasswordFile(options.passwordFile, password, delivery.failure)) return delivery;
        connection.SetLogin(options.user, password);
        WipeSecret(password);
    }
    // Reads the connection's state when called, so it must run right after the failing step,
    // before another command can change the last error or reply.
    auto failed = [&] {
        delivery.failure = SmtpErrorText(connection.LastError());
        if (!connection.LastErrorDetail().empty()) delivery.failure += ": " + connection.LastErrorDetail();
        delivery.lastReply = connection.LastCommandResponse();
        return delivery;
    };
    if (!connection.Connect(address.host, address.port)) return failed();
    MailMessage message;
    message.SetFrom({request.senderName, SenderAddress(options)});
    message.AddRecipient({request.recipient, request.recipient});
    message.SetSubject(request.subject);
    message.SetBody(request.body);
    if (!connection.SendMessage(message)) return failed();  // the connection's destructor still says QUIT
    connection.Disconnect();
    delivery.delivered = true;
    return delivery;
}

MailDelivery DeliverMail(const std::string& server, const std::string& senderName, const std::string& recipient,
                         const std::string& subject, const std::string& body) {
    // Empty options mean no TLS, no login, the plain SMTP default port and the default sender
    // address.
    return DeliverMail(MailRequest{server, senderName, recipient, subject, body, {}});
}

bool SendMail(const std::string& server, const std::string& senderName, const std::string& recipient,
              const std::string& subject, const std::string& body) {
    return DeliverMail(server, senderName, recipient, subject, body).delivered;
}

std::string MailFailureReason(const MailDelivery& delivery) {
    std::string reason = delivery.failure;
    if (!delivery.lastReply.empty()) reason += Format("; the server said \"%s\"", delivery.lastReply.c_str());
    // Cleaned after joining, so the server's own words are covered as well as ours.
    return PrintableLine(reason);
}

}  // namespace arvenza
