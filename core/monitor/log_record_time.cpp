#include "monitor/log_record_time.h"

#include <cstring>

#include "util/iso8601.h"

namespace arvenza {

namespace {

constexpr int kTimeFields = 6;
constexpr int kMaxFieldDigits = 9;  // keeps a field inside int
constexpr long kSecondsPerMinute = 60;
// Zones lie within a day of UTC; anything else means mktime read the
// fields otherwise than they look (a failed conversion).
constexpr long kMaxOffsetSeconds = 24 * 60 * 60;

// The writer's form, "MM/DD/YYYY HH:MM:SS", and where its parts are.
constexpr size_t kWrittenFormLength = 19;
constexpr size_t kWrittenHourLength = 13;  // "MM/DD/YYYY HH"
constexpr size_t kWrittenMinuteAt = 14, kWrittenSecondAt = 17;
constexpr size_t kWrittenDigitsAt[] = {0, 1, 3, 4, 6, 7, 8, 9, 11, 12, 14, 15, 17, 18};
// Where the minutes and seconds are in "YYYY-MM-DDTHH:MM:SS".
constexpr size_t kIsoMinuteAt = 14, kIsoSecondAt = 17;
constexpr int kLastMinute = 59, kLastSecond = 59;

// The six numbers of "%d/%d/%d %d:%d:%d" (month, day, year, hour, minute,
// second); false when the text does not hold them as plain numbers.
bool ReadTimeFields(const std::string& text, int (&fields)[kTimeFields]) {
    size_t at = 0;
    for (int& field : fields) {
        while (at < text.size() && (text[at] == ' ' || text[at] == '\t')) ++at;
        int digits = 0;
        field = 0;
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && digits < kMaxFieldDigits) {
            field = field * 10 + (text[at++] - '0');
            ++digits;
        }
        // Signs and longer numbers are rare enough for the zone lookup.
        if (digits == 0 || (at < text.size() && text[at] >= '0' && text[at] <= '9')) return false;
        while (at < text.size() && (text[at] == '/' || text[at] == ':' || text[at] == ' ')) ++at;
    }
    return true;
}

// The offset the entry's own fields say it had: they read as UTC less its
// time. False when no zone has such an offset.
bool OffsetOfFields(const int (&f)[kTimeFields], std::time_t time, long& offset) {
    offset = static_cast<long>(UtcSecondsOf(f[2], f[0], f[1], f[3], f[4], f[5]) - time);
    return offset % kSecondsPerMinute == 0 && offset > -kMaxOffsetSeconds && offset < kMaxOffsetSeconds;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsWrittenForm(std::string_view text) {
    if (text.size() != kWrittenFormLength || text[2] != '/' || text[5] != '/' || text[10] != ' ' ||
        text[13] != ':' || text[16] != ':')
        return false;
    for (const size_t at : kWrittenDigitsAt)
        if (!IsDigit(text[at])) return false;
    return true;
}

// The two digits at `at` as a number; -1 when they are not digits.
int TwoDigits(std::string_view text, size_t at) {
    if (!IsDigit(text[at]) || !IsDigit(text[at + 1])) return -1;
    return (text[at] - '0') * 10 + (text[at + 1] - '0');
}

}  // namespace

Iso8601Text LogRecordIso8601(const LogRecord& record) {
    int f[kTimeFields];
    long offset = 0;
    // The usual entry: its fields are the local time already.
    if (ReadTimeFields(record.timeText, f) && OffsetOfFields(f, record.time, offset)) {
        const Iso8601Text text = Iso8601OfFields(f[2], f[0], f[1], f[3], f[4], f[5], offset);
        if (text.length) return text;
        return Iso8601Of(record.time, offset);  // fields that carry over, as mktime read them
    }
    std::tm local{};
    return Iso8601Of(record.time, localtime_r(&record.time, &local) ? local.tm_gmtoff : 0);
}

const Iso8601Text& LogRecordIso8601Writer::Of(const LogRecord& record) {
    const std::string_view t = record.timeText;
    if (hourKnown_ && t.size() == kWrittenFormLength && std::memcmp(t.data(), hourKey_, kWrittenHourLength) == 0 &&
        t[kWrittenMinuteAt - 1] == ':' && t[kWrittenSecondAt - 1] == ':') {
        const int minute = TwoDigits(t, kWrittenMinuteAt), second = TwoDigits(t, kWrittenSecondAt);
        if (minute >= 0 && minute <= kLastMinute && second >= 0 && second <= kLastSecond &&
            static_cast<long>(hourWallSeconds_ + minute * kSecondsPerMinute + second - record.time) == offset_) {
            // The digits are the entry's own.
            std::memcpy(text_.text + kIsoMinuteAt, t.data() + kWrittenMinuteAt, 2);
            std::memcpy(text_.text + kIsoSecondAt, t.data() + kWrittenSecondAt, 2);
            return text_;
        }
    }
    int f[kTimeFields];
    long offset = 0;
    if (IsWrittenForm(t) && ReadTimeFields(record.timeText, f) && OffsetOfFields(f, record.time, offset)) {
        const Iso8601Text text = Iso8601OfFields(f[2], f[0], f[1], f[3], f[4], f[5], offset);
        if (text.length) {
            std::memcpy(hourKey_, t.data(), kWrittenHourLength);
            hourKnown_ = true;
            hourWallSeconds_ = UtcSecondsOf(f[2], f[0], f[1], f[3], 0, 0);
            offset_ = offset;
            text_ = text;
            return text_;
        }
    }
    // Odd forms and fields out of range: as the single entry's way has it.
    hourKnown_ = false;
    text_ = LogRecordIso8601(record);
    return text_;
}

}  // namespace arvenza
