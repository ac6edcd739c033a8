#include "monitor/log_record_time.h"

#include "util/iso8601.h"

namespace arvenza {

namespace {

constexpr int kTimeFields = 6;
constexpr int kMaxFieldDigits = 9;  // keeps a field inside int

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

std::string LogRecordIso8601(const LogRecord& record) {
    int f[kTimeFields];
    long offset = 0;
    if (ReadTimeFields(record.timeText, f)) {
        const std::time_t asUtc = UtcSecondsOf(f[2], f[0], f[1], f[3], f[4], f[5]);
        offset = static_cast<long>(asUtc - record.time);
    } else {
        std::tm local{};
        if (localtime_r(&record.time, &local)) offset = local.tm_gmtoff;
    }
    return Iso8601Text(record.time, offset);
}

}  // namespace arvenza
