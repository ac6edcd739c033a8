#include "monitor/event_log_format.h"

#include "util/format.h"

namespace arvenza {

namespace {

constexpr const char* kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kDaysPerWeek = 7;
constexpr int kMonthsPerYear = 12;
constexpr int kTmYearBase = 1900;

const char* NameAt(const char* const* names, int count, int index) {
    return index >= 0 && index < count ? names[index] : "???";
}

}  // namespace

char LogKindLetter(LogEntryKind kind) {
    switch (kind) {
        case LogEntryKind::Information: return kLetterInformation;
        case LogEntryKind::Warning: return kLetterWarning;
        case LogEntryKind::Error: return kLetterError;
    }
    return kLetterError;
}

std::string FormatLogLine(char kind, const std::tm& t, const std::string& text) {
    return Format(kLogLineFormat, kind, t.tm_mon + 1, t.tm_mday, t.tm_year + kTmYearBase, t.tm_hour, t.tm_min,
                  t.tm_sec, text.c_str());
}

std::string RotationNoticeLine(const std::string& logPath) {
    return Format(kRotationNoticeFormat, logPath.c_str());
}

std::string CtimeText(const std::tm& t) {
    return Format("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", NameAt(kWeekdayNames, kDaysPerWeek, t.tm_wday),
                  NameAt(kMonthNames, kMonthsPerYear, t.tm_mon), t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + kTmYearBase);
}

std::string AlertMailBody(const std::tm& localTime, const std::string& text) {
    return Format(kAlertBodyFormat, CtimeText(localTime).c_str(), text.c_str());
}

}  // namespace arvenza
