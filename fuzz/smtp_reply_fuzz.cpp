// The SMTP reply reader over any bytes from a server, fed in pieces whose
// sizes the input picks: it never takes more than it is given, stops
// taking once the reply is done, and reads the same reply however the
// bytes were cut.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "mail/smtp_reply_reader.h"

using namespace arvenza;

namespace {

// Feeds `bytes` in pieces of 1 to `piece` bytes; returns how many were taken.
size_t FeedInPieces(SmtpReplyReader& reader, const std::string& bytes, size_t piece) {
    size_t at = 0;
    size_t taken = 0;
    while (at < bytes.size()) {
        const size_t n = std::min(piece, bytes.size() - at);
        const size_t took = reader.Feed(bytes.data() + at, n);
        FUZZ_CHECK(took <= n);
        taken += took;
        if (reader.Done()) break;
        FUZZ_CHECK(took == n);  // an unfinished reply takes everything offered
        at += n;
    }
    if (reader.Done()) FUZZ_CHECK(reader.Feed("250 more\r\n", 10) == 0);
    return taken;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t piece = size_t{data[0]} % 16 + 1;
    const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    SmtpReplyReader whole;
    const size_t takenWhole = FeedInPieces(whole, bytes, bytes.size() + 1);
    SmtpReplyReader cut;
    const size_t takenCut = FeedInPieces(cut, bytes, piece);

    FUZZ_CHECK(takenWhole == takenCut);
    FUZZ_CHECK(whole.GetState() == cut.GetState());
    FUZZ_CHECK(whole.Lines() == cut.Lines());
    FUZZ_CHECK(whole.Code() == cut.Code());
    FUZZ_CHECK(whole.Text() == cut.Text());
    const int code = whole.Code();
    FUZZ_CHECK(code >= 0 && code <= 999);
    return 0;
}
