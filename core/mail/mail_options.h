// How alert mail reaches its server beyond the server's name: the sender
// address, the transport security and the login. The values are kept as
// the settings store them (texts); the checks here tell what is usable.
// The password itself is never part of them: it is read from the file
// "PasswordFile" names, just before it is needed, and kept nowhere else.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace arvenza {

enum class MailSecurity {
    None,      // plain SMTP with HELO, as relays on port 25 take it
    StartTls,  // EHLO, STARTTLS, EHLO again; never goes on in the clear
    Tls,       // TLS from the first byte
};

inline constexpr const char* kSecurityNone = "none";
inline constexpr const char* kSecurityStartTls = "starttls";
inline constexpr const char* kSecurityTls = "tls";

inline constexpr uint16_t kSmtpSubmissionPort = 587;  // STARTTLS
inline constexpr uint16_t kSmtpsPort = 465;           // TLS from the start

// The password file is read up to this size; a password is its first line.
inline constexpr size_t kPasswordFileMaxBytes = 4096;

struct MailOptions {
    std::string sender;        // envelope and From address; empty: DefaultSenderAddress()
    std::string security;      // kSecurityNone (or empty), kSecurityStartTls, kSecurityTls
    std::string user;          // empty: no login
    std::string passwordFile;  // the file holding the password
    std::string caFile;        // empty: the system's trust store
};

const char* MailSecurityText(MailSecurity security);
// The security a text names (case does not matter; empty is none), or
// nothing with `error` telling the user what is allowed.
std::optional<MailSecurity> ParseMailSecurity(const std::string& text, std::string& error);

// The port used when the server text names none.
uint16_t DefaultSmtpPort(MailSecurity security);

// An empty sender, or one address ("alerts@example.org"): no spaces, no
// angle brackets, no control characters, something on both sides of "@".
bool CheckSenderAddress(const std::string& sender, std::string& error);

// The sender when "Sender" is empty: an address on this host
// ("arvenza@srv1"), never the console's name, which no server takes as one.
inline constexpr const char* kDefaultSenderUser = "arvenza";
std::string DefaultSenderAddress();
// The address mail is sent from: the Sender setting, else the default.
std::string SenderAddress(const MailOptions& options);

// Everything that can be said about the options without the network: the
// security is known, a login has a password file and is not asked for in
// the clear. `error` says what is wrong.
bool CheckMailOptions(const MailOptions& options, std::string& error);

// Reads the password: the file must be a regular file of the user this
// process runs as, with no access for group or others. False with a clear
// `error` otherwise; the password never appears in it.
bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error);

// Overwrites a secret before its memory is given back.
void WipeSecret(std::string& secret);

}  // namespace arvenza
