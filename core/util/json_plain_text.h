// Whether a text goes into a JSON string as it is: printable ASCII but the
// quote and the backslash. A listing of a million entries asks this of
// every field, so it looks at eight bytes at a time. Pure, any thread.
#pragma once

#include <string_view>

namespace arvenza {

// True when every byte is in ' '..'~' and none is '"' or '\\'. False for
// anything else, UTF-8 included: those texts take the JSON library's way.
bool IsPlainJsonText(std::string_view text);

}  // namespace arvenza
