// One plain-text alert message: five header fields, an empty line and the
// body, which is stored in CR LF lines of mail's length, dot-stuffed so no
// line of it can end DATA early.
#pragma once

#include <cstddef>
#include <ctime>
#include <string>
#include <vector>

namespace arvenza {

struct MailAddress {
    std::string friendlyName;
    std::string address;

    // "name <address>", or the bare address when there is no name.
    std::string Text() const;
};

// The longest line mail allows, its CR LF not counted.
inline constexpr size_t kMaxMailLineChars = 998;
inline constexpr const char* kDefaultMailer = "CSMTPConnection v1.21";

class MailMessage {
public:
    void SetFrom(MailAddress from) { from_ = std::move(from); }
    const MailAddress& From() const { return from_; }

    void AddRecipient(MailAddress recipient) { recipients_.push_back(std::move(recipient)); }
    size_t RecipientCount() const { return recipients_.size(); }
    const MailAddress& Recipient(size_t index) const { return recipients_.at(index); }

    void SetSubject(std::string subject) { subject_ = std::move(subject); }
    const std::string& Subject() const { return subject_; }

    const std::string& Mailer() const { return mailer_; }

    // Stores `body` as it goes out: every line end as CR LF, lines longer
    // than kMaxMailLineChars folded, and every line that starts with a
    // full stop, the first included, given a second one.
    void SetBody(const std::string& body);
    const std::string& BodyText() const { return body_; }

    // The header block ending in the empty line, dated now (local time).
    std::string HeaderText() const;
    std::string HeaderText(const std::tm& localTime) const;

private:
    MailAddress from_;
    std::vector<MailAddress> recipients_;
    std::string subject_;
    std::string mailer_ = kDefaultMailer;
    std::string body_;
};

// The Date header's text, "%a, %d %b %Y %H:%M:%S %Z" with English day and
// month names whatever the process locale, as mail headers need.
std::string MailDateText(const std::tm& localTime);

}  // namespace arvenza
