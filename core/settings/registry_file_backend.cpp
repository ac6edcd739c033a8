/*
 * Holds the settings as an ordered list in memory and mirrors it to one text file. Open parses the
 * file into the list, Read answers from the list, and Write changes a copy, has Store put the
 * whole file on disk and then adopts the copy. Open has to come before Write, or the save would
 * replace the file with just the new value. Open also leaves two states that steer later saves: an
 * unreadable file blocks them, while a damaged one is first moved aside.
 */
#include "settings/registry_file_backend.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "util/format.h"

namespace arvenza {

namespace {

constexpr const char* kHeaderLine = "REGEDIT4";
// Accepted when reading only; a save writes kHeaderLine whichever header the file had.
constexpr const char* kAltHeaderLine = "Windows Registry Editor Version 5.00";
constexpr const char* kRootKeyPrefix = "HKEY_LOCAL_MACHINE\\";
constexpr const char* kNumberPrefix = "dword:";
// Eight hex digits are 32 bits, so a number that passes this limit fits a uint32_t.
constexpr size_t kMaxHexDigits = 8;
constexpr size_t kMaxFileBytes = 1 << 20;  // far beyond five values
constexpr mode_t kFileMode = 0644;
constexpr mode_t kFolderMode = 0755;

bool EqualsNoCase(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        // std::tolower is undefined for negative values other than EOF, which a plain char above
        // 0x7F can be, hence the casts.
        const auto x = static_cast<unsigned char>(a[i]);
        const auto y = static_cast<unsigned char>(b[i]);
        if (std::tolower(x) != std::tolower(y)) return false;
    }
    return true;
}

// Strips blanks and tabs at both ends; a text of nothing else gives an empty string.
std::string Trim(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && (s[begin] == ' ' || s[begin] == '\t')) ++begin;
    while (end > begin && (s[end - 1] == ' ' || s[end - 1] == '\t')) --end;
    return s.substr(begin, end - begin);
}

// Reads a quoted text starting at s[pos] == '"'; leaves pos after the
// closing quote.
bool ReadQuoted(const std::string& s, size_t& pos, std::string& out, std::string& error) {
    // On failure `pos` and `out` may already have changed, so callers must not use them then. For
    // "a\"b"=1 the result is a"b and `pos` stands on the '='.
    if (pos >= s.size() || s[pos] != '"') {
        error = "expected a quoted text";
        return false;
    }
    ++pos;
    out.clear();
    while (pos < s.size()) {
        const char c = s[pos++];
        if (c == '"') return true;
        if (c == '\\') {
            // A backslash as the last character has nothing to escape and ends as a missing
            // closing quote.
            if (pos >= s.size()) break;
            const char next = s[pos++];
            if (next != '\\' && next != '"') {
                error = Format("unknown escape \\%c (only \\\\ and \\\" are allowed)", next);
                return false;
            }
            out += next;
        } else {
            out += c;
        }
    }
    error = "missing closing quote";
    return false;
}

// The inverse of ReadQuoted: it escapes just the two characters that function unescapes. Line
// breaks pass through unchanged, which is why Write refuses values that hold them.
std::string Quote(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out + '"';
}

// Expects a line already trimmed by the caller. "FileSize"=dword:00000400 gives the name FileSize
// and the number 0x400, which is 1024. Spaces around the '=' are allowed.
bool ParseValueLine(const std::string& line, std::string& name, SettingValue& value, std::string& error) {
    size_t pos = 0;
    if (!ReadQuoted(line, pos, name, error)) {
        error = "expected a value line such as \"FileSize\"=dword:00000400 (" + error + ")";
        return false;
    }
    if (name.empty()) {
        error = "a value needs a name";
        return false;
    }
    while (pos < line.size() && line[pos] == ' ') ++pos;
    if (pos >= line.size() || line[pos] != '=') {
        error = "expected '=' after the value name";
        return false;
    }
    ++pos;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    const std::string rest = line.substr(pos);
    if (!rest.empty() && rest[0] == '"') {
        std::string text;
        // Reads from `line` rather than `rest`, so that `pos` ends after the closing quote and the
        // check below sees what follows it.
        if (!ReadQuoted(line, pos, text, error)) return false;
        if (!Trim(line.substr(pos)).empty()) {
            error = "unexpected text after the closing quote";
            return false;
        }
        value = text;
        return true;
    }
    const size_t prefixLength = std::strlen(kNumberPrefix);
    // The prefix may be in any letter case. A bare "dword:" with nothing after it is not longer
    // than the prefix and gets the general message at the end.
    if (rest.size() > prefixLength && EqualsNoCase(rest.substr(0, prefixLength), kNumberPrefix)) {
        const std::string digits = Trim(rest.substr(prefixLength));
        // Checked before std::stoul because that would accept a sign or a 0x prefix, stop quietly
        // at a bad character, and throw when there are no digits.
        bool allHex = !digits.empty() && digits.size() <= kMaxHexDigits;
        for (char c : digits) allHex = allHex && std::isxdigit(static_cast<unsigned char>(c));
        if (!allHex) {
            error = "dword: needs one to eight hex digits";
            return false;
        }
        value = static_cast<uint32_t>(std::stoul(digits, nullptr, 16));
        return true;
    }
    error = "a value must be a quoted string or dword:XXXXXXXX";
    return false;
}

bool HasLineBreakOrNul(const std::string& text) {
    // The length 3 is needed: without it the string would end at the NUL, and NUL would not be
    // searched for.
    return text.find_first_of(std::string("\r\n\0", 3)) != std::string::npos;
}

// "/etc/a.reg" gives "/etc", "/a.reg" gives "/", and a bare "a.reg" gives ".", the current folder.
std::string ParentFolder(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Recurses to the nearest existing ancestor and creates folders on the way back down; "/" and "."
// end the recursion. EEXIST counts as success because another process may create the folder
// between stat and mkdir.
bool MakeFolders(const std::string& folder) {
    struct stat st {};
    if (stat(folder.c_str(), &st) == 0) return S_ISDIR(st.st_mode);
    if (folder != "/" && folder != "." && !MakeFolders(ParentFolder(folder))) return false;
    return mkdir(folder.c_str(), kFolderMode) == 0 || errno == EEXIST;
}

}  // namespace

bool ParseRegistryText(const std::string& text, SettingEntries& entries, int& errorLine, std::string& errorText) {
    entries.clear();
    std::istringstream in(text);
    std::string line;
    int number = 0;
    bool seenContent = false;
    // Drops the entries gathered so far, so a half-read file never passes for a complete one.
    auto fail = [&](const std::string& what) {
        entries.clear();
        errorLine = number;
        errorText = what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        // std::getline removes only the '\n', so files with Windows line ends still carry a '\r'
        // here.
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // A UTF-8 byte order mark would otherwise keep the first line from matching a header.
        if (number == 1 && line.rfind("\xEF\xBB\xBF", 0) == 0) line.erase(0, 3);
        const std::string trimmed = Trim(line);
        if (trimmed.empty() || trimmed[0] == ';') continue;
        // A header counts only as the first line with content, and it may be absent. Further down
        // the same text is parsed as a value line and fails.
        if (!seenContent && (trimmed == kHeaderLine || trimmed == kAltHeaderLine)) {
            seenContent = true;
            continue;
        }
        seenContent = true;
        if (trimmed[0] == '[') {
            // Also catches a lone "[", so the substr below has both brackets to remove.
            if (trimmed.back() != ']') return fail("a key line must end with ']'");
            std::string key = trimmed.substr(1, trimmed.size() - 2);
            const std::string prefix = kRootKeyPrefix;
            // The root key may be left out or written in any letter case; both forms must then
            // name the settings key.
            if (key.size() > prefix.size() && EqualsNoCase(key.substr(0, prefix.size()), prefix))
                key.erase(0, prefix.size());
            if (!EqualsNoCase(key, kSettingsKeyName))
                return fail(Format("unknown key [%s]; expected [%s%s]", key.c_str(), kRootKeyPrefix, kSettingsKeyName));
            continue;
        }
        std::string name, error;
        SettingValue value;
        if (!ParseValueLine(trimmed, name, value, error)) return fail(error);
        bool replaced = false;
        // A repeated name takes the later value but keeps its first position: "Send"="0" followed
        // by "send"="1" leaves one entry, named Send, with "1".
        for (auto& entry : entries) {
            if (EqualsNoCase(entry.first, name)) {
                entry.second = value;
                replaced = true;
            }
        }
        if (!replaced) entries.emplace_back(name, value);
    }
    return true;
}

// Only names and values are written, so comments and blank lines of the file read before are not
// carried over. Numbers are padded to eight digits: 1024 becomes dword:00000400.
std::string SerializeRegistryText(const SettingEntries& entries) {
    std::string out = std::string(kHeaderLine) + "\n\n[" + kRootKeyPrefix + kSettingsKeyName + "]\n";
    for (const auto& [name, value] : entries) {
        out += Quote(name) + "=";
        if (IsString(value))
            out += Quote(std::get<std::string>(value));
        else
            out += Format("%s%08x", kNumberPrefix, std::get<uint32_t>(value));
        out += "\n";
    }
    return out;
}

RegistryFileBackend::RegistryFileBackend(std::string path) : path_(std::move(path)) {}

bool RegistryFileBackend::Open(std::string& error) {
    // Clears what an earlier Open left, so the object can be opened again and old errors do not
    // block new writes.
    entries_.clear();
    damaged_ = false;
    readError_.clear();
    const int fd = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return true;  // a missing key is created on the first save
        error = readError_ = Format("cannot read the settings file %s: %s", path_.c_str(), std::strerror(errno));
        return false;
    }
    std::string text;
    char chunk[4096];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            // The message is built before the close, which could change errno.
            error = readError_ = Format("cannot read the settings file %s: %s", path_.c_str(), std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        text.append(chunk, static_cast<size_t>(n));
        // Tested after each chunk, so at most one chunk beyond the limit is held. The file counts
        // as damaged, not unreadable: the next save moves it aside.
        if (text.size() > kMaxFileBytes) {
            error = Format("%s: too large to be a settings file", path_.c_str());
            damaged_ = true;
            ::close(fd);
            return false;
        }
    }
    ::close(fd);
    int line = 0;
    std::string what;
    // A failed parse leaves `entries_` empty, so Read then finds nothing and the next save starts
    // from an empty list.
    if (!ParseRegistryText(text, entries_, line, what)) {
        error = Format("%s:%d: %s", path_.c_str(), line, what.c_str());
        damaged_ = true;
        return false;
    }
    return true;
}

std::optional<SettingValue> RegistryFileBackend::Read(const std::string& name) const {
    for (const auto& entry : entries_)
        if (EqualsNoCase(entry.first, name)) return entry.second;
    return std::nullopt;
}

bool RegistryFileBackend::Write(const std::string& name, const SettingValue& value, std::string& error) {
    // Saving over a file we could not read would replace every value in it.
    if (!readError_.empty()) {
        error = readError_;
        return false;
    }
    // A value takes exactly one line of the file; a line break inside it would make the next Open
    // fail on a missing closing quote.
    if (IsString(value) && HasLineBreakOrNul(std::get<std::string>(value))) {
        error = Format("the value \"%s\" cannot hold a line break", name.c_str());
        return false;
    }
    // Changed on a copy, so when Store fails Read still returns the old value. A new name goes to
    // the end and the others keep their order.
    SettingEntries updated = entries_;
    bool replaced = false;
    for (auto& entry : updated) {
        if (EqualsNoCase(entry.first, name)) {
            entry.second = value;
            replaced = true;
        }
    }
    if (!replaced) updated.emplace_back(name, value);
    if (!Store(updated, error)) return false;
    entries_ = std::move(updated);
    return true;
}

bool RegistryFileBackend::Store(const SettingEntries& entries, std::string& error) {
    const std::string folder = ParentFolder(path_);
    if (!MakeFolders(folder)) {
        error = Format("cannot create the folder %s: %s", folder.c_str(), std::strerror(errno));
        return false;
    }
    if (damaged_) {
        // ENOENT is accepted: the damaged file has gone meanwhile, so there is nothing to keep.
        if (rename(path_.c_str(), DamagedCopyPath().c_str()) != 0 && errno != ENOENT) {
            error = Format("cannot keep the damaged settings file as %s: %s", DamagedCopyPath().c_str(),
                           std::strerror(errno));
            return false;
        }
        // Cleared at once; if it stayed set, the next save would move the newly written file over
        // the damaged copy.
        damaged_ = false;
    }
    // The temporary file lies in the same folder, so the rename below stays within one file system
    // and replaces the old file in one step. mkstemp fills in the X's in place, hence the writable
    // data().
    std::string temp = path_ + ".XXXXXX";
    const int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = Format("cannot write the settings file %s: %s", path_.c_str(), std::strerror(errno));
        return false;
    }
    const std::string text = SerializeRegistryText(entries);
    size_t done = 0;
    // mkstemp creates the file for its owner alone; fchmod sets the intended mode regardless of
    // the umask.
    bool ok = fchmod(fd, kFileMode) == 0;
    while (ok && done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as a failure, otherwise the loop could run forever. A short
        // write just goes on from `done`.
        ok = n > 0;
        if (ok) done += static_cast<size_t>(n);
    }
    // Flushed before the rename, so that a crash does not leave the settings name pointing at
    // contents that never reached the disk.
    ok = ok && fsync(fd) == 0;
    const int savedErrno = errno;
    // close stands first so that it runs even when an earlier step has failed.
    ok = (close(fd) == 0) && ok;
    if (ok && rename(temp.c_str(), path_.c_str()) == 0) return true;
    error = Format("cannot write the settings file %s: %s", path_.c_str(), std::strerror(ok ? errno : savedErrno));
    // Removes the unfinished temporary file; whatever stands under the settings name is left as it
    // was.
    unlink(temp.c_str());
    return false;
}

}  // namespace arvenza
