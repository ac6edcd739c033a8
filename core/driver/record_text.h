// Text fields of driver records, read bounded by their width: a driver that
// fills a field completely leaves no terminating NUL. Bytes that are not
// UTF-8 come back replaced, so every text shown or written is UTF-8.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

#include "util/utf8_text.h"

namespace arvenza {

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    return ValidUtf8(std::string(field, ::strnlen(field, N)));
}

// Stores `text` into a fixed field, cut to leave room for the NUL.
template <std::size_t N>
void SetFieldText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N - 1);
}

}  // namespace arvenza
