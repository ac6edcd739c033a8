// UTF-8 checks for text that crosses a boundary: what a user types (refused
// when it is not UTF-8) and what a driver returns (shown with the bytes that
// are not UTF-8 replaced, so no listing, log entry or JSON document breaks).
#pragma once

#include <cstddef>
#include <string>

namespace arvenza {

bool IsUtf8(const std::string& bytes);
// `bytes` with every sequence that is not UTF-8 replaced by U+FFFD.
std::string ValidUtf8(const std::string& bytes);
// Characters (code points) of a UTF-8 text; of ValidUtf8(bytes) otherwise.
std::size_t Utf8CharacterCount(const std::string& bytes);
// Text from outside (a server's reply) made fit for one line of a log or a
// terminal: ValidUtf8, with every control character (control_characters.h)
// made a space.
std::string PrintableLine(const std::string& bytes);

}  // namespace arvenza
