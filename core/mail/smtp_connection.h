// The blocking SMTP client: one connection delivers one message. Without
// security it speaks as it always has (HELO, MAIL FROM, RCPT TO, DATA,
// QUIT); with STARTTLS or TLS it greets with EHLO, runs the same commands
// inside a TLS session and may log in first (AUTH PLAIN or LOGIN, never in
// the clear). One state machine serves both: only the stream under it
// changes when TLS starts.
//
// A reply is read whole, all its continuation lines included, and its wait
// is bounded three ways: by replyTimeoutMs without any byte, by
// replyDeadlineMs in all, and by what is left of the whole conversation's
// limit, counted from Connect.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "mail/mail_message.h"
#include "mail/mail_options.h"
#include "mail/smtp_socket.h"
#include "mail/smtp_stream.h"

namespace arvenza {

inline constexpr uint16_t kSmtpDefaultPort = 25;
inline constexpr uint32_t kSmtpReplyTimeoutMs = 2000;        // silence within a reply
inline constexpr uint32_t kSmtpReplyDeadlineMs = 30000;      // one whole reply
inline constexpr uint32_t kSmtpConversationLimitMs = 60000;  // connect to QUIT
inline constexpr size_t kSmtpReplyBufferBytes = 1000;        // one reply line, terminator included
inline constexpr size_t kHostNameBytes = 100;
// Told in place of the text of a reply to a login command, after its code.
inline constexpr const char* kWithheldLoginReplyText = "(the reply to the login is not shown)";

// The reply codes the client waits for.
enum SmtpReplyCode : int {
    SmtpReply_ServiceReady = 220,
    SmtpReply_Closing = 221,
    SmtpReply_AuthSucceeded = 235,
    SmtpReply_Ok = 250,
    SmtpReply_AuthContinue = 334,
    SmtpReply_StartMailInput = 354,
};

// Why the last step failed.
enum class SmtpError {
    None,
    SocketFailed,          // no socket could be created
    NameNotResolved,       // the server name has no IPv4 address
    ConnectFailed,         // refused, unreachable or no answer in time
    SendFailed,
    ReceiveFailed,         // the wait or the receive call failed
    PeerClosed,            // the server closed the connection mid-reply
    ReplyTimedOut,         // no complete reply within the time-out or the deadline
    ReplyTooLong,          // a reply line filled the buffer without a line end
    UnexpectedReply,       // a reply with another code than expected
    BadCommand,            // a command's reply was not the expected one
    UnsafeText,            // a server, address or header text holds CR or LF
    ConversationTimedOut,  // the conversation as a whole took too long
    StartTlsNotOffered,    // asked for STARTTLS, the server offers none
    TlsFailed,             // the TLS session could not be set up
    CertificateRefused,    // the server's certificate is not trusted for its name
    LoginNeedsTls,         // a login was asked for without TLS
    LoginNotOffered,       // the server offers neither AUTH PLAIN nor LOGIN
    LoginRefused,          // the server refused the user or password
};

const char* SmtpErrorText(SmtpError error);

// True when `text` holds a carriage return or line feed, which would end
// an SMTP command or header line early and let the rest inject another.
bool HoldsLineBreak(const std::string& text);

class SmtpConnection {
public:
    SmtpConnection() = default;
    ~SmtpConnection();
    SmtpConnection(const SmtpConnection&) = delete;
    SmtpConnection& operator=(const SmtpConnection&) = delete;

    // Before Connect: how to protect the conversation; `caFile` empty
    // trusts the system's store.
    void SetSecurity(MailSecurity security, std::string caFile = {});
    // Before Connect: log in once TLS is up. The password is copied (the
    // caller overwrites its own); the copy is overwritten once it has been
    // used and when the connection ends. Replies to the login commands are
    // kept by their code only (LastCommandResponse, LastReplyLines).
    void SetLogin(std::string user, const std::string& password);

    // Connects, awaits the 220 greeting and greets: HELO without security;
    // otherwise EHLO, STARTTLS and EHLO again (or TLS first), and the login.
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
    // More about the last failure where the error alone does not say it
    // (what the TLS library said about a certificate).
    const std::string& LastErrorDetail() const { return lastErrorDetail_; }

    void SetReplyTimeout(uint32_t milliseconds) { replyTimeoutMs_ = milliseconds; }
    void SetReplyDeadline(uint32_t milliseconds) { replyDeadlineMs_ = milliseconds; }
    void SetConversationLimit(uint32_t milliseconds) { conversationLimitMs_ = milliseconds; }
    void SetConnectTimeout(int milliseconds) { connectTimeoutMs_ = milliseconds; }

private:
    bool ReadReply(int expectedCode);
    bool SendCommand(const std::string& text);
    // "<prefix><secret in base64>": every copy overwritten once sent.
    bool SendSecret(const std::string& prefix, const std::string& secret);
    // A failed reply to a command of the mail transaction.
    bool CommandFailed();
    // Says QUIT and closes after a failed greeting, keeping that failure
    // (not the QUIT's) as the last error and response; false.
    bool GiveUpConnecting();
    // Closes without a word where none could be said safely; false.
    bool Abandon(SmtpError why);
    bool Ehlo();
    bool Offers(const std::string& keyword) const;
    bool StartTls(const std::string& server);
    bool LogIn();

    SmtpSocket socket_;
    std::unique_ptr<SmtpStream> stream_;  // over socket_ while connected
    bool connected_ = false;
    bool loggingIn_ = false;  // replies now answer the login
    MailSecurity security_ = MailSecurity::None;
    std::string caFile_;
    std::string user_;
    std::string password_;
    std::vector<std::string> extensions_;  // of the last EHLO reply, upper case
    std::string lastCommandResponse_;
    std::string lastErrorDetail_;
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
