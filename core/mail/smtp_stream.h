// What the SMTP conversation reads and writes through: the plain socket,
// or a TLS session over it once one is up. The conversation is one piece
// of code for both; only the stream under it changes.
#pragma once

#include <cstddef>
#include <string>

#include "mail/smtp_socket.h"

namespace arvenza {

class SmtpStream {
public:
    enum class ReadStatus {
        Data,     // `received` bytes are in the buffer
        NotYet,   // nothing within the time given
        Closed,   // the peer has closed the connection
        Failed,   // the wait or the receive failed
    };

    virtual ~SmtpStream() = default;

    // Sends all `length` bytes; false on any error.
    virtual bool Send(const char* data, size_t length) = 0;
    bool Send(const std::string& text) { return Send(text.data(), text.size()); }

    // Waits up to `timeoutMs` for data and receives at most `size` bytes.
    virtual ReadStatus Receive(char* buffer, size_t size, int timeoutMs, size_t& received) = 0;
};

// The socket itself, bytes as they are.
class PlainSmtpStream : public SmtpStream {
public:
    explicit PlainSmtpStream(SmtpSocket& socket) : socket_(socket) {}
    bool Send(const char* data, size_t length) override { return socket_.Send(data, length); }
    ReadStatus Receive(char* buffer, size_t size, int timeoutMs, size_t& received) override;

private:
    SmtpSocket& socket_;
};

}  // namespace arvenza
