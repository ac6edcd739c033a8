// A log entry's time for scripts: ISO 8601 with the offset from UTC that
// the entry's local time had, derived from the time the reader computed,
// so no zone lookup is made per entry.
#pragma once

#include "monitor/event_log_reader.h"
#include "util/iso8601.h"

namespace arvenza {

// "2026-03-07T10:00:00+01:00" for an entry written at 03/07/2026 10:00:00
// under UTC+1.
Iso8601Text LogRecordIso8601(const LogRecord& record);

}  // namespace arvenza
