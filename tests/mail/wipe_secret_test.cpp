// A wiped secret leaves no copy in the memory its string keeps: the bytes
// are overwritten in place before the string is emptied.
#include <gtest/gtest.h>

#include <string>

#include "mail/mail_options.h"

namespace arvenza {
namespace {

TEST(WipeSecret, OverwritesTheBytesItClears) {
    // Short enough to live inside the string, and long enough for the heap.
    for (const size_t length : {size_t{7}, size_t{300}}) {
        SCOPED_TRACE(length);
        std::string secret;
        for (size_t i = 0; i < length; ++i) secret.push_back(static_cast<char>('!' + i % 90));
        const std::string kept = secret;
        const char* bytes = secret.data();
        WipeSecret(secret);
        EXPECT_TRUE(secret.empty());
        // Emptying keeps the string's memory: what was there can be read.
        ASSERT_EQ(bytes, secret.data());
        size_t left = 0;
        for (size_t i = 0; i < length; ++i) left += bytes[i] == kept[i];
        EXPECT_EQ(0u, left) << "bytes of the secret still in memory";
    }
}

}  // namespace
}  // namespace arvenza
