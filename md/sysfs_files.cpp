/*
 * Small helpers for reading and writing text files such as kernel attributes. Reads build on each
 * other: ReadNumber parses what ReadValue has trimmed from ReadText. Readers report failure by an
 * empty optional, while ListFolder and Resolve give an empty result and WriteValue fills in an
 * error text.
 */
#include "sysfs_files.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace arvenza::md {

std::string Trim(const std::string& text) {
    const auto first = text.find_first_not_of(" \t\r\n");
    if (first == std::string::npos) return {};
    const auto last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

std::optional<uint64_t> ParseNumber(const std::string& text) {
    const std::string trimmed = Trim(text);
    if (trimmed.empty()) return std::nullopt;
    uint64_t value = 0;
    const auto [end, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), value);
    // The whole text must be a decimal number that fits 64 bits: "12\n" gives 12, but "12K", "-1"
    // and "max" give nothing.
    if (ec != std::errc() || end != trimmed.data() + trimmed.size()) return std::nullopt;
    return value;
}

std::optional<std::string> ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream out;
    out << in.rdbuf();
    // Only a real read error counts. An empty file gives an empty string, not nullopt.
    if (in.bad()) return std::nullopt;
    return out.str();
}

std::optional<std::string> ReadValue(const std::string& path) {
    auto text = ReadText(path);
    if (!text) return std::nullopt;
    return Trim(*text);
}

std::optional<uint64_t> ReadNumber(const std::string& path) {
    auto text = ReadValue(path);
    if (!text) return std::nullopt;
    return ParseNumber(*text);
}

std::vector<std::string> ListFolder(const std::string& path) {
    std::vector<std::string> names;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec))
        names.push_back(it->path().filename().string());
    // Directory order is unspecified, so sorting makes the result repeatable. It compares text,
    // which puts "host10" before "host2".
    std::sort(names.begin(), names.end());
    return names;
}

std::string Resolve(const std::string& path) {
    std::error_code ec;
    auto resolved = std::filesystem::canonical(path, ec);
    // Canonical needs the path to exist, so a missing target or broken link gives an empty string.
    return ec ? std::string() : resolved.string();
}

bool Exists(const std::string& path) {
    std::error_code ec;
    return std::filesystem::exists(path, ec);
}

bool WriteValue(const std::string& path, const std::string& value, std::string& error) {
    // Without O_CREAT, a missing attribute is an error and no new file appears in its place.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) {
        error = path + ": " + std::strerror(errno);
        return false;
    }
    // A kernel attribute takes the value in one write.
    const ssize_t written = ::write(fd, value.data(), value.size());
    // Saved at once, because close may change errno.
    const int writeErrno = errno;
    ::close(fd);
    if (written != static_cast<ssize_t>(value.size())) {
        error = path + ": " + (written < 0 ? std::strerror(writeErrno) : "short write");
        return false;
    }
    return true;
}

}  // namespace arvenza::md
