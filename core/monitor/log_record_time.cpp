#include "monitor/log_record_time.h"

#include "util/iso8601.h"

namespace arvenza {

namespace {

constexpr int kTimeFields = 6;
constexpr int kMaxFieldDigits = 9;  // keeps a field inside int
constexpr long kSecondsPerMinute = 60;
// Zones lie within a day of UTC; anything else means mktime read the
// fields otherwise than they look (a failed conversion).
constexpr long kMaxOffsetSeconds = 24 * 60 * 60;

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

}  // namespace

Iso8601Text LogRecordIso8601(const LogRecord& record) {
    int f[kTimeFields];
    if (ReadTimeFields(record.timeText, f)) {
        const int month = f[0], day = f[1], year = f[2], hour = f[3], minute = f[4], second = f[5];
        const long offset = static_cast<long>(UtcSecondsOf(year, month, day, hour, minute, second) - record.time);
        // The usual entry: its fields are the local time already.
        if (offset % kSecondsPerMinute == 0 && offset > -kMaxOffsetSeconds && offset < kMaxOffsetSeconds) {
            const Iso8601Text text = Iso8601OfFields(year, month, day, hour, minute, second, offset);
            if (text.length) return text;
            return Iso8601Of(record.time, offset);  // fields that carry over, as mktime read them
        }
    }
    std::tm local{};
    return Iso8601Of(record.time, localtime_r(&record.time, &local) ? local.tm_gmtoff : 0);
}

}  // namespace arvenza
