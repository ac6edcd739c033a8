// The console's five settings: how they are read from the settings key
// (with the registry reader's rules), their defaults, the Log Options
// validation of the size limit and the write-back in its fixed order.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "mail/mail_options.h"
#include "settings/settings_backend.h"

namespace arvenza {

inline constexpr const char* kSettingLogFile = "LogFile";
inline constexpr const char* kSettingFileSize = "FileSize";
inline constexpr const char* kSettingSend = "Send";
inline constexpr const char* kSettingServer = "Server";
inline constexpr const char* kSettingDirection = "Direction";
// How alert mail reaches today's servers; absent, mail goes as it always did.
inline constexpr const char* kSettingSender = "Sender";
inline constexpr const char* kSettingSecurity = "Security";
inline constexpr const char* kSettingUser = "User";
inline constexpr const char* kSettingPasswordFile = "PasswordFile";
inline constexpr const char* kSettingCAFile = "CAFile";

inline constexpr uint32_t kDefaultLogSizeLimitKB = 1024;
inline constexpr uint32_t kMinLogSizeLimitKB = 50;
inline constexpr uint32_t kMaxLogSizeLimitKB = 10000;

// Strings are read into a buffer of this many bytes, terminator included;
// a value that needs the whole buffer or more counts as missing.
inline constexpr size_t kStringValueBufferBytes = 64;
// The mail connection values hold paths, so they get a larger buffer.
inline constexpr size_t kMailOptionBufferBytes = 4096;

inline constexpr const char* kSendOn = "1";
inline constexpr const char* kSendOff = "0";

inline constexpr const char* kFailToSetLogFilePath = "Fail to set log file path";
inline constexpr const char* kPositiveIntegerMessage = "Please enter a positive integer.";
inline constexpr const char* kIntegerRangeFormat = "Please enter an integer between %u and %u.";

struct ConsoleSettings {
    std::string logFilePath;
    uint32_t logSizeLimitKB = kDefaultLogSizeLimitKB;
    bool mailEnabled = false;
    std::string smtpServer;
    std::string mailRecipient;
    MailOptions mailOptions;
};

// The stored name and the member of each mail connection value.
struct MailOptionSetting {
    const char* name;
    std::string MailOptions::*member;
};
inline constexpr MailOptionSetting kMailOptionSettings[] = {
    {kSettingSender, &MailOptions::sender},
    {kSettingSecurity, &MailOptions::security},
    {kSettingUser, &MailOptions::user},
    {kSettingPasswordFile, &MailOptions::passwordFile},
    {kSettingCAFile, &MailOptions::caFile},
};

// True when the reader would take `text` back (it fits the string buffer).
bool FitsStringValueBuffer(const std::string& text);
bool FitsMailOptionBuffer(const std::string& text);

// "LogFile", "Server" or "Direction" set to `value`: true when the reader
// would take it back; otherwise false with `message`, the text both the
// command line and Log Options show (a longer value would read back as
// missing, and the log or the alert mail would quietly go elsewhere).
bool CheckStringSettingValue(const char* name, const std::string& value, std::string& message);

// The settings a mail needs that are empty, by their stored names
// ("Server", "Direction"), in that order; empty when it can be tried.
std::vector<const char*> MissingMailSettings(const std::string& server, const std::string& recipient);

// Reads the settings. `defaultLogPath` is used when "LogFile" is missing.
// When the key cannot be read (a damaged file, no access) the defaults
// apply and `error` says why; otherwise `error` is left empty.
ConsoleSettings ReadConsoleSettings(SettingsBackend& backend, const std::string& defaultLogPath, std::string& error);

// Checks the size field of Log Options: an unsigned decimal number from
// kMinLogSizeLimitKB to kMaxLogSizeLimitKB. On failure returns nothing and
// sets `message` to the text the user is shown.
std::optional<uint32_t> ParseLogSizeLimit(const std::string& text, std::string& message);

// Writes the five values in the order "LogFile", "FileSize", "Send",
// "Server", "Direction", then the mail connection values that are set or
// already stored (a key that never had them keeps none), stopping at the
// first that fails (the values written before it stay). `error` then tells
// what failed; the user is shown kFailToSetLogFilePath.
bool WriteConsoleSettings(SettingsBackend& backend, const ConsoleSettings& settings, std::string& error);

}  // namespace arvenza
