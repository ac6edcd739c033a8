/*
 * Builds indented JSON text in a buffer and writes it to the given file in blocks. The open
 * brackets are kept as a stack whose size gives the indent, and a key, value or opening bracket
 * first passes through BeforeValue, which places the comma, line break and indent. Inside an
 * object the caller must follow each Key with exactly one value, and Finish belongs after the last
 * bracket is closed.
 */
#include "json_stream.h"

#include <algorithm>
#include <charconv>

namespace arvenza::cli {

namespace {

constexpr int kIndent = 2;
constexpr size_t kBlockBytes = 64 * 1024;

void Indent(std::string& out, int depth) { out.append(static_cast<size_t>(depth * kIndent), ' '); }

// Printable ASCII without quote or backslash: written as it is.
bool Plain(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x20 && c < 0x7f && c != '"' && c != '\\'; });
}

void AppendString(std::string& out, std::string_view text) {
    if (Plain(text)) {
        out += '"';
        out += text;
        out += '"';
        return;
    }
    out += nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

// The unsigned test comes before the integer one because nlohmann counts unsigned numbers as
// integers too: 2^64 - 1 read as int64_t would print as -1. The longest number takes 20 of the 24
// bytes, and to_chars adds no terminator, so the returned end bounds the append.
void AppendScalar(std::string& out, const nlohmann::json& value) {
    char number[24];
    if (value.is_string()) {
        AppendString(out, value.get_ref<const std::string&>());
    } else if (value.is_boolean()) {
        out += value.get<bool>() ? "true" : "false";
    } else if (value.is_number_unsigned()) {
        out.append(number, std::to_chars(number, number + sizeof number, value.get<uint64_t>()).ptr);
    } else if (value.is_number_integer()) {
        out.append(number, std::to_chars(number, number + sizeof number, value.get<int64_t>()).ptr);
    } else {
        out += value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    }
}

}  // namespace

void AppendPrettyJson(std::string& out, const nlohmann::json& value, int depth) {
    if (value.is_object() || value.is_array()) {
        const bool object = value.is_object();
        if (value.empty()) {
            out += object ? "{}" : "[]";
            return;
        }
        out += object ? "{\n" : "[\n";
        bool first = true;
        for (auto it = value.begin(); it != value.end(); ++it) {
            if (!first) out += ",\n";
            first = false;
            Indent(out, depth + 1);
            if (object) {
                AppendString(out, it.key());
                out += ": ";
            }
            AppendPrettyJson(out, *it, depth + 1);
        }
        out += '\n';
        Indent(out, depth);
        out += object ? '}' : ']';
        return;
    }
    AppendScalar(out, value);
}

void JsonStream::BeforeValue() {
    // A value stays on its key's line: the flag is used up here and no comma or indent is written.
    if (afterKey_) {
        afterKey_ = false;
        return;
    }
    if (levels_.empty()) return;
    Level& level = levels_.back();
    buffer_ += level.empty ? "\n" : ",\n";
    level.empty = false;
    Indent(buffer_, depth());
}

void JsonStream::Open(char bracket) {
    BeforeValue();
    buffer_ += bracket;
    levels_.push_back({});
}

void JsonStream::Close(char bracket) {
    const bool empty = levels_.back().empty;
    // Popped before the indent is made, so the bracket lines up with the line that opened it:
    // closing at depth 2 indents by one level, two spaces.
    levels_.pop_back();
    if (!empty) {
        buffer_ += '\n';
        Indent(buffer_, depth());
    }
    buffer_ += bracket;
    Spill();
}

void JsonStream::Key(std::string_view key) {
    BeforeValue();
    AppendString(buffer_, key);
    buffer_ += ": ";
    afterKey_ = true;
}

void JsonStream::Value(const nlohmann::json& value) {
    BeforeValue();
    AppendPrettyJson(buffer_, value, depth());
    Spill();
}

std::string JsonStream::ValueText(const nlohmann::json& value) const {
    std::string text;
    AppendPrettyJson(text, value, depth());
    return text;
}

void JsonStream::Raw(std::string_view text) {
    BeforeValue();
    buffer_ += text;
    Spill();
}

void JsonStream::Finish() {
    buffer_ += '\n';
    Flush();
}

void JsonStream::Spill() {
    // Tested after the append, so a block may pass 64 KiB by the length of the last piece.
    if (buffer_.size() >= kBlockBytes) Flush();
}

void JsonStream::Flush() {
    if (!buffer_.empty()) std::fwrite(buffer_.data(), 1, buffer_.size(), out_);
    buffer_.clear();
    std::fflush(out_);
}

}  // namespace arvenza::cli
