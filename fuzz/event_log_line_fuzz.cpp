// The event-log reader over any file text, and the writer's promise that
// no text splits its line: whatever the text, the written line reads back
// as one entry holding that text with CR, LF and TAB made spaces.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz_check.h"
#include "monitor/event_log_format.h"
#include "monitor/event_log_reader.h"

using namespace arvenza;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    const LogReadResult read = ParseLogText(text, LogFilter{});
    int previous = 0;
    for (const LogRecord& record : read.records) {
        FUZZ_CHECK(record.lineNumber > previous);
        FUZZ_CHECK(record.description.find('\n') == std::string::npos);
        previous = record.lineNumber;
    }
    std::time_t time = 0;
    ParseLogTime(text, time);

    // The writer's side: a NUL ends the text where the line is formatted.
    const std::string entry = text.substr(0, text.find('\0'));
    std::tm when{};
    when.tm_year = 126;
    when.tm_mon = 1;
    when.tm_mday = 1;
    const LogReadResult back = ParseLogText(FormatLogLine('E', when, entry), LogFilter{});
    FUZZ_CHECK(!back.Damaged());
    FUZZ_CHECK(back.records.size() == 1);
    FUZZ_CHECK(back.records[0].description == OneLineText(entry));
    return 0;
}
