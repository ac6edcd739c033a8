// The blocking SMTP client: one connection delivers one message with
// HELO, MAIL FROM, RCPT TO, DATA and QUIT. A reply is read whole, all its
// continuation lines included, and its wait is bounded three ways: by
// replyTimeoutMs without any byte, by replyDeadlineMs in all, and by what
// is left of the whole conversation's limit, counted from Connect.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include <chrono>
#include <memory>

#include "mail/mail_message.h"
#include "mail/smtp_socket.h"
#include "mail/smtp_stream.h"

namespace arvenza {

inline constexpr uint16_t kSmtpDefaultPort = 25;
inline constexpr uint32_t kSmtpReplyTimeoutMs = 2000;        // silence within a reply
inline constexpr uint32_t kSmtpReplyDeadlineMs = 30000;      // one whole reply
inline constexpr uint32_t kSmtpConversationLimitMs = 60000;  // connect to QUIT
inline constexpr size_t kSmtpReplyBufferBytes = 1000;  // one reply line, terminator included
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
    ReplyTimedOut,     // no complete reply within the time-out or the deadline
    ReplyTooLong,      // the reply filled the buffer without a line end
    UnexpectedReply,   // a reply with another code than expected
    BadCommand,        // a command's reply was not the expected one
    UnsafeText,        // a server, address or header text holds CR or LF
    ConversationTimedOut,  // the conversation as a whole took too long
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
    // The lines of the last complete reply, each without its line end.
    const std::vector<std::string>& LastReplyLines() const { return lastReplyLines_; }
    SmtpError LastError() const { return lastError_; }

    void SetReplyTimeout(uint32_t milliseconds) { replyTimeoutMs_ = milliseconds; }
    void SetConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }
    void SetReplyDeadline(uint32_t milliseconds) { replyDeadlineMs_ = milliseconds; }
    void SetConversationLimit(uint32_t milliseconds) { conversationLimitMs_ = milliseconds; }

private:
    bool ReadReply(int expectedCode);
    bool SendCommand(const std::string& text);
    // A failed reply to a command of the mail transaction.
    bool CommandFailed();
    // Says QUIT and closes after a failed greeting or HELO, keeping that
    // failure (not the QUIT's) as the last error and response; false.
    bool GiveUpConnecting();

    SmtpSocket socket_;
    std::unique_ptr<SmtpStream> stream_;  // over socket_ while connected
    bool connected_ = false;
    std::string lastCommandResponse_;
    uint32_t replyTimeoutMs_ = kSmtpReplyTimeoutMs;
    uint32_t replyDeadlineMs_ = kSmtpReplyDeadlineMs;
    uint32_t conversationLimitMs_ = kSmtpConversationLimitMs;
    std::chrono::steady_clock::time_point conversationEnds_;
    int connectTimeoutMs_ = kSmtpConnectTimeoutMs;
    int lastReplyCode_ = 0;
    std::vector<std::string> lastReplyLines_;
    SmtpError lastError_ = SmtpError::None;
};

}  // namespace arvenza
