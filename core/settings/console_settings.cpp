/*
 * Carries the console's settings between a SettingsBackend and a ConsoleSettings value. Reading
 * starts from defaults and replaces only what is present, of the right type and short enough, so
 * one bad entry leaves the others intact; the mail switch, server and recipient are the exception
 * and stand or fall together. WriteConsoleSettings checks neither lengths nor ranges: a text that
 * should survive being read back has to pass the Fits functions beforehand, and a typed size goes
 * through ParseLogSizeLimit.
 */
#include "settings/console_settings.h"

#include <algorithm>
#include <cctype>

#include "util/format.h"

namespace arvenza {

namespace {

// Missing, of another type and too long all look the same to the caller, which then keeps its
// default.
std::optional<std::string> ReadString(const SettingsBackend& backend, const char* name) {
    const auto value = backend.Read(name);
    if (!value || !IsString(*value)) return std::nullopt;
    const std::string& text = std::get<std::string>(*value);
    if (!FitsStringValueBuffer(text)) return std::nullopt;
    return text;
}

std::optional<uint32_t> ReadNumber(const SettingsBackend& backend, const char* name) {
    const auto value = backend.Read(name);
    if (!value || !IsNumber(*value)) return std::nullopt;
    return std::get<uint32_t>(*value);
}

// Text of white space only gives an empty string, as the second loop stops at `begin`.
std::string Trimmed(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && std::isspace(static_cast<unsigned char>(s[begin]))) ++begin;
    while (end > begin && std::isspace(static_cast<unsigned char>(s[end - 1]))) --end;
    return s.substr(begin, end - begin);
}

}  // namespace

bool FitsStringValueBuffer(const std::string& text) {
    // Stricter than room for the terminating zero alone: with a buffer of N bytes the longest text
    // accepted has N - 2.
    return text.size() + 1 < kStringValueBufferBytes;
}

bool FitsMailOptionBuffer(const std::string& text) {
    return text.size() + 1 < kMailOptionBufferBytes;
}

bool CheckStringSettingValue(const char* name, const std::string& value, std::string& message) {
    if (FitsStringValueBuffer(value)) return true;
    // Names the same limit as FitsStringValueBuffer: size + 1 < N means size < N - 1.
    message = Format("\"%s\" must be shorter than %zu bytes (a value of %zu bytes or more is ignored when read back)",
                     name, kStringValueBufferBytes - 1, kStringValueBufferBytes - 1);
    return false;
}

std::vector<const char*> MissingMailSettings(const std::string& server, const std::string& recipient) {
    std::vector<const char*> missing;
    if (server.empty()) missing.push_back(kSettingServer);
    if (recipient.empty()) missing.push_back(kSettingDirection);
    return missing;
}

ConsoleSettings ReadConsoleSettings(SettingsBackend& backend, const std::string& defaultLogPath, std::string& error) {
    error.clear();
    ConsoleSettings settings;
    settings.logFilePath = defaultLogPath;
    // A backend that does not open still yields usable settings: the defaults with the given log
    // path.
    if (!backend.Open(error)) return settings;

    if (auto path = ReadString(backend, kSettingLogFile)) settings.logFilePath = *path;
    if (auto size = ReadNumber(backend, kSettingFileSize)) settings.logSizeLimitKB = *size;

    // The mail trio is taken only whole.
    const auto send = ReadString(backend, kSettingSend);
    const auto server = ReadString(backend, kSettingServer);
    const auto recipient = ReadString(backend, kSettingDirection);
    // Asks whether the values were readable, not whether they are filled: a stored empty server
    // still counts.
    if (send && server && recipient) {
        settings.mailEnabled = *send == kSendOn;
        settings.smtpServer = *server;
        settings.mailRecipient = *recipient;
    }
    // Unlike the trio, each option is taken by itself and against its own buffer size.
    for (const auto& [name, member] : kMailOptionSettings) {
        const auto value = backend.Read(name);
        if (value && IsString(*value) && FitsMailOptionBuffer(std::get<std::string>(*value)))
            settings.mailOptions.*member = std::get<std::string>(*value);
    }
    return settings;
}

std::optional<uint32_t> ParseLogSizeLimit(const std::string& text, std::string& message) {
    const std::string digits = Trimmed(text);
    bool numeric = !digits.empty();
    // Signs and decimal points fail here, so "-5" and "1.5" are refused. The cast is needed
    // because isdigit is undefined for negative char values other than EOF.
    for (char c : digits) numeric = numeric && std::isdigit(static_cast<unsigned char>(c));
    if (!numeric) {
        message = kPositiveIntegerMessage;
        return std::nullopt;
    }
    // Leading zeros add nothing; past them, anything longer than the largest
    // limit's digits is out of range anyway (and would overflow stoul).
    const size_t firstSignificant = std::min(digits.find_first_not_of('0'), digits.size() - 1);
    // "0050" becomes "50". For "000" no significant digit is found, and the min above settles on
    // index 2, which leaves one "0" for stoul to read.
    const std::string significant = digits.substr(firstSignificant);
    const bool tooLong = significant.size() > std::to_string(kMaxLogSizeLimitKB).size();
    // A number with too many digits is never parsed; one above the maximum stands in for it, so
    // the range check below refuses it with the usual message.
    const unsigned long value = tooLong ? kMaxLogSizeLimitKB + 1UL : std::stoul(significant);
    if (value < kMinLogSizeLimitKB || value > kMaxLogSizeLimitKB) {
        message = Format(kIntegerRangeFormat, kMinLogSizeLimitKB, kMaxLogSizeLimitKB);
        return std::nullopt;
    }
    message.clear();
    return static_cast<uint32_t>(value);
}

bool WriteConsoleSettings(SettingsBackend& backend, const ConsoleSettings& settings, std::string& error) {
    const std::pair<const char*, SettingValue> writes[] = {
        {kSettingLogFile, settings.logFilePath},
        {kSettingFileSize, settings.logSizeLimitKB},
        {kSettingSend, std::string(settings.mailEnabled ? kSendOn : kSendOff)},
        {kSettingServer, settings.smtpServer},
        {kSettingDirection, settings.mailRecipient},
    };
    // The first failure ends the writing, and the writes before it are not undone.
    for (const auto& [name, value] : writes)
        if (!backend.Write(name, value, error)) return false;
    for (const auto& [name, member] : kMailOptionSettings) {
        const std::string& value = settings.mailOptions.*member;
        // An empty option that was never stored is not created. One that is stored must be
        // overwritten with the empty text, or the old value would come back at the next reading.
        if (value.empty() && !backend.Read(name)) continue;
        if (!backend.Write(name, value, error)) return false;
    }
    return true;
}

}  // namespace arvenza
