// The reply reader on its own: whole replies from pieces of any size.
#include <gtest/gtest.h>

#include "mail/smtp_reply_reader.h"

namespace arvenza {
namespace {

using State = SmtpReplyReader::State;

// Each case gives the bytes, the state, code and text the reader must end in, and how many bytes
// it may consume. The outcome has to be the same however the bytes are cut up.
TEST(SmtpReplyReader, TakesWholeRepliesFromAnyPieces) {
    const struct {
        const char* what;
        std::string bytes;
        State state;
        int code;
        std::string text;
        // Less than the size of bytes when something follows the reply: "221 bye" with its CR LF
        // is 9 bytes, so the second reply stays with the caller.
        size_t taken;
    } cases[] = {
        {"one line", "220 ready\r\n", State::Complete, 220, "220 ready", 11},
        {"continuation lines", "250-a\r\n250-b\r\n250 c\r\n", State::Complete, 250, "250-a\r\n250-b\r\n250 c", 21},
        {"bare code", "250\r\n", State::Complete, 250, "250", 5},
        {"what follows the reply is left", "221 bye\r\n250 extra\r\n", State::Complete, 221, "221 bye", 9},
        {"first line only so far", "220-wait\r\n220 ", State::Incomplete, 220, "220-wait\r\n220 ", 14},
        {"a lone LF ends no line", "220 a\n220 b", State::Incomplete, 220, "220 a\n220 b", 11},
        {"codes that differ", "250-a\r\n550 b\r\n", State::Complete, 0, "250-a\r\n550 b", 14},
        {"no digits", "hello\r\n", State::Complete, 0, "hello", 7},
        {"line too long", std::string(kSmtpReplyLineBytes + 5, '2'), State::TooLong, 222,
         std::string(kSmtpReplyLineBytes, '2'), kSmtpReplyLineBytes},
    };
    for (const auto& c : cases) {
        // One byte and three bytes at a time split codes and CR LF pairs across calls; the last
        // size gives everything in one call.
        for (size_t piece : {size_t{1}, size_t{3}, c.bytes.size()}) {
            SmtpReplyReader reader;
            size_t taken = 0;
            // The offset moves on by the whole piece, not by what Feed took, so a reader that took
            // less before it was done would show up as a wrong sum in taken.
            for (size_t at = 0; at < c.bytes.size() && !reader.Done(); at += piece)
                taken += reader.Feed(c.bytes.data() + at, std::min(piece, c.bytes.size() - at));
            EXPECT_EQ(reader.GetState(), c.state) << c.what << " / " << piece;
            EXPECT_EQ(reader.Code(), c.code) << c.what << " / " << piece;
            EXPECT_EQ(reader.Text(), c.text) << c.what << " / " << piece;
            EXPECT_EQ(taken, c.taken) << c.what << " / " << piece;
        }
    }
}

TEST(SmtpReplyReader, EndlessContinuationIsBounded) {
    SmtpReplyReader reader;
    const std::string line = "250-" + std::string(90, 'x') + "\r\n";
    // Ends the loop even for a reader that goes on taking continuation lines without reaching its
    // limit.
    size_t fed = 0;
    while (!reader.Done() && fed < 4 * kSmtpReplyMaxBytes) fed += reader.Feed(line.data(), line.size());
    EXPECT_EQ(reader.GetState(), State::TooLong);
    EXPECT_LE(reader.Text().size(), kSmtpReplyMaxBytes);
}

}  // namespace
}  // namespace arvenza
