#include "util/json_plain_text.h"

#include <cstdint>
#include <cstring>

namespace arvenza {

namespace {

constexpr uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr uint64_t kHighBits = 0x8080808080808080ULL;
constexpr unsigned char kFirstPrintable = ' ';
constexpr unsigned char kDelete = 0x7f;

// Not zero exactly when some byte of `word` is below `limit` (at most
// 0x80), for words whose bytes are all below 0x80.
constexpr uint64_t BytesBelow(uint64_t word, unsigned char limit) {
    return (word - kEveryByte * limit) & ~word & kHighBits;
}

constexpr uint64_t BytesEqual(uint64_t word, unsigned char c) { return BytesBelow(word ^ (kEveryByte * c), 1); }

bool IsPlainByte(unsigned char c) { return c >= kFirstPrintable && c < kDelete && c != '"' && c != '\\'; }

}  // namespace

bool IsPlainJsonText(std::string_view text) {
    constexpr size_t kWord = sizeof(uint64_t);
    if (text.size() < kWord) {
        for (const char c : text)
            if (!IsPlainByte(static_cast<unsigned char>(c))) return false;
        return true;
    }
    const auto plainWord = [](const char* at) {
        uint64_t word;
        std::memcpy(&word, at, sizeof word);
        // Bytes of 0x80 and up first: the tests after it hold only below that.
        return ((word & kHighBits) | BytesBelow(word, kFirstPrintable) | BytesEqual(word, kDelete) |
                BytesEqual(word, '"') | BytesEqual(word, '\\')) == 0;
    };
    const char* last = text.data() + text.size() - kWord;
    for (const char* at = text.data(); at < last; at += kWord)
        if (!plainWord(at)) return false;
    // The last word may overlap the one before: no byte is left alone.
    return plainWord(last);
}

}  // namespace arvenza
