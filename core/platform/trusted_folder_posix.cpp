/*
 * Creates and checks folders by owner and mode bits, and replaces and reads small files.
 * EnsureTrustedFolder makes what is missing and then inspects the result, while IsTrustedFolder
 * only inspects, for whichever owner it is given. ReplaceFile and ReadOwnedFile do not look at the
 * folder, so that is left to their caller. Because a new file appears by rename, a reader opens
 * either the old contents or the complete new ones.
 */
#include "platform/trusted_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "platform/descriptor_read.h"

namespace arvenza::platform {

namespace {

constexpr mode_t kOwnerOnlyMode = 0700;
constexpr mode_t kOthersMayReadMode = 0755;
// The write bits of group and others: 0755 passes, while 0775 fails, as 0775 & 0022 is 0020.
constexpr mode_t kOthersWrite = 0022;
constexpr mode_t kOthersAny = 0077;

mode_t ModeOf(FolderReach reach) { return reach == FolderReach::OwnerOnly ? kOwnerOnlyMode : kOthersMayReadMode; }

// One write may take only part of the text. A result of 0 counts as failure, or the loop might
// never end.
bool WriteAll(int fd, const std::string& text) {
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

uint32_t CurrentUser() { return ::geteuid(); }

bool IsTrustedFolder(const std::string& path, uint32_t owner) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == owner &&
           (st.st_mode & kOthersWrite) == 0;
}

bool EnsureTrustedFolder(const std::string& path, FolderReach reach, std::string& error) {
    if (path.empty()) {
        error = "no folder";
        return false;
    }
    // Missing parents get the same mode; existing ones are left as they are.
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        // For "/a/b" the search starts past the leading slash and gives "/a", then "/a/b": in the
        // last round `slash` is npos and substr returns the whole path.
        const std::string part = path.substr(0, slash);
        // EEXIST says only that something has this name. The lstat below judges the last part;
        // beneath a parent that is a plain file, the next mkdir fails.
        if (::mkdir(part.c_str(), ModeOf(reach)) == 0) {
            // Made here, so ours to give its mode whatever the umask (others
            // must reach what OthersMayRead offers them).
            ::chmod(part.c_str(), ModeOf(reach));
        } else if (errno != EEXIST) {
            error = "cannot create the folder " + part + ": " + std::strerror(errno);
            return false;
        }
        if (slash == std::string::npos) break;
    }
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    if (!S_ISDIR(st.st_mode)) {
        error = path + " is not a folder (a symbolic link or a file)";
        return false;
    }
    if (st.st_uid != ::geteuid()) {
        error = path + " belongs to another user";
        return false;
    }
    // A folder with mode 0750 is good enough for OthersMayRead but refused for OwnerOnly, as 0750
    // & 0077 is 0050.
    const mode_t forbidden = reach == FolderReach::OwnerOnly ? kOthersAny : kOthersWrite;
    if ((st.st_mode & forbidden) != 0) {
        error = path + " is open to other users";
        return false;
    }
    return true;
}

bool ReplaceFile(const std::string& path, const std::string& text, unsigned mode, std::string& error) {
    std::random_device random;
    // Beside the target, so the rename stays within one file system, where it replaces the file in
    // one step.
    const std::string temp = path + ".tmp." + std::to_string(::getpid()) + "." + std::to_string(random());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        error = "cannot write " + temp + ": " + std::strerror(errno);
        return false;
    }
    // Made by this call (O_EXCL): ours to set the mode of.
    const bool written = ::fchmod(fd, static_cast<mode_t>(mode)) == 0 && WriteAll(fd, text);
    // close may overwrite errno, so the reason for a failed fchmod or write is kept here.
    const int saved = errno;
    // The order matters: close runs in every case, and rename is reached only when both the
    // writing and the close succeeded.
    if (::close(fd) != 0 || !written || ::rename(temp.c_str(), path.c_str()) != 0) {
        error = "cannot write " + path + ": " + std::strerror(written ? errno : saved);
        ::unlink(temp.c_str());
        return false;
    }
    return true;
}

std::optional<std::string> ReadOwnedFile(const std::string& path, uint32_t owner, size_t maxBytes) {
    // O_NONBLOCK keeps the open from hanging on a FIFO without a writer, which the check below
    // then refuses.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return std::nullopt;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != owner ||
        static_cast<uint64_t>(st.st_size) > maxBytes) {
        ::close(fd);
        return std::nullopt;
    }
    // Reads no more than the size just checked, so a file that grows meanwhile still cannot exceed
    // `maxBytes`.
    std::string text = ReadUpTo(fd, static_cast<size_t>(st.st_size));
    ::close(fd);
    return text;
}

}  // namespace arvenza::platform
