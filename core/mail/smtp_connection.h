// The blocking SMTP client: one connection delivers one message with
// HELO, MAIL FROM, RCPT TO, DATA and QUIT, and no extensions. Each reply
// wait sleeps until data arrives or replyTimeoutMs pass without any.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "mail/mail_message.h"
#include "mail/smtp_socket.h"

namespace arvenza {

inline constexpr uint16_t kSmtpDefaultPort = 25;
inline constexpr uint32_t kSmtpReplyTimeoutMs = 2000;
inline constexpr size_t kSmtpReplyBufferBytes = 1000;  // terminator included
inline constexpr size_t kHostNameBytes = 100;

// The reply codes the client waits for.
enum SmtpReplyCode : int {
    SmtpReply_ServiceReady = 220,
    SmtpReply_Closing = 221,
    SmtpReply_Ok = 250,
    SmtpReply_StartMailInput = 354,
};

// Why the last step failed.
enum class SmtpError {
    None,
    SocketFailed,      // no socket could be created
    NameNotResolved,   // the server name has no IPv4 address
    ConnectFailed,     // refused, unreachable or no answer in time
    SendFailed,
    ReceiveFailed,     // the wait or the receive call failed
    PeerClosed,        // the server closed the connection mid-reply
    ReplyTimedOut,     // no complete reply line within the time-out
    ReplyTooLong,      // the reply filled the buffer without a line end
    UnexpectedReply,   // a reply with another code than expected
    BadCommand,        // a command's reply was not the expected one
    UnsafeText,        // a server, address or header text holds CR or LF
};

const char* SmtpErrorText(SmtpError error);

// True when `text` holds a carriage return or line feed, which would end
// an SMTP command or header line early and let the rest inject another.
bool HoldsLineBreak(const std::string& text);

class CSMTPConnection {
public:
    CSMTPConnection() = default;
    ~CSMTPConnection();
    CSMTPConnection(const CSMTPConnection&) = delete;
    CSMTPConnection& operator=(const CSMTPConnection&) = delete;

    // Connects, awaits the 220 greeting and says HELO with the host name.
    bool Connect(const std::string& server, uint16_t port = kSmtpDefaultPort);
    // MAIL FROM, one RCPT TO per recipient, DATA, headers, body, the final
    // dot; true when the server answered 250.
    bool SendMessage(const MailMessage& message);
    // QUIT when connected, then closes; true when the server said 221.
    bool Disconnect();

    const std::string& LastCommandResponse() const { return lastCommandResponse_; }
    int LastReplyCode() const { return lastReplyCode_; }
    SmtpError LastError() const { return lastError_; }

    void SetReplyTimeout(uint32_t milliseconds) { replyTimeoutMs_ = milliseconds; }
    void SetConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }

private:
    bool ReadReply(int expectedCode);
    bool SendCommand(const std::string& text);
    // A failed reply to a command of the mail transaction.
    bool CommandFailed();
    // Says QUIT and closes after a failed greeting or HELO, keeping that
    // failure (not the QUIT's) as the last error and response; false.
    bool GiveUpConnecting();

    SmtpSocket socket_;
    bool connected_ = false;
    std::string lastCommandResponse_;
    uint32_t replyTimeoutMs_ = kSmtpReplyTimeoutMs;
    int connectTimeoutMs_ = kSmtpConnectTimeoutMs;
    int lastReplyCode_ = 0;
    SmtpError lastError_ = SmtpError::None;
};

}  // namespace arvenza
