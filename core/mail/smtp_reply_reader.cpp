/*
 * Splits arriving bytes into reply lines, one byte at a time. Feed collects bytes until a line
 * ends, EndLine files the line and decides whether more must follow, and Code and Text read what
 * has been gathered. Once the state leaves Incomplete, further bytes are not taken, so a reader
 * serves one reply.
 */
#include "mail/smtp_reply_reader.h"

#include <cctype>

#include "mail/mail_options.h"

namespace arvenza {

namespace {

constexpr size_t kCodeDigits = 3;
constexpr char kContinuationMark = '-';
constexpr int kDecimalBase = 10;

bool IsContinuation(const std::string& line) {
    return line.size() > kCodeDigits && line[kCodeDigits] == kContinuationMark;
}

}  // namespace

int SmtpReplyLineCode(const std::string& line) {
    if (line.size() < kCodeDigits) return 0;
    int code = 0;
    for (size_t i = 0; i < kCodeDigits; ++i) {
        if (!std::isdigit(static_cast<unsigned char>(line[i]))) return 0;
        // The digits build up from the left: "250" gives 2, 25, 250.
        code = code * kDecimalBase + (line[i] - '0');
    }
    return code;
}

SmtpReplyReader::SmtpReplyReader(bool holdsSecret) : holdsSecret_(holdsSecret) {
    if (!holdsSecret_) return;
    received_.reserve(kSmtpReplyMaxBytes);
    line_.reserve(kSmtpReplyLineBytes);
}

SmtpReplyReader::~SmtpReplyReader() {
    if (!holdsSecret_) return;
    WipeSecret(received_);
    WipeSecret(line_);
    for (std::string& line : lines_) WipeSecret(line);
}

size_t SmtpReplyReader::Feed(const char* data, size_t size) {
    size_t taken = 0;
    while (taken < size && state_ == State::Incomplete) {
        const char c = data[taken++];
        received_ += c;
        line_ += c;
        // Tested before the limits, so a line of exactly 999 bytes with its CR LF is still
        // accepted.
        if (line_.size() >= 2 && line_.ends_with("\r\n")) {
            EndLine();
        } else if (line_.size() >= kSmtpReplyLineBytes || received_.size() >= kSmtpReplyMaxBytes) {
            state_ = State::TooLong;
        }
    }
    return taken;
}

void SmtpReplyReader::EndLine() {
    line_.resize(line_.size() - 2);
    const bool last = !IsContinuation(line_);
    lines_.push_back(std::move(line_));
    line_.clear();
    // The move may have given the reserved buffer to lines_, so the next line needs its own.
    if (holdsSecret_) line_.reserve(kSmtpReplyLineBytes);
    if (last) state_ = State::Complete;
}

int SmtpReplyReader::Code() const {
    // With no line complete yet, the code comes from the part received so far.
    if (lines_.empty()) return SmtpReplyLineCode(line_);
    const int code = SmtpReplyLineCode(lines_.front());
    for (const auto& line : lines_)
        if (SmtpReplyLineCode(line) != code) return 0;
    return code;
}

std::string SmtpReplyReader::Text() const {
    if (state_ == State::Complete) return received_.substr(0, received_.size() - 2);
    return received_;
}

}  // namespace arvenza
