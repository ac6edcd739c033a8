#include "mail/smtp_connection.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "mail/smtp_reply_reader.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr const char* kLineEnd = "\r\n";
constexpr const char* kEndOfData = "\r\n.\r\n";
constexpr const char* kFallbackHostName = "localhost";

using Clock = std::chrono::steady_clock;

std::string LocalHostName() {
    char name[kHostNameBytes + 1] = {};
    if (gethostname(name, kHostNameBytes) != 0) return kFallbackHostName;
    name[kHostNameBytes] = '\0';
    const std::string text = name;
    return text.empty() || HoldsLineBreak(text) ? kFallbackHostName : text;
}

bool MessageHoldsLineBreak(const MailMessage& message) {
    if (HoldsLineBreak(message.From().address) || HoldsLineBreak(message.From().friendlyName) ||
        HoldsLineBreak(message.Subject()) || HoldsLineBreak(message.Mailer()))
        return true;
    for (size_t i = 0; i < message.RecipientCount(); ++i)
        if (HoldsLineBreak(message.Recipient(i).address) || HoldsLineBreak(message.Recipient(i).friendlyName))
            return true;
    return false;
}

}  // namespace

const char* SmtpErrorText(SmtpError error) {
    switch (error) {
        case SmtpError::None: return "no error";
        case SmtpError::SocketFailed: return "no socket could be created";
        case SmtpError::NameNotResolved: return "the server name could not be resolved";
        case SmtpError::ConnectFailed: return "the server could not be reached";
        case SmtpError::SendFailed: return "sending to the server failed";
        case SmtpError::ReceiveFailed: return "receiving from the server failed";
        case SmtpError::PeerClosed: return "the server closed the connection";
        case SmtpError::ReplyTimedOut: return "the server did not answer in time";
        case SmtpError::ReplyTooLong: return "the server's reply was too long";
        case SmtpError::UnexpectedReply: return "the server gave an unexpected reply";
        case SmtpError::BadCommand: return "the server refused a command";
        case SmtpError::UnsafeText: return "a server, address or subject text holds a line break";
        case SmtpError::ConversationTimedOut: return "the server took too long over the whole exchange";
    }
    return "unknown error";
}

bool HoldsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

CSMTPConnection::~CSMTPConnection() {
    if (connected_) Disconnect();
    stream_.reset();
    socket_.Close();
}

bool CSMTPConnection::Connect(const std::string& server, uint16_t port) {
    if (HoldsLineBreak(server)) {
        lastError_ = SmtpError::UnsafeText;
        return false;
    }
    conversationEnds_ = Clock::now() + std::chrono::milliseconds(conversationLimitMs_);
    if (!socket_.Create()) {
        lastError_ = SmtpError::SocketFailed;
        return false;
    }
    if (!socket_.Connect(server, port, connectTimeoutMs_)) {
        lastError_ = socket_.NameNotResolved() ? SmtpError::NameNotResolved : SmtpError::ConnectFailed;
        socket_.Close();
        return false;
    }
    stream_ = std::make_unique<PlainSmtpStream>(socket_);
    connected_ = true;
    if (!ReadReply(SmtpReply_ServiceReady)) return GiveUpConnecting();
    if (!SendCommand(Format("HELO %s\r\n", LocalHostName().c_str())) || !ReadReply(SmtpReply_Ok))
        return GiveUpConnecting();
    return true;
}

bool CSMTPConnection::GiveUpConnecting() {
    const SmtpError why = lastError_;
    const std::string response = lastCommandResponse_;
    Disconnect();
    lastError_ = why;
    lastCommandResponse_ = response;
    return false;
}

bool CSMTPConnection::SendMessage(const MailMessage& message) {
    // Refuse before anything goes out: a line break would end the command
    // or header early and let the rest act as one of its own.
    if (MessageHoldsLineBreak(message)) {
        lastError_ = SmtpError::UnsafeText;
        return false;
    }
    if (!SendCommand(Format("MAIL FROM:<%s>\r\n", message.From().address.c_str()))) return false;
    if (!ReadReply(SmtpReply_Ok)) return CommandFailed();
    for (size_t i = 0; i < message.RecipientCount(); ++i) {
        if (!SendCommand(Format("RCPT TO:<%s>\r\n", message.Recipient(i).address.c_str()))) return false;
        if (!ReadReply(SmtpReply_Ok)) return CommandFailed();
    }
    if (!SendCommand("DATA\r\n")) return false;
    if (!ReadReply(SmtpReply_StartMailInput)) return CommandFailed();
    if (!SendCommand(message.HeaderText())) return false;
    if (!SendCommand(message.BodyText())) return false;
    if (!SendCommand(kEndOfData)) return false;
    if (!ReadReply(SmtpReply_Ok)) return CommandFailed();
    return true;
}

bool CSMTPConnection::Disconnect() {
    bool result = false;
    if (connected_) {
        SendCommand("QUIT\r\n");  // a failed send still awaits the reply, which then fails
        result = ReadReply(SmtpReply_Closing);
        if (!result) lastError_ = SmtpError::BadCommand;
        connected_ = false;
    }
    stream_.reset();
    socket_.Close();
    return result;
}

bool CSMTPConnection::CommandFailed() {
    lastError_ = SmtpError::BadCommand;
    return false;
}

bool CSMTPConnection::SendCommand(const std::string& text) {
    if (stream_ && stream_->Send(text)) return true;
    lastError_ = SmtpError::SendFailed;
    return false;
}

bool CSMTPConnection::ReadReply(int expectedCode) {
    SmtpReplyReader reader;
    auto fail = [&](SmtpError why) {
        lastCommandResponse_ = reader.Text();
        lastError_ = why;
        return false;
    };
    using std::chrono::milliseconds;
    const auto replyEnds = Clock::now() + milliseconds(replyDeadlineMs_);
    auto lastActivity = Clock::now();
    char chunk[kSmtpReplyBufferBytes];
    while (!reader.Done()) {
        const auto now = Clock::now();
        if (now >= conversationEnds_) return fail(SmtpError::ConversationTimedOut);
        // Silence ends the wait, and so does a reply that never ends
        // however busily it drips.
        const auto idleEnds = lastActivity + milliseconds(replyTimeoutMs_);
        if (now >= idleEnds || now >= replyEnds) return fail(SmtpError::ReplyTimedOut);
        const auto waitEnds = std::min({idleEnds, replyEnds, conversationEnds_});
        const auto wait = std::chrono::ceil<milliseconds>(waitEnds - now);
        size_t received = 0;
        if (!stream_) return fail(SmtpError::ReceiveFailed);
        switch (stream_->Receive(chunk, sizeof chunk, static_cast<int>(wait.count()), received)) {
            case SmtpStream::ReadStatus::NotYet: continue;
            case SmtpStream::ReadStatus::Failed: return fail(SmtpError::ReceiveFailed);
            // A closed connection stays readable; waiting on would only spin.
            case SmtpStream::ReadStatus::Closed: return fail(SmtpError::PeerClosed);
            case SmtpStream::ReadStatus::Data: break;
        }
        lastActivity = Clock::now();
        // Anything after the reply's last line answers nothing we asked.
        reader.Feed(chunk, received);
    }
    if (reader.GetState() == SmtpReplyReader::State::TooLong) return fail(SmtpError::ReplyTooLong);
    lastReplyCode_ = reader.Code();
    lastReplyLines_ = reader.Lines();
    if (lastReplyCode_ == expectedCode) return true;
    return fail(SmtpError::UnexpectedReply);
}

}  // namespace arvenza
