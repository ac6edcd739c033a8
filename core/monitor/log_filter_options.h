// The event-log filter as the command line gives it: kind words and the
// --since / --until times.
#pragma once

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "monitor/event_log_reader.h"

namespace arvenza {

// "I", "W", "E" or "regular", "warning", "critical", any case.
std::optional<LogRecordKind> LogKindOfWord(const std::string& word);

// "YYYY-MM-DD[( |T)HH:MM[:SS]]" or the log's own "MM/DD/YYYY HH:MM:SS", as
// local time. A bare date means the day's start, or its last second when
// `endOfDay`.
bool ParseLogTimeOption(const std::string& text, bool endOfDay, std::time_t& time);

// The filter of `kinds` (all when empty) and the two bounds (none when
// empty); false with the message for the user when a word or time is wrong.
bool BuildLogFilter(const std::vector<std::string>& kinds, const std::string& since, const std::string& until,
                    LogFilter& filter, std::string& error);

}  // namespace arvenza
