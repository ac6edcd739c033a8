#include "monitor/event_log_format.h"

#include "util/english_dates.h"
#include "util/format.h"

namespace arvenza {

char LogKindLetter(LogEntryKind kind) {
    switch (kind) {
        case LogEntryKind::Information: return kLetterInformation;
        case LogEntryKind::Warning: return kLetterWarning;
        case LogEntryKind::Error: return kLetterError;
    }
    return kLetterError;
}

std::string OneLineText(const std::string& text) {
    std::string out = text;
    for (char& c : out)
        if (c == '\r' || c == '\n' || c == '\t') c = kLogFieldBreakReplacement;
    return out;
}

std::string FormatLogLine(char kind, const std::tm& t, const std::string& text) {
    return Format(kLogLineFormat, kind, t.tm_mon + 1, t.tm_mday, t.tm_year + kTmYearBase, t.tm_hour, t.tm_min,
                  t.tm_sec, OneLineText(text).c_str());
}

std::string RotationNoticeLine(const std::string& logPath) {
    return Format(kRotationNoticeFormat, OneLineText(logPath).c_str());
}

std::string CtimeText(const std::tm& t) {
    return Format("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", EnglishWeekday(t.tm_wday),
                  EnglishMonth(t.tm_mon), t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + kTmYearBase);
}

std::string AlertMailBody(const std::tm& localTime, const std::string& text) {
    return Format(kAlertBodyFormat, CtimeText(localTime).c_str(), text.c_str());
}

}  // namespace arvenza
