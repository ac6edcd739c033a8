/*
 * Drives an SMTP exchange from the socket connect to QUIT, sending a command with SendCommand and
 * checking its answer with ReadReply before going on. Both work on stream_, which Connect sets to
 * a plain stream and StartTls replaces with a TLS one; it lies over socket_ and is released first.
 * Failures come back as false with the reason in lastError_, which a later success does not reset.
 * Security and login must be set before Connect, and Connect must succeed before SendMessage.
 */
#include "mail/smtp_connection.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "mail/smtp_reply_reader.h"
#include "mail/tls_smtp_stream.h"
#include "util/format.h"

namespace arvenza {

namespace {

// Opens with its own line end so that the dot stands alone on its line even when the body has
// none: "Hi" goes out as "Hi\r\n.\r\n", and a body that already ends in CR LF gains an empty line.
constexpr const char* kEndOfData = "\r\n.\r\n";
constexpr const char* kFallbackHostName = "localhost";

constexpr size_t kReplyTextStart = 4;  // after the code and its separator

using Clock = std::chrono::steady_clock;

// Into `encoded`, sized once: no growth leaves a copy of a secret behind.
void Base64Into(const std::string& bytes, std::string& encoded) {
    // Base64 turns each started group of 3 bytes into 4 characters, and EVP_EncodeBlock adds a
    // NUL: 5 bytes need 4 * ((5 + 2) / 3) + 1 = 9. A smaller buffer would be written past its end.
    encoded.assign(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()),
                                       static_cast<int>(bytes.size()));
    encoded.resize(length > 0 ? static_cast<size_t>(length) : 0);
}

std::string Base64(const std::string& bytes) {
    std::string encoded;
    Base64Into(bytes, encoded);
    return encoded;
}

// "<prefix><secret in base64>\r\n" into `command`, every buffer that held
// the secret on the way overwritten. Built in place, never returned: a
// short string moved from keeps its bytes in the object it leaves.
void SecretCommandInto(const std::string& prefix, const std::string& secret, std::string& command) {
    std::string encoded;
    Base64Into(secret, encoded);
    command.clear();
    // The exact size up front, so the appends below do not move the text and leave an encoded
    // secret in a freed block. Wiping `command` is left to the caller.
    command.reserve(prefix.size() + encoded.size() + 2);
    command += prefix;
    command += encoded;
    command += "\r\n";
    WipeSecret(encoded);
}

// What stands for a reply to a login command: a server may repeat the
// command, and with it the credentials, so only the code is told.
std::string WithheldLoginReply(int code) {
    return code > 0 ? Format("%d %s", code, kWithheldLoginReplyText) : std::string(kWithheldLoginReplyText);
}

std::string LocalHostName() {
    char name[kHostNameBytes + 1] = {};
    if (gethostname(name, kHostNameBytes) != 0) return kFallbackHostName;
    // gethostname may cut a long name without ending it, so the array has one byte more than the
    // call is told of, and that byte is set to NUL.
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
        case SmtpError::StartTlsNotOffered:
            return "the server does not offer STARTTLS; nothing was sent in the clear";
        case SmtpError::TlsFailed: return "the TLS session could not be set up";
        case SmtpError::CertificateRefused: return "the server's certificate was refused";
        case SmtpError::LoginNeedsTls: return "a login needs \"Security\" starttls or tls";
        case SmtpError::LoginNotOffered: return "the server offers no login by AUTH PLAIN or LOGIN";
        case SmtpError::LoginRefused: return "the server refused the login";
    }
    return "unknown error";
}

bool HoldsLineBreak(const std::string& text) {
    return text.find_first_of("\r\n") != std::string::npos;
}

SmtpConnection::~SmtpConnection() {
    if (connected_) Disconnect();
    stream_.reset();
    socket_.Close();
    WipeSecret(password_);
}

void SmtpConnection::SetSecurity(MailSecurity security, std::string caFile) {
    security_ = security;
    caFile_ = std::move(caFile);
}

void SmtpConnection::SetLogin(std::string user, const std::string& password) {
    // Overwritten before the assignment, which may free the old buffer with its bytes still in it.
    WipeSecret(password_);
    user_ = std::move(user);
    password_.assign(password);
}

bool SmtpConnection::Connect(const std::string& server, uint16_t port) {
    lastErrorDetail_.clear();
    if (HoldsLineBreak(server) || HoldsLineBreak(user_)) {
        lastError_ = SmtpError::UnsafeText;
        return false;
    }
    // Refused before any byte: a password never goes out in the clear.
    if (!user_.empty() && security_ == MailSecurity::None) {
        lastError_ = SmtpError::LoginNeedsTls;
        return false;
    }
    // Set before connecting, so the time spent there counts: with the default 60000 ms, 10 s spent
    // connecting leaves 50 s for the rest.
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
    // StartTls has already closed everything when it fails, so GiveUpConnecting, which would say
    // QUIT, is not called.
    if (security_ == MailSecurity::Tls && !StartTls(server)) return false;
    if (!ReadReply(SmtpReply_ServiceReady)) return GiveUpConnecting();
    if (security_ == MailSecurity::None) {
        if (!SendCommand(Format("HELO %s\r\n", LocalHostName().c_str())) || !ReadReply(SmtpReply_Ok))
            return GiveUpConnecting();
        return true;
    }
    if (!Ehlo()) return GiveUpConnecting();
    if (security_ == MailSecurity::StartTls) {
        if (!Offers("STARTTLS")) {
            lastError_ = SmtpError::StartTlsNotOffered;
            // No failed reply caused this error, so text kept from an earlier one must not appear
            // beside it.
            lastCommandResponse_.clear();
            return GiveUpConnecting();
        }
        if (!SendCommand("STARTTLS\r\n") || !ReadReply(SmtpReply_ServiceReady)) return GiveUpConnecting();
        if (!StartTls(server)) return false;
        // What the server said before TLS may have been forged; ask anew.
        if (!Ehlo()) return GiveUpConnecting();
    }
    if (!user_.empty() && !LogIn()) return GiveUpConnecting();
    return true;
}

bool SmtpConnection::Ehlo() {
    extensions_.clear();
    if (!SendCommand(Format("EHLO %s\r\n", LocalHostName().c_str())) || !ReadReply(SmtpReply_Ok)) return false;
    // The first line greets; each further one names an extension.
    for (size_t i = 1; i < lastReplyLines_.size(); ++i) {
        std::string keywords = lastReplyLines_[i].size() > kReplyTextStart ? lastReplyLines_[i].substr(kReplyTextStart)
                                                                          : std::string();
        // Extension keywords are case-insensitive, and Offers compares them with upper case:
        // "250-auth plain" is stored as "AUTH PLAIN".
        for (char& c : keywords) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        extensions_.push_back(keywords);
    }
    return true;
}

bool SmtpConnection::Offers(const std::string& keyword) const {
    for (const auto& extension : extensions_) {
        if (extension == keyword) return true;
        // "AUTH PLAIN LOGIN" and the older "AUTH=PLAIN LOGIN" list the login methods.
        if (extension.starts_with("AUTH") && extension.size() > 4 && (extension[4] == ' ' || extension[4] == '=') &&
            keyword.starts_with("AUTH ")) {
            // Spaces on both sides make the search match whole words: "AUTH=PLAIN LOGIN" becomes "
            // PLAIN LOGIN ", where " LOGIN " is found, while a longer method name that merely
            // starts with PLAIN does not pass for it.
            std::string methods = " " + extension.substr(5) + " ";
            if (methods.find(" " + keyword.substr(5) + " ") != std::string::npos) return true;
        }
    }
    return false;
}

bool SmtpConnection::StartTls(const std::string& server) {
    TlsFailure failure;
    // The handshake has its own time limit, cut short when the conversation's limit ends sooner.
    auto tls = TlsSmtpStream::Start(socket_, server, caFile_, std::min(conversationEnds_, Clock::now() +
                                                              std::chrono::milliseconds(kTlsHandshakeTimeoutMs)),
                                    failure);
    if (!tls) {
        lastErrorDetail_ = failure.detail;
        lastCommandResponse_.clear();
        return Abandon(failure.certificateRefused ? SmtpError::CertificateRefused : SmtpError::TlsFailed);
    }
    stream_ = std::move(tls);
    return true;
}

// Prefers PLAIN, which needs one reply, over LOGIN, which needs three. The password is wiped on
// both ways out, so another Connect with a login needs SetLogin again.
bool SmtpConnection::LogIn() {
    const bool plain = Offers("AUTH PLAIN");
    if (!plain && !Offers("AUTH LOGIN")) {
        lastError_ = SmtpError::LoginNotOffered;
        lastCommandResponse_.clear();
        WipeSecret(password_);
        return false;
    }
    loggingIn_ = true;
    bool ok;
    if (plain) {
        std::string token;
        // AUTH PLAIN takes NUL, user, NUL, password; the first NUL follows an empty authorization
        // identity. The 2 counts both NULs, so the token does not grow and leave a copy of the
        // password behind.
        token.reserve(user_.size() + password_.size() + 2);
        token += '\0';
        token += user_;
        token += '\0';
        token += password_;
        ok = SendSecret("AUTH PLAIN ", token) && ReadReply(SmtpReply_AuthSucceeded);
        WipeSecret(token);
    } else {
        // Each answer must arrive before the next part goes out, and && stops at the first
        // failure, so the password is not sent unless the user name was answered with 334.
        ok = SendCommand("AUTH LOGIN\r\n") && ReadReply(SmtpReply_AuthContinue) &&
             SendCommand(Base64(user_) + "\r\n") && ReadReply(SmtpReply_AuthContinue) &&
             SendSecret("", password_) && ReadReply(SmtpReply_AuthSucceeded);
    }
    loggingIn_ = false;
    WipeSecret(password_);
    // Only a complete reply with another code counts as a refusal; time-outs and a closed
    // connection keep their own error.
    if (!ok && lastError_ == SmtpError::UnexpectedReply) lastError_ = SmtpError::LoginRefused;
    return ok;
}

bool SmtpConnection::Abandon(SmtpError why) {
    lastError_ = why;
    // Cleared so that a later Disconnect or the destructor does not try to say QUIT after TLS
    // setup has failed.
    connected_ = false;
    stream_.reset();
    socket_.Close();
    return false;
}

bool SmtpConnection::GiveUpConnecting() {
    const SmtpError why = lastError_;
    // A copy, since a failed QUIT overwrites the member through ReadReply. The last reply code and
    // lines are not restored and may be those of the QUIT reply.
    const std::string response = lastCommandResponse_;
    Disconnect();
    lastError_ = why;
    lastCommandResponse_ = response;
    WipeSecret(password_);
    return false;
}

// A false return leaves the connection open, whichever step failed; the caller still ends it with
// Disconnect or by destroying the object.
bool SmtpConnection::SendMessage(const MailMessage& message) {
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
    // Header block, body and final dot in one write: in pieces, the later
    // ones would wait on the server's delayed acknowledgement of the first.
    const std::string& body = message.BodyText();
    std::string data = message.HeaderText();
    data.reserve(data.size() + body.size() + std::strlen(kEndOfData));
    data += body;
    data += kEndOfData;
    if (!SendCommand(data)) return false;
    if (!ReadReply(SmtpReply_Ok)) return CommandFailed();
    return true;
}

// Returns false without touching lastError_ when not connected. The stream and socket are released
// whatever the server answers, and clearing connected_ keeps a second call from sending QUIT
// again.
bool SmtpConnection::Disconnect() {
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

// Replaces the reason ReadReply set, a time-out included, with BadCommand; lastCommandResponse_
// still holds what ReadReply kept of the reply.
bool SmtpConnection::CommandFailed() {
    lastError_ = SmtpError::BadCommand;
    return false;
}

bool SmtpConnection::SendSecret(const std::string& prefix, const std::string& secret) {
    std::string command;
    SecretCommandInto(prefix, secret, command);
    const bool sent = SendCommand(command);
    WipeSecret(command);
    return sent;
}

// `text` must bring its own line end. Without a stream, as before Connect or after a close, the
// call fails with SendFailed.
bool SmtpConnection::SendCommand(const std::string& text) {
    if (stream_ && stream_->Send(text)) return true;
    lastError_ = SmtpError::SendFailed;
    return false;
}

bool SmtpConnection::ReadReply(int expectedCode) {
    // Reader and chunk last for one reply, so bytes that came in behind the STARTTLS answer in the
    // same chunk are not taken for replies within TLS.
    SmtpReplyReader reader(loggingIn_);
    char chunk[kSmtpReplyBufferBytes];
    // A reply to a login is never kept as it came, however the wait ends.
    struct ChunkWiper {
        char* bytes;
        bool wipe;
        ~ChunkWiper() {
            if (wipe) OPENSSL_cleanse(bytes, kSmtpReplyBufferBytes);
        }
    } wiper{chunk, loggingIn_};
    auto fail = [&](SmtpError why) {
        lastCommandResponse_ = loggingIn_ ? WithheldLoginReply(reader.Code()) : reader.Text();
        lastError_ = why;
        return false;
    };
    using std::chrono::milliseconds;
    // Fixed once, while lastActivity moves with each chunk: with the default limits, a byte every
    // 1.5 s never reaches the 2 s of silence, but the wait still ends at 30 s.
    const auto replyEnds = Clock::now() + milliseconds(replyDeadlineMs_);
    auto lastActivity = Clock::now();
    while (!reader.Done()) {
        const auto now = Clock::now();
        if (now >= conversationEnds_) return fail(SmtpError::ConversationTimedOut);
        // Silence ends the wait, and so does a reply that never ends
        // however busily it drips.
        const auto idleEnds = lastActivity + milliseconds(replyTimeoutMs_);
        if (now >= idleEnds || now >= replyEnds) return fail(SmtpError::ReplyTimedOut);
        const auto waitEnds = std::min({idleEnds, replyEnds, conversationEnds_});
        // Rounded up: 0.4 ms left would otherwise be cut to 0, and the loop would spin on waits of
        // no length until the time had passed.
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
    if (loggingIn_)
        lastReplyLines_.assign(1, WithheldLoginReply(lastReplyCode_));
    else
        lastReplyLines_ = reader.Lines();
    if (lastReplyCode_ == expectedCode) return true;
    return fail(SmtpError::UnexpectedReply);
}

}  // namespace arvenza
