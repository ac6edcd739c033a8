/*
 * Formats into a stack buffer and learns the length from that same call; only a longer text is
 * formatted again, straight into the string.
 */
#include "util/format.h"

#include <cstdarg>
#include <cstdio>

namespace arvenza {

namespace {
// Most texts fit here, so they are formatted once; longer ones twice.
constexpr size_t kShortText = 256;
}  // namespace

std::string Format(const char* format, ...) {
    va_list args;
    va_start(args, format);
    va_list copy;
    // The first pass uses up its va_list, so args stays fresh for the second.
    va_copy(copy, args);
    char shortText[kShortText];
    const int length = std::vsnprintf(shortText, sizeof shortText, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0 && static_cast<size_t>(length) < sizeof shortText) {
        text.assign(shortText, static_cast<size_t>(length));
    } else if (length > 0) {
        // One byte more for the terminator, cut off afterwards.
        text.resize(static_cast<size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, args);
        text.resize(static_cast<size_t>(length));
    }
    va_end(args);
    return text;
}

}  // namespace arvenza
