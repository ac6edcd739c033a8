// English day and month abbreviations for texts whose format is fixed
// (mail Date headers, ctime-style lines), whatever the process locale.
#pragma once

#include <ctime>

namespace arvenza {

inline constexpr int kTmYearBase = 1900;

// "Sun".."Sat" for tm_wday, "???" outside the week.
const char* EnglishWeekday(int tmWeekday);
// "Jan".."Dec" for tm_mon, "???" outside the year.
const char* EnglishMonth(int tmMonth);

}  // namespace arvenza
