/*
 * Checks and repairs UTF-8 with the utf8.h library; counting and line cleaning both go through
 * ValidUtf8 first, so they work on well-formed text even when the input is broken.
 */
#include "util/utf8_text.h"

#include <iterator>

#include <utf8.h>

#include "util/control_characters.h"

namespace arvenza {

bool IsUtf8(const std::string& bytes) { return utf8::is_valid(bytes.begin(), bytes.end()); }

std::string ValidUtf8(const std::string& bytes) {
    if (IsUtf8(bytes)) return bytes;
    std::string text;
    utf8::replace_invalid(bytes.begin(), bytes.end(), std::back_inserter(text));
    return text;
}

std::size_t Utf8CharacterCount(const std::string& bytes) {
    const std::string text = ValidUtf8(bytes);
    return static_cast<std::size_t>(utf8::distance(text.begin(), text.end()));
}

std::string PrintableLine(const std::string& bytes) {
    const std::string text = ValidUtf8(bytes);
    std::string line;
    line.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // A nonzero answer is the control character's length in bytes, so one of two bytes becomes
        // a single space and is skipped whole.
        if (const std::size_t control = ControlCharacterAt(text, at); control != 0) {
            line += ' ';
            at += control;
        } else {
            line += text[at++];
        }
    }
    return line;
}

}  // namespace arvenza
