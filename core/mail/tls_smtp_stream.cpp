/*
 * Runs a TLS client session with OpenSSL over a connected, non-blocking socket that it borrows.
 * Start sets up trust and the expected host, then drives the handshake; only a finished one yields
 * a stream for Send and Receive. All three repeat their OpenSSL call while it asks to read or
 * write, and WaitFor polls in between until a deadline. A SigpipeGuard surrounds the calls that
 * may write. OpenSSL's error queue belongs to the thread, so failures are read from it and then
 * cleared, or they would colour the next call's result.
 */
#include "mail/tls_smtp_stream.h"

#include <arpa/inet.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>

#include <cerrno>
#include <climits>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace arvenza {

namespace {

using Clock = std::chrono::steady_clock;

constexpr size_t kErrorTextBytes = 256;

// The TLS library writes with write(), which raises SIGPIPE on a closed
// connection; the calling thread holds it blocked meanwhile and takes a
// SIGPIPE it caused, so the process neither dies nor sees it.
class SigpipeGuard {
public:
    SigpipeGuard() {
        sigemptyset(&pipe_);
        sigaddset(&pipe_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending before the call is not ours to take, and a second one would
        // merge with it, so the destructor then leaves it pending.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        blocked_ = pthread_sigmask(SIG_BLOCK, &pipe_, &old_) == 0;
    }
    ~SigpipeGuard() {
        // Without a successful block, old_ never received the thread's mask, and restoring it
        // would install an empty one.
        if (!blocked_) return;
        sigset_t pending;
        sigpending(&pending);
        // The signal must be taken before the old mask returns, since unblocking would deliver it.
        // The zero time-out keeps sigtimedwait from waiting.
        if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
            const timespec now{0, 0};
            sigtimedwait(&pipe_, nullptr, &now);
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    SigpipeGuard(const SigpipeGuard&) = delete;
    SigpipeGuard& operator=(const SigpipeGuard&) = delete;

private:
    sigset_t pipe_{}, old_{};
    bool wasPending_ = false;
    bool blocked_ = false;
};

// Reports the oldest queued error and drops the rest. An empty queue gets a fixed text, as a
// connection that simply ends may leave no entry.
std::string LibraryError() {
    const unsigned long code = ERR_get_error();
    ERR_clear_error();
    if (code == 0) return "the connection broke during the TLS handshake";
    char text[kErrorTextBytes];
    ERR_error_string_n(code, text, sizeof text);
    return text;
}

// Rounds up, so 0 means the deadline has really passed: 0.4 ms left gives 1. Rounding down would
// make WaitFor give up early and Receive mistake that for a failed wait.
int MillisecondsUntil(Clock::time_point deadline) {
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return 0;
    return left > INT_MAX ? INT_MAX : static_cast<int>(left);
}

// An IPv4 or IPv6 address written out: the certificate must carry that
// address, and no server name is sent.
bool IsAddressText(const std::string& host) {
    // Sixteen bytes hold either kind of address; the parsed value itself is not used.
    in6_addr address{};
    return inet_pton(AF_INET, host.c_str(), &address) == 1 || inet_pton(AF_INET6, host.c_str(), &address) == 1;
}

}  // namespace

TlsSmtpStream::TlsSmtpStream(SmtpSocket& socket, SSL_CTX* context, SSL* ssl)
    : socket_(socket), context_(context), ssl_(ssl) {}

// An unfinished or broken session skips the goodbye. The socket stays open here, because
// SSL_set_fd does not hand over its ownership, and it must outlive this object.
TlsSmtpStream::~TlsSmtpStream() {
    if (established_ && !broken_) {
        SigpipeGuard guard;
        SSL_shutdown(ssl_);  // one try, no wait: the socket closes next anyway
    }
    SSL_free(ssl_);
    SSL_CTX_free(context_);
    ERR_clear_error();
}

std::unique_ptr<TlsSmtpStream> TlsSmtpStream::Start(SmtpSocket& socket, const std::string& host,
                                                    const std::string& caFile, Clock::time_point deadline,
                                                    TlsFailure& failure) {
    failure = {};
    ERR_clear_error();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    if (!context) {
        failure.detail = LibraryError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
    // With no callback, a chain that fails verification ends the handshake itself.
    SSL_CTX_set_verify(context, SSL_VERIFY_PEER, nullptr);
    const bool trustLoaded = caFile.empty() ? SSL_CTX_set_default_verify_paths(context) == 1
                                            : SSL_CTX_load_verify_locations(context, caFile.c_str(), nullptr) == 1;
    if (!trustLoaded) {
        failure.detail = caFile.empty() ? "the system's trusted certificates could not be loaded"
                                        : "the CAFile " + caFile + " could not be loaded: " + LibraryError();
        SSL_CTX_free(context);
        return nullptr;
    }
    SSL* ssl = SSL_new(context);
    if (!ssl) {
        failure.detail = LibraryError();
        SSL_CTX_free(context);
        return nullptr;
    }
    // From here the stream owns both the session and its context, so the returns below free them
    // without explicit calls.
    std::unique_ptr<TlsSmtpStream> stream(new TlsSmtpStream(socket, context, ssl));
    // Partial writes let SSL_write report progress before the whole chunk is out; Send counts on
    // from there.
    SSL_set_mode(ssl, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
    // The certificate must name the host as the user wrote it.
    const bool named = IsAddressText(host)
                           ? X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl), host.c_str()) == 1
                           : SSL_set1_host(ssl, host.c_str()) == 1 && SSL_set_tlsext_host_name(ssl, host.c_str()) == 1;
    // Non-blocking mode must be on before the handshake, or SSL_connect could block past the
    // deadline instead of asking for a wait.
    if (!named || !socket.SetBlocking(false) || SSL_set_fd(ssl, socket.Handle()) != 1) {
        failure.detail = "the TLS session could not be set up for " + host;
        return nullptr;
    }
    for (;;) {
        int rc;
        {
            SigpipeGuard guard;
            rc = SSL_connect(ssl);
        }
        if (rc == 1) {
            stream->established_ = true;
            return stream;
        }
        const int error = SSL_get_error(ssl, rc);
        if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && stream->WaitFor(error, deadline))
            continue;
        // The same two codes get here only when WaitFor returned false.
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            failure.detail = "the TLS handshake did not end in time";
            return nullptr;
        }
        // A refused chain or a host name that does not match shows up here, which separates a
        // distrusted server from a broken connection.
        const long verify = SSL_get_verify_result(ssl);
        if (verify != X509_V_OK) {
            failure.certificateRefused = true;
            failure.detail = X509_verify_cert_error_string(verify);
            ERR_clear_error();
        } else {
            failure.detail = LibraryError();
        }
        return nullptr;
    }
}

// The direction comes from the session, not from the caller: a write may need to read first, and a
// read to write.
bool TlsSmtpStream::WaitFor(int sslError, Clock::time_point deadline) {
    pollfd p{socket_.Handle(), static_cast<short>(sslError == SSL_ERROR_WANT_WRITE ? POLLOUT : POLLIN), 0};
    for (;;) {
        // Recomputed after each interrupted poll, so signals cannot stretch the wait.
        const int left = MillisecondsUntil(deadline);
        if (left == 0) return false;
        const int rc = ::poll(&p, 1, left);
        if (rc < 0 && errno == EINTR) continue;
        // An error or hang-up on the socket also counts as ready; the repeated OpenSSL call then
        // reports it.
        return rc > 0;
    }
}

bool TlsSmtpStream::Send(const char* data, size_t length) {
    // One deadline covers the whole text, however many writes it takes.
    const auto deadline = Clock::now() + std::chrono::milliseconds(kSmtpSendTimeoutMs);
    size_t sent = 0;
    while (sent < length) {
        const int chunk = static_cast<int>(std::min<size_t>(length - sent, INT_MAX));
        int rc;
        {
            SigpipeGuard guard;
            rc = SSL_write(ssl_, data + sent, chunk);
        }
        if (rc > 0) {
            // If 16384 of 40000 bytes went out, the next write starts at offset 16384 with 23616
            // left.
            sent += static_cast<size_t>(rc);
            continue;
        }
        const int error = SSL_get_error(ssl_, rc);
        if ((error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) && WaitFor(error, deadline)) continue;
        // After either of these errors OpenSSL allows no further use of the session, SSL_shutdown
        // included.
        broken_ = error == SSL_ERROR_SYSCALL || error == SSL_ERROR_SSL;
        ERR_clear_error();
        return false;
    }
    return true;
}

SmtpStream::ReadStatus TlsSmtpStream::Receive(char* buffer, size_t size, int timeoutMs, size_t& received) {
    received = 0;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    const int chunk = static_cast<int>(std::min<size_t>(size, INT_MAX));
    // Reading comes before polling because OpenSSL may already hold decrypted bytes that poll
    // cannot see. A time-out of 0 therefore still returns data at hand.
    for (;;) {
        int rc;
        {
            SigpipeGuard guard;  // a read may have to answer the peer
            rc = SSL_read(ssl_, buffer, chunk);
        }
        if (rc > 0) {
            received = static_cast<size_t>(rc);
            return ReadStatus::Data;
        }
        // Copied first, since the calls below may change errno.
        const int savedErrno = errno;
        const int error = SSL_get_error(ssl_, rc);
        if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) {
            if (WaitFor(error, deadline)) continue;
            // WaitFor returns false for both a time-out and a failed poll; the clock tells them
            // apart.
            return Clock::now() >= deadline ? ReadStatus::NotYet : ReadStatus::Failed;
        }
        // Must be read before the queue is cleared. OpenSSL 3 reports a missing goodbye by this
        // reason, older versions as a system error with errno 0.
        const bool unexpectedEof = ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING;
        ERR_clear_error();
        // The peer said its TLS goodbye, so broken_ stays unset and the destructor may answer it.
        if (error == SSL_ERROR_ZERO_RETURN) return ReadStatus::Closed;
        broken_ = true;
        // A close without the TLS goodbye: nothing more comes either.
        if (unexpectedEof || (error == SSL_ERROR_SYSCALL && savedErrno == 0)) return ReadStatus::Closed;
        return ReadStatus::Failed;
    }
}

}  // namespace arvenza
