// The one rule for characters that may not stand in a name or a line: they
// could end a line, split it, or make a terminal take what follows as a
// command. C0 controls (TAB and line feed among them), DEL, C1 controls
// (U+0080 to U+009F, CSI U+009B among them: a terminal reads it as ESC [),
// and the line and paragraph separators U+2028 and U+2029.
//
// Header only: the simulated adapter's library, which links nothing of the
// core, checks the names it stores by this rule too. Pure functions on
// UTF-8 bytes; a byte that is not part of UTF-8 is no control here (the
// callers check or replace those first).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace arvenza {

// The byte length of the control character at `at` in `text`, 0 when there
// is none there.
inline std::size_t ControlCharacterAt(std::string_view text, std::size_t at) {
    constexpr unsigned char kFirstPrintable = 0x20, kDelete = 0x7f;
    // UTF-8 of U+0080..U+009F: C2 80..C2 9F; of U+2028, U+2029: E2 80 A8, E2 80 A9.
    constexpr unsigned char kC1Lead = 0xc2, kC1First = 0x80, kC1Last = 0x9f;
    constexpr unsigned char kSeparatorLead = 0xe2, kSeparatorMiddle = 0x80, kLineSeparatorLast = 0xa8,
                            kParagraphSeparatorLast = 0xa9;
    const auto byte = [&](std::size_t i) { return i < text.size() ? static_cast<unsigned char>(text[i]) : 0; };
    const unsigned char c = byte(at);
    if (at >= text.size()) return 0;
    if (c < kFirstPrintable || c == kDelete) return 1;
    if (c == kC1Lead && byte(at + 1) >= kC1First && byte(at + 1) <= kC1Last) return 2;
    if (c == kSeparatorLead && byte(at + 1) == kSeparatorMiddle &&
        (byte(at + 2) == kLineSeparatorLast || byte(at + 2) == kParagraphSeparatorLast))
        return 3;
    return 0;
}

inline bool HoldsControlCharacter(std::string_view text) {
    for (std::size_t at = 0; at < text.size(); ++at)
        if (ControlCharacterAt(text, at) != 0) return true;
    return false;
}

// `text` with each control character put as one `stand_in` byte: never
// longer than `text`, so it still fits the field it came from.
inline std::string WithControlCharactersReplaced(std::string_view text, char stand_in) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t control = ControlCharacterAt(text, at);
        if (control != 0) {
            out += stand_in;
            at += control;
        } else {
            out += text[at++];
        }
    }
    return out;
}

}  // namespace arvenza
