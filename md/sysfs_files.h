// Small reads of the kernel's text files (sysfs, procfs): one value a file,
// surrounding white space dropped. A missing or unreadable file reads as
// nothing; the callers decide what that means.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace arvenza::md {

std::optional<std::string> ReadValue(const std::string& path);
// The whole file unchanged (for /proc/mdstat and IDENTIFY dumps).
std::optional<std::string> ReadText(const std::string& path);
std::optional<uint64_t> ReadNumber(const std::string& path);
// Names in a folder, sorted; empty when it cannot be read.
std::vector<std::string> ListFolder(const std::string& path);
// The resolved path of a link or folder; empty when it does not resolve.
std::string Resolve(const std::string& path);
bool Exists(const std::string& path);
// Writes one value to a kernel file; false with errno's text in `error`.
bool WriteValue(const std::string& path, const std::string& value, std::string& error);

std::string Trim(const std::string& text);
// A number from text, whole or nothing.
std::optional<uint64_t> ParseNumber(const std::string& text);

}  // namespace arvenza::md
