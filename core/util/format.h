// printf-style formatting into std::string: the program's fixed texts are
// printf formats, kept verbatim so they read exactly as users see them.
#pragma once

#include <string>

namespace arvenza {

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

}  // namespace arvenza
