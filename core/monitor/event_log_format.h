// The texts of the event log: one line per entry, the rotation notice,
// and the alert mail that a critical entry sends.
#pragma once

#include <ctime>
#include <string>

#include "monitor/log_sink.h"

namespace arvenza {

// Kind letter, TAB, month/day/year hour:minute:second, TAB, text. The file
// keeps the CR LF line end of a text-mode write on every platform.
inline constexpr const char* kLogLineFormat = "%c\t%02d/%02d/%d %02d:%02d:%02d\t%s\r\n";
inline constexpr const char* kLogLineEnd = "\r\n";
inline constexpr const char* kRotationNoticeFormat =
    "I\t-\tLog file has been cleared. Old contents saved to %s.old\r\n";
inline constexpr const char* kLogBackupSuffix = ".old";

inline constexpr char kLetterInformation = 'I';
inline constexpr char kLetterWarning = 'W';
inline constexpr char kLetterError = 'E';

inline constexpr const char* kAlertSenderName = "Vantrel Arvenza Console";
inline constexpr const char* kAlertSubject = "Critical RAID Error";
inline constexpr const char* kAlertBodyFormat = "Vantrel Arvenza\nA critical RAID error has occured at %s\n%s\n";
inline constexpr const char* kMailFailureFormat = "Fail to send mail to %s";
inline constexpr const char* kMailFailureReasonFormat = " (%s)";  // appended when the reason is known

char LogKindLetter(LogEntryKind kind);

// What stands in a line's text for a CR, LF or TAB: the text field is the
// rest of the line, so a text that could end or split it (an array name,
// a recipient, a description from any caller) could forge another entry.
inline constexpr char kLogFieldBreakReplacement = ' ';
std::string OneLineText(const std::string& text);

std::string FormatLogLine(char kind, const std::tm& localTime, const std::string& text);
std::string RotationNoticeLine(const std::string& logPath);

// The time as ctime() writes it: "Sun Feb  1 08:03:04 2026\n", always in
// English, day of month padded with a space.
std::string CtimeText(const std::tm& localTime);

// The alert mail of a critical entry written at `localTime` on `host`. The
// subject is kAlertSubject with a tail that tells servers and arrays apart
// in one mailbox ("Critical RAID Error: srv1: RAID_1_0 Critical, disk 1:1:1
// S/N VZ3K…"); the body is kAlertBodyFormat's text followed by one line
// per fact ("Host: srv1").
std::string AlertMailSubject(const std::string& host, const AlertFacts& facts);
std::string AlertMailBody(const std::tm& localTime, const std::string& text, const std::string& host,
                          const AlertFacts& facts);

// The test mail: a subject of its own, so no rule takes it for an alert.
inline constexpr const char* kTestAlertSubjectFormat = "Test of RAID alert mail: %s";
std::string TestAlertSubject(const std::string& host);

}  // namespace arvenza
