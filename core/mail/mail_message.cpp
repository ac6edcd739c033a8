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
    body_.reserve(body.size());
    for (size_t i = 0; i < body.size(); ++i) {
        body_ += body[i];
        if (body[i] == '\n' && i + 1 < body.size() && body[i + 1] == '.') body_ += '.';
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
