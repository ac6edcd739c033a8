#include "mail/mail_message.h"

#include "util/english_dates.h"
#include "util/format.h"

namespace arvenza {

namespace {
constexpr size_t kZoneNameBytes = 64;
}  // namespace

std::string MailAddress::Text() const {
    if (friendlyName.empty()) return address;
    return Format("%s <%s>", friendlyName.c_str(), address.c_str());
}

void MailMessage::SetBody(const std::string& body) {
    body_.clear();
    body_.reserve(body.size() + body.size() / kMaxMailLineChars * 2);
    size_t lineLength = 0;
    // The body's first line is a line too: a lone "." there would end the
    // data at once, and the server would drop what it holds.
    bool lineStart = true;
    auto endLine = [&] {
        body_ += "\r\n";
        lineLength = 0;
        lineStart = true;
    };
    for (size_t i = 0; i < body.size(); ++i) {
        const char c = body[i];
        // Any line end, bare or not, goes out as the CR LF mail requires.
        if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < body.size() && body[i + 1] == '\n') ++i;
            endLine();
            continue;
        }
        if (lineLength == kMaxMailLineChars) endLine();
        // A line of its own that starts with a full stop, folded or not,
        // gets a second one so it cannot end the data early.
        if (lineStart && c == '.') {
            body_ += '.';
            ++lineLength;
        }
        lineStart = false;
        body_ += c;
        ++lineLength;
    }
}

std::string MailDateText(const std::tm& localTime) {
    char zone[kZoneNameBytes] = "";
    std::strftime(zone, sizeof zone, "%Z", &localTime);
    return Format("%s, %02d %s %d %02d:%02d:%02d %s", EnglishWeekday(localTime.tm_wday),
                  localTime.tm_mday, EnglishMonth(localTime.tm_mon),
                  localTime.tm_year + kTmYearBase, localTime.tm_hour, localTime.tm_min, localTime.tm_sec, zone);
}

std::string MailMessage::HeaderText() const {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return HeaderText(local);
}

std::string MailMessage::HeaderText(const std::tm& localTime) const {
    std::string to;
    for (size_t i = 0; i < recipients_.size(); ++i) {
        if (i > 0) to += ",";
        to += recipients_[i].Text();
    }
    return Format("From: %s\r\nTo: %s\r\nSubject: %s\r\nDate: %s\r\nX-Mailer: %s\r\n", from_.Text().c_str(),
                  to.c_str(), subject_.c_str(), MailDateText(localTime).c_str(), mailer_.c_str()) +
           "\r\n";
}

}  // namespace arvenza
