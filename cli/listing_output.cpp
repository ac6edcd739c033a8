/*
 * Gathers output in one fixed 1 MiB buffer and hands it to stdout when the next piece would not
 * fit. A writer asks Room for a pointer, writes through it and gives the end to Commit; nothing
 * else may be put between the two, since Commit sets the fill from that pointer alone.
 */
#include "listing_output.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include <nlohmann/json.hpp>

#include "util/json_plain_text.h"

namespace arvenza::cli {

namespace {

// A write per megabyte: few enough system calls that a pipe's reader sets
// the pace.
constexpr size_t kListingPieceBytes = 1024 * 1024;

// With a 32-bit int digits10 is 9, so 11 bytes are needed: ten digits and a sign, as in
// -2147483648.
static_assert(kNumberBytes >= std::numeric_limits<int>::digits10 + 2, "a sign and every digit of an int");

}  // namespace

char* PutText(char* at, std::string_view text) {
    std::memcpy(at, text.data(), text.size());
    return at + text.size();
}

char* PutQuotedPlain(char* at, std::string_view text) {
    *at++ = '"';
    at = PutText(at, text);
    *at++ = '"';
    return at;
}

char* PutNumber(char* at, int n) { return std::to_chars(at, at + kNumberBytes, n).ptr; }

ListingOutput::ListingOutput() : buffer_(kListingPieceBytes) {}

ListingOutput::~ListingOutput() { Flush(); }

char* ListingOutput::Room(size_t bytes) {
    if (bytes > buffer_.size()) return nullptr;
    if (used_ + bytes > buffer_.size()) Flush();
    return buffer_.data() + used_;
}

void ListingOutput::Commit(const char* end) { used_ = static_cast<size_t>(end - buffer_.data()); }

void ListingOutput::Put(std::string_view text) {
    if (char* at = Room(text.size())) {
        Commit(PutText(at, text));
        return;
    }
    // The text is larger than the whole buffer: the gathered bytes go out first to keep the order,
    // then the text directly.
    Flush();
    std::fwrite(text.data(), 1, text.size(), stdout);
}

void ListingOutput::PutNumber(int n) {
    // Not null: 12 bytes fit in a 1 MiB buffer, if need be after a flush.
    char* at = Room(kNumberBytes);
    Commit(cli::PutNumber(at, n));
}

void ListingOutput::PutJsonString(std::string_view text) {
    if (!IsPlainJsonText(text)) {
        Put(nlohmann::json(std::string(text)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        return;
    }
    if (char* at = Room(text.size() + 2)) {
        Commit(PutQuotedPlain(at, text));
        return;
    }
    Put('"'), Put(text), Put('"');
}

void ListingOutput::Flush() {
    if (used_ > 0) std::fwrite(buffer_.data(), 1, used_, stdout);
    used_ = 0;
    std::fflush(stdout);
}

}  // namespace arvenza::cli
