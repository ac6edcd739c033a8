// A log entry's time for scripts: ISO 8601 with the offset from UTC that
// the entry's local time had, derived from the time the reader computed,
// so no zone lookup is made per entry.
#pragma once

#include <ctime>

#include "monitor/event_log_reader.h"
#include "util/iso8601.h"

namespace arvenza {

// "2026-03-07T10:00:00+01:00" for an entry written at 03/07/2026 10:00:00
// under UTC+1.
Iso8601Text LogRecordIso8601(const LogRecord& record);

// LogRecordIso8601 for a listing of many entries, the same text for each:
// entries of the same date and hour as the one before, written in the
// writer's form, take its date, hour and offset and change the minutes and
// seconds alone (the offset is still checked per entry, so a change of it
// within the hour is seen). Owned by one listing, used on one thread.
class LogRecordIso8601Writer {
public:
    // Valid until the next call.
    const Iso8601Text& Of(const LogRecord& record);

private:
    // "MM/DD/YYYY HH" of the entry `text_` was made for, when hourKnown_.
    char hourKey_[sizeof "MM/DD/YYYY HH" - 1] = {};
    bool hourKnown_ = false;
    std::time_t hourWallSeconds_ = 0;  // the hour's start read as UTC
    long offset_ = 0;
    Iso8601Text text_;
};

}  // namespace arvenza
