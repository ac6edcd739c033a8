/*
 * Checks the stored mail texts and reads the password they point to. ParseMailSecurity turns the
 * security word into the enum that selects the port and decides whether a login is allowed.
 * CheckMailOptions works on the texts alone, while ReadPasswordFile touches the disk, so options
 * that pass the first can still fail the second. The functions report failure through their result
 * and an error text for the user, and leave that text alone on success.
 */
#include "mail/mail_options.h"

#include "platform/host_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include <openssl/crypto.h>

#include "mail/smtp_connection.h"
#include "util/control_characters.h"
#include "util/format.h"

namespace arvenza {

namespace {

// The mask is octal 077: mode 0640 leaves 040 and is refused, mode 0600 leaves 0 and passes.
constexpr mode_t kGroupOrOtherAccess = S_IRWXG | S_IRWXO;

std::string Lower(std::string text) {
    // The cast matters because tolower is undefined for negative values, which a plain char above
    // 127 can be.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Closes the descriptor on every way out of ReadPasswordFile. It cannot be copied, since two
// owners would close the same number twice, perhaps after it was reused.
class FdCloser {
public:
    explicit FdCloser(int fd) : fd_(fd) {}
    ~FdCloser() {
        if (fd_ >= 0) ::close(fd_);
    }
    FdCloser(const FdCloser&) = delete;
    FdCloser& operator=(const FdCloser&) = delete;

private:
    int fd_;
};

}  // namespace

const char* MailSecurityText(MailSecurity security) {
    switch (security) {
        case MailSecurity::None: return kSecurityNone;
        case MailSecurity::StartTls: return kSecurityStartTls;
        case MailSecurity::Tls: return kSecurityTls;
    }
    return kSecurityNone;
}

// The comparison is made on a lowered copy, so "StartTLS" is accepted, while the error quotes the
// text as the user wrote it.
std::optional<MailSecurity> ParseMailSecurity(const std::string& text, std::string& error) {
    const std::string word = Lower(text);
    if (word.empty() || word == kSecurityNone) return MailSecurity::None;
    if (word == kSecurityStartTls) return MailSecurity::StartTls;
    if (word == kSecurityTls) return MailSecurity::Tls;
    error = Format("\"Security\" is none, starttls or tls, not \"%s\"", text.c_str());
    return std::nullopt;
}

uint16_t DefaultSmtpPort(MailSecurity security) {
    switch (security) {
        case MailSecurity::None: return kSmtpDefaultPort;
        case MailSecurity::StartTls: return kSmtpSubmissionPort;
        case MailSecurity::Tls: return kSmtpsPort;
    }
    return kSmtpDefaultPort;
}

bool CheckSenderAddress(const std::string& sender, std::string& error) {
    if (sender.empty()) return true;
    const bool plain = std::none_of(sender.begin(), sender.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return std::isspace(u) || c == '<' || c == '>';
    }) && !HoldsControlCharacter(sender);
    // Both sides of the last "@" must hold something: "bob@" has it at 3 with size 4, so 3 + 1
    // equals the size and it is refused; "@srv1" has it at 0.
    const size_t at = sender.rfind('@');
    if (!plain || at == std::string::npos || at == 0 || at + 1 == sender.size()) {
        error = Format("\"Sender\" must be one mail address such as alerts@example.org, not \"%s\"", sender.c_str());
        return false;
    }
    return true;
}

bool CheckMailOptions(const MailOptions& options, std::string& error) {
    if (!CheckSenderAddress(options.sender, error)) return false;
    const auto security = ParseMailSecurity(options.security, error);
    if (!security) return false;
    if (HoldsLineBreak(options.user)) {
        error = "\"User\" must not hold a line break";
        return false;
    }
    // Refused here, before any connection exists, so that a login cannot be combined with plain
    // SMTP.
    if (!options.user.empty() && *security == MailSecurity::None) {
        error = "a login (\"User\") needs \"Security\" starttls or tls: the password is never sent in the clear";
        return false;
    }
    if (!options.user.empty() && options.passwordFile.empty()) {
        error = "a login (\"User\") needs \"PasswordFile\", the file that holds the password";
        return false;
    }
    return true;
}

bool ReadPasswordFile(const std::string& path, std::string& password, std::string& error) {
    password.clear();
    // O_NONBLOCK keeps the open from hanging when the path is a FIFO without a writer, and
    // O_NOCTTY keeps a terminal from becoming the controlling one. Both kinds are then turned away
    // by the regular file check.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        error = Format("the PasswordFile %s cannot be opened: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    FdCloser closer(fd);
    struct stat st {};
    // The checks use the open descriptor, not the path, so they apply to the very file that is
    // read even if the path is replaced meanwhile.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        error = Format("the PasswordFile %s is not a regular file", path.c_str());
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = Format("the PasswordFile %s belongs to another user; it must belong to the user sending the mail",
                       path.c_str());
        return false;
    }
    if ((st.st_mode & kGroupOrOtherAccess) != 0) {
        error = Format("the PasswordFile %s is open to other users; allow its owner only (chmod 600 %s)", path.c_str(),
                       path.c_str());
        return false;
    }
    // Sized once up front, so reading does not reallocate and leave stray copies of the password
    // in freed memory.
    std::string content(kPasswordFileMaxBytes, '\0');
    size_t used = 0;
    while (used < content.size()) {
        const ssize_t n = ::read(fd, content.data() + used, content.size() - used);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            WipeSecret(content);
            error = Format("the PasswordFile %s cannot be read: %s", path.c_str(), std::strerror(errno));
            return false;
        }
        if (n == 0) break;
        used += static_cast<size_t>(n);
    }
    // The unread rest of the buffer is zeros, so a file without a line end is cut at `used`: "abc"
    // gives npos and 3, hence 3. "abc\r\nxyz" gives 3 and 8, hence 3 as well.
    const size_t lineEnd = std::min(content.find_first_of("\r\n"), used);
    password.assign(content.data(), lineEnd);
    WipeSecret(content);
    if (password.empty()) {
        error = Format("the PasswordFile %s holds no password on its first line", path.c_str());
        return false;
    }
    return true;
}

void WipeSecret(std::string& secret) {
    // Clearing alone would leave the bytes in memory, and a plain overwrite of a dying buffer may
    // be optimised away; OPENSSL_cleanse is not.
    if (!secret.empty()) OPENSSL_cleanse(secret.data(), secret.size());
    secret.clear();
}

std::string DefaultSenderAddress() { return std::string(kDefaultSenderUser) + "@" + HostName(); }

std::string SenderAddress(const MailOptions& options) {
    return options.sender.empty() ? DefaultSenderAddress() : options.sender;
}

}  // namespace arvenza
