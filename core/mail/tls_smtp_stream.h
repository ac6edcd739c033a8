// A TLS session over the SMTP connection's socket, for STARTTLS and for
// TLS from the first byte. The server's certificate must chain to the
// system's trust store (or to the CA file given instead) and name the host
// the user configured; a session is never used otherwise. Every wait is
// bounded: the socket runs without blocking and each call polls it only
// until its own deadline.
#pragma once

#include <chrono>
#include <memory>
#include <string>

#include "mail/smtp_socket.h"
#include "mail/smtp_stream.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace arvenza {

inline constexpr int kTlsHandshakeTimeoutMs = 10000;

struct TlsFailure {
    bool certificateRefused = false;  // the peer was reached but not trusted
    std::string detail;               // what the TLS library said
};

class TlsSmtpStream : public SmtpStream {
public:
    // Runs the handshake on `socket`'s connection to `host` (a name or a
    // dotted address, checked against the certificate), giving up at
    // `deadline`. `caFile` empty: the system's trust store. Null on failure.
    static std::unique_ptr<TlsSmtpStream> Start(SmtpSocket& socket, const std::string& host, const std::string& caFile,
                                                 std::chrono::steady_clock::time_point deadline, TlsFailure& failure);
    ~TlsSmtpStream() override;
    TlsSmtpStream(const TlsSmtpStream&) = delete;
    TlsSmtpStream& operator=(const TlsSmtpStream&) = delete;

    bool Send(const char* data, size_t length) override;
    ReadStatus Receive(char* buffer, size_t size, int timeoutMs, size_t& received) override;

private:
    TlsSmtpStream(SmtpSocket& socket, SSL_CTX* context, SSL* ssl);
    // Waits for what the last call wanted, until `deadline`; false when it
    // did not come in time or the wait failed.
    bool WaitFor(int sslError, std::chrono::steady_clock::time_point deadline);

    SmtpSocket& socket_;
    SSL_CTX* context_;
    SSL* ssl_;
    bool established_ = false;  // the handshake ended well
    bool broken_ = false;       // a fatal error: no goodbye may be said
};

}  // namespace arvenza
