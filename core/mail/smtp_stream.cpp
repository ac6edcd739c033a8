/*
 * Waits for the socket before its one receive, so a quiet server gives NotYet instead of blocking,
 * while a count of 0 after the wait means Closed.
 */
#include "mail/smtp_stream.h"

namespace arvenza {

SmtpStream::ReadStatus PlainSmtpStream::Receive(char* buffer, size_t size, int timeoutMs, size_t& received) {
    received = 0;
    bool readable = false;
    if (!socket_.WaitReadable(timeoutMs, readable)) return ReadStatus::Failed;
    if (!readable) return ReadStatus::NotYet;
    const ssize_t n = socket_.Receive(buffer, size);
    if (n < 0) return ReadStatus::Failed;
    if (n == 0) return ReadStatus::Closed;
    received = static_cast<size_t>(n);
    return ReadStatus::Data;
}

}  // namespace arvenza
