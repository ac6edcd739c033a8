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

// Sixteen bytes compared at once (SSE2, NEON or plain code, as the
// compiler has it); signed, so bytes of 0x80 and up are below ' '.
using Block = signed char __attribute__((vector_size(16)));
constexpr size_t kBlock = sizeof(Block);

inline bool IsPlainBlock(const char* at) {
    Block bytes;
    std::memcpy(&bytes, at, sizeof bytes);
    const Block odd = (bytes < static_cast<signed char>(kFirstPrintable)) | (bytes == '"') | (bytes == '\\') |
                      (bytes == static_cast<signed char>(kDelete));
    uint64_t halves[2];
    std::memcpy(halves, &odd, sizeof halves);
    return (halves[0] | halves[1]) == 0;
}

// Checks `text` a block, a word or a byte at a time, the last block or
// word overlapping the one before so that no byte is left alone; copies
// what it checked to `to` when asked to.
template <bool kCopy>
bool ScanPlain(char* to, std::string_view text) {
    const size_t size = text.size();
    const char* from = text.data();
    const auto take = [&](size_t at, size_t bytes) {
        if constexpr (kCopy) std::memcpy(to + at, from + at, bytes);
    };
    if (size >= kBlock) {
        for (size_t at = 0; at + kBlock < size; at += kBlock) {
            if (!IsPlainBlock(from + at)) return false;
            take(at, kBlock);
        }
        if (!IsPlainBlock(from + size - kBlock)) return false;
        take(size - kBlock, kBlock);
        return true;
    }
    if (size >= kWord) {
        for (size_t at = 0; at + kWord < size; at += kWord) {
            if (!IsPlainWord(WordAt(from + at))) return false;
            take(at, kWord);
        }
        if (!IsPlainWord(WordAt(from + size - kWord))) return false;
        take(size - kWord, kWord);
        return true;
    }
    for (size_t at = 0; at < size; ++at) {
        if (!IsPlainByte(static_cast<unsigned char>(from[at]))) return false;
        take(at, 1);
    }
    return true;
}

}  // namespace

bool IsPlainJsonText(std::string_view text) { return ScanPlain<false>(nullptr, text); }

char* CopyPlainJsonText(char* to, std::string_view text) {
    return ScanPlain<true>(to, text) ? to + text.size() : nullptr;
}

}  // namespace arvenza
