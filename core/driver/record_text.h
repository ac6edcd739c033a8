// Text fields of driver records, read bounded by their width: a driver that
// fills a field completely leaves no terminating NUL.
#pragma once

#include <cstddef>
#include <cstring>
#include <string>

namespace arvenza {

template <std::size_t N>
std::string FieldText(const char (&field)[N]) {
    return std::string(field, ::strnlen(field, N));
}

// Stores `text` into a fixed field, cut to leave room for the NUL.
template <std::size_t N>
void SetFieldText(char (&field)[N], const std::string& text) {
    std::memset(field, 0, N);
    std::memcpy(field, text.data(), text.size() < N ? text.size() : N - 1);
}

}  // namespace arvenza
