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

constexpr size_t kWord = sizeof(uint64_t);

inline bool IsPlainWord(uint64_t word) {
    // Bytes of 0x80 and up first: the tests after it hold only below that.
    return ((word & kHighBits) | BytesBelow(word, kFirstPrintable) | BytesEqual(word, kDelete) |
            BytesEqual(word, '"') | BytesEqual(word, '\\')) == 0;
}

inline uint64_t WordAt(const char* at) {
    uint64_t word;
    std::memcpy(&word, at, sizeof word);
    return word;
}

}  // namespace

bool IsPlainJsonText(std::string_view text) {
    if (text.size() < kWord) {
        for (const char c : text)
            if (!IsPlainByte(static_cast<unsigned char>(c))) return false;
        return true;
    }
    const char* last = text.data() + text.size() - kWord;
    for (const char* at = text.data(); at < last; at += kWord)
        if (!IsPlainWord(WordAt(at))) return false;
    // The last word may overlap the one before: no byte is left alone.
    return IsPlainWord(WordAt(last));
}

char* CopyPlainJsonText(char* to, std::string_view text) {
    const size_t size = text.size();
    if (size < kWord) {
        for (size_t i = 0; i < size; ++i) {
            if (!IsPlainByte(static_cast<unsigned char>(text[i]))) return nullptr;
            to[i] = text[i];
        }
        return to + size;
    }
    const char* from = text.data();
    for (size_t at = 0; at + kWord < size; at += kWord) {
        const uint64_t word = WordAt(from + at);
        if (!IsPlainWord(word)) return nullptr;
        std::memcpy(to + at, &word, sizeof word);
    }
    const uint64_t last = WordAt(from + size - kWord);
    if (!IsPlainWord(last)) return nullptr;
    std::memcpy(to + size - kWord, &last, sizeof last);
    return to + size;
}

}  // namespace arvenza
