// The rules of the "Advanced mail settings" dialog: its fields from the
// stored values, which fields the security choice enables, and OK's checks.
// The dialog only shows the fields and passes them here; the values it
// returns go back through the Log Options write-back.
#pragma once

#include <optional>
#include <string>

#include "interact/user_interaction.h"
#include "mail/mail_options.h"

namespace arvenza {

inline constexpr const char* kMailAdvancedCaption = "Advanced mail settings";

// The texts as the dialog's controls hold them; `security` is one of
// kSecurityNone, kSecurityStartTls, kSecurityTls.
struct MailAdvancedFields {
    std::string sender;
    std::string security = kSecurityNone;
    std::string user;
    std::string passwordFile;
    std::string caFile;
};

MailAdvancedFields MailAdvancedFieldsOf(const MailOptions& options);

// The login and the CA file mean something only under TLS; without it
// their fields are disabled and OK stores no login.
bool TlsFieldsEnabled(const MailAdvancedFields& fields);

// A word about the password file as it is now (owner, permissions), empty
// when it would be used; shown beside its field as the user types.
std::string PasswordFileNote(const std::string& path);

// OK: the options the fields make, or nothing when one is refused (the
// user has been told why and the dialog stays open).
std::optional<MailOptions> AcceptMailAdvanced(const MailAdvancedFields& fields, UserInteraction& user);

}  // namespace arvenza
