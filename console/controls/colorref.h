// Colours given as the 0x00BBGGRR values of the console's layouts.
#pragma once

#include <QColor>
#include <cstdint>

namespace arvenza::console {

constexpr uint32_t kColorRefByteMask = 0xFF;

inline QColor FromColorRef(uint32_t bbggrr) {
    return QColor(static_cast<int>(bbggrr & kColorRefByteMask), static_cast<int>((bbggrr >> 8) & kColorRefByteMask),
                  static_cast<int>((bbggrr >> 16) & kColorRefByteMask));
}

}  // namespace arvenza::console
