/*
 * Builds the text of log lines and alert mails from values the caller passes in, and keeps no
 * state. EventLog::WriteEntry takes its log line from here for each entry, and a mail subject and
 * body only for a critical one while mail is on. OneLineText sits under the line and subject
 * builders, because a break inside a name would end a line early.
 */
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
    // Reached only by a value outside the enumerators, which then counts as critical.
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
    // The precision cuts each name to three letters and the width 3 supplies the space before the
    // day, so day 1 gives "Feb  1".
    return Format("%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", EnglishWeekday(t.tm_wday),
                  EnglishMonth(t.tm_mon), t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec,
                  t.tm_year + kTmYearBase);
}

// A state without an array and a serial without a disk are left out. With host srv1 and only disk
// 1:1:1 the tail is "srv1: disk 1:1:1"; with no facts it is just "srv1".
std::string AlertMailSubject(const std::string& host, const AlertFacts& facts) {
    std::string tail = OneLineText(host);
    std::string what;
    if (!facts.array.empty()) what = OneLineText(facts.array) + (facts.state.empty() ? "" : " " + facts.state);
    if (!facts.disk.empty()) {
        what += (what.empty() ? "disk " : ", disk ") + OneLineText(facts.disk);
        if (!facts.serial.empty()) what += " S/N " + OneLineText(facts.serial);
    }
    if (!what.empty()) tail += ": " + what;
    return std::string(kAlertSubject) + ": " + tail;
}

std::string AlertMailBody(const std::tm& localTime, const std::string& text, const std::string& host,
                          const AlertFacts& facts) {
    std::string body = Format(kAlertBodyFormat, CtimeText(localTime).c_str(), text.c_str());
    body += "\nHost: " + OneLineText(host) + "\n";
    if (!facts.array.empty()) body += "Array: " + OneLineText(facts.array) + "\n";
    if (!facts.state.empty()) body += "State: " + OneLineText(facts.state) + "\n";
    if (!facts.disk.empty()) body += "Disk: " + OneLineText(facts.disk) + "\n";
    if (!facts.serial.empty()) body += "Serial number: " + OneLineText(facts.serial) + "\n";
    return body;
}

std::string TestAlertSubject(const std::string& host) { return Format(kTestAlertSubjectFormat, OneLineText(host).c_str()); }

}  // namespace arvenza
