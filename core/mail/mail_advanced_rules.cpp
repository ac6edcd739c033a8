/*
 * Turns stored mail options into the dialog's texts and back into options fit to store.
 * MailAdvancedFieldsOf fills the dialog, TlsFieldsEnabled and PasswordFileNote judge its current
 * texts, and AcceptMailAdvanced runs the final checks, stopping at the first failure with one
 * message. Nothing is kept between calls, so a verdict on the password or CA file holds for that
 * moment only.
 */
#include "mail/mail_advanced_rules.h"

#include <unistd.h>

#include <cctype>

#include "util/format.h"

namespace arvenza {

namespace {

constexpr const char* kErrorCaption = "Error";

// The checks' texts follow "arvenzactl: "; a message box shows them as sentences.
std::string Sentence(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    return text + ".";
}

}  // namespace

// Parsing and printing the word again normalises it: a stored "TLS" is shown as "tls", an empty
// one as "none".
MailAdvancedFields MailAdvancedFieldsOf(const MailOptions& options) {
    std::string ignored;
    const auto security = ParseMailSecurity(options.security, ignored);
    // A stored word the dialog cannot show is offered as the safe choice
    // that needs no further field, STARTTLS; OK then stores a known word.
    return {options.sender, security ? MailSecurityText(*security) : kSecurityStartTls, options.user,
            options.passwordFile, options.caFile};
}

bool TlsFieldsEnabled(const MailAdvancedFields& fields) {
    std::string ignored;
    const auto security = ParseMailSecurity(fields.security, ignored);
    return security && *security != MailSecurity::None;
}

std::string PasswordFileNote(const std::string& path) {
    if (path.empty()) return {};
    std::string password, error;
    const bool usable = ReadPasswordFile(path, password, error);
    WipeSecret(password);
    return usable ? std::string() : Sentence(error);
}

std::optional<MailOptions> AcceptMailAdvanced(const MailAdvancedFields& fields, UserInteraction& user) {
    MailOptions options{fields.sender, fields.security, fields.user, fields.passwordFile, fields.caFile};
    // This must come before the checks: with "none" and a user left in a disabled field,
    // CheckMailOptions would refuse the login. An unknown word lands here too, but is still
    // refused below.
    if (!TlsFieldsEnabled(fields)) {
        options.user.clear();
        options.passwordFile.clear();
    }
    std::string error;
    if (!CheckMailOptions(options, error)) {
        user.Tell(kErrorCaption, Sentence(error), PromptIcon::Error);
        return std::nullopt;
    }
    if (!options.user.empty()) {
        const std::string note = PasswordFileNote(options.passwordFile);
        if (!note.empty()) {
            user.Tell(kErrorCaption, note, PromptIcon::Error);
            return std::nullopt;
        }
    }
    // An empty caFile means the system's trust store, so there is no file to test.
    if (TlsFieldsEnabled(fields) && !options.caFile.empty() && ::access(options.caFile.c_str(), R_OK) != 0) {
        user.Tell(kErrorCaption, Sentence(Format("the CAFile %s cannot be read", options.caFile.c_str())),
                  PromptIcon::Error);
        return std::nullopt;
    }
    return options;
}

}  // namespace arvenza
