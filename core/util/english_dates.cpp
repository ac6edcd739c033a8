#include "util/english_dates.h"

namespace arvenza {

namespace {
constexpr const char* kWeekdayNames[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
constexpr const char* kMonthNames[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                       "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
constexpr int kDaysPerWeek = 7;
constexpr int kMonthsPerYear = 12;
}  // namespace

const char* EnglishWeekday(int tmWeekday) {
    return tmWeekday >= 0 && tmWeekday < kDaysPerWeek ? kWeekdayNames[tmWeekday] : "???";
}

const char* EnglishMonth(int tmMonth) {
    return tmMonth >= 0 && tmMonth < kMonthsPerYear ? kMonthNames[tmMonth] : "???";
}

}  // namespace arvenza
