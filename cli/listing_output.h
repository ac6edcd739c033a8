// A long listing's stdout (`arvenzactl log`), gathered and written in large
// pieces: a stdio call per field cost more than reading and parsing the
// line. Owned by the command that lists, used on its thread; what is
// gathered goes out at Flush and when the object goes.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace arvenza::cli {

class ListingOutput {
public:
    ListingOutput();
    ~ListingOutput();
    ListingOutput(const ListingOutput&) = delete;
    ListingOutput& operator=(const ListingOutput&) = delete;

    void Put(std::string_view text);
    void Put(char c) { Put(std::string_view(&c, 1)); }
    void PutNumber(int n);
    // A JSON string as nlohmann writes it, bytes that are not UTF-8
    // replaced.
    void PutJsonString(std::string_view text);

    // Room for `bytes` more, the gathered ones written out first when they
    // would not fit; null when a piece cannot hold that many (the caller
    // then puts them a part at a time). Commit says where the caller's
    // writing ended.
    char* Room(size_t bytes);
    void Commit(const char* end);

    void Flush();

private:
    std::vector<char> buffer_;
    size_t used_ = 0;
};

// For writing into a Room: each returns where the next byte goes.
char* PutText(char* at, std::string_view text);
// `text` in quotes; only for texts IsPlainJsonText accepts.
char* PutQuotedPlain(char* at, std::string_view text);
char* PutNumber(char* at, int n);
// The most bytes PutNumber writes.
inline constexpr size_t kNumberBytes = 12;

// What a FixedPiece may write past its end: a Room for pieces asks for
// this much more than the pieces and values hold.
inline constexpr size_t kPieceSlackBytes = 64;

// A fixed text of a listing (keys, punctuation), copied by one constant
// size, which the compiler makes a few moves instead of a call; bytes past
// its end are overwritten by what follows.
class FixedPiece {
public:
    explicit FixedPiece(std::string text) : text_(std::move(text)) {
        std::memcpy(padded_.data(), text_.data(), std::min(text_.size(), padded_.size()));
    }
    size_t size() const { return text_.size(); }
    char* PutAt(char* at) const {
        if (text_.size() > padded_.size()) return PutText(at, text_);
        std::memcpy(at, padded_.data(), padded_.size());
        return at + text_.size();
    }

private:
    std::string text_;
    std::array<char, kPieceSlackBytes> padded_{};
};

}  // namespace arvenza::cli
