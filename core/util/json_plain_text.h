// Whether a text goes into a JSON string as it is: printable ASCII but the
// quote and the backslash. A listing of a million entries asks this of
// every field, so it looks at sixteen bytes at a time. Pure, any thread.
#pragma once

#include <string_view>

namespace arvenza {

// True when every byte is in ' '..'~' and none is '"' or '\\'. False for
// anything else, UTF-8 included: those texts take the JSON library's way.
bool IsPlainJsonText(std::string_view text);

// Copies `text` to `to` when IsPlainJsonText holds for it and gives the end
// of the copy; null when it does not (some of it may be copied then). One
// pass for what a listing does with nearly every field: check, then copy.
char* CopyPlainJsonText(char* to, std::string_view text);

}  // namespace arvenza
