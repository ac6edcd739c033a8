// Folders whose contents only their owner can have put there, and the
// small files kept in them. A folder is trusted when it is a real folder
// (no symbolic link) owned by the expected user that nobody else can write:
// no one else could have planted, replaced or linked a file in it.
//
// Threads: free functions, safe from any thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace arvenza::platform {

enum class FolderReach {
    OwnerOnly,      // 0700: others can neither list nor open what is inside
    OthersMayRead,  // 0755: others may open what the files' modes allow
};

// This process's effective user.
uint32_t CurrentUser();

// Creates `path` (and missing parents) for this user with exactly the mode
// of `reach`, whatever the umask, when it does not exist, then checks it is trusted for this user
// and, for OwnerOnly, closed to others. An existing folder is never
// changed: one that fails the check is refused, with `error` saying why.
bool EnsureTrustedFolder(const std::string& path, FolderReach reach, std::string& error);

// Whether `path` is a real folder owned by `owner` that nobody else can
// write.
bool IsTrustedFolder(const std::string& path, uint32_t owner);

// Replaces the file at `path` with `text` (a temporary file beside it,
// renamed over it). The file gets exactly `mode`, whatever the umask.
bool ReplaceFile(const std::string& path, const std::string& text, unsigned mode, std::string& error);

// The contents of a regular file owned by `owner`, read without following
// a symbolic link; nothing when it is missing, another's, or longer than
// `maxBytes`.
std::optional<std::string> ReadOwnedFile(const std::string& path, uint32_t owner, size_t maxBytes);

}  // namespace arvenza::platform
