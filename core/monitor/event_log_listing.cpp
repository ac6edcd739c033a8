/*
 * Reads a log under the viewer's filter, orders its records, and saves them to another file or
 * deletes the log. ViewerFilter becomes the LogFilter that LoadLogForViewer hands to ReadLogFile.
 * The records can then be sorted in place or through an index list, both built on the same
 * ordering rules. LogSortState only remembers a column and a direction; the sort functions take
 * both as arguments.
 */
#include "monitor/event_log_listing.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "monitor/event_log_format.h"

namespace arvenza {

namespace {

constexpr mode_t kNewFileMode = 0666;  // narrowed by the umask
constexpr size_t kWriteChunk = 1 << 16;

// Goes on after a short write from where it stopped and repeats an interrupted one. Size 0
// succeeds without a write, which the last flush in SaveLogRecords relies on when its buffer is
// empty.
bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

ViewerFilter ViewerFilter::Initial(std::time_t now) {
    ViewerFilter filter;
    filter.fromTime = now - kDefaultFilterSpan;
    filter.toTime = now;
    return filter;
}

LogFilter ViewerFilter::ReaderFilter() const {
    LogFilter filter;
    filter.showRegular = showRegular;
    filter.showWarning = showWarning;
    filter.showCritical = showCritical;
    // A bound that is switched off leaves the LogFilter's own default in place, while its time
    // stays in the ViewerFilter.
    if (fromEnabled) filter.from = fromTime;
    if (toEnabled) filter.to = toTime;
    return filter;
}

LogReadResult LoadLogForViewer(const std::string& path, const LogFilter& filter, UserInteraction& user) {
    LogReadResult result = ReadLogFile(path, filter);
    if (result.opened && result.Damaged()) {
        const Prompt question{"Error", kDamagedLogQuestion, PromptIcon::Question, PromptButtons::YesNo,
                              PromptAnswer::Yes};
        if (user.Ask(question) == PromptAnswer::Yes) {
            const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, kNewFileMode);
            if (fd >= 0) ::close(fd);
        }
    }
    // The records were read before the file was emptied, so the caller still gets them after a
    // Yes.
    return result;
}

// Only the sign of the result counts: negative puts a first, zero means equal in this column.
int CompareLogRecords(const LogRecord& a, const LogRecord& b, LogColumn column) {
    switch (column) {
        case LogColumn::Type: return static_cast<int>(a.kind) - static_cast<int>(b.kind);
        case LogColumn::Time: return a.time < b.time ? -1 : a.time > b.time ? 1 : 0;
        case LogColumn::Description: {
            // Byte codes, unsigned: UTF-8 sequences then order by code point.
            const int c = std::memcmp(a.description.data(), b.description.data(),
                                      std::min(a.description.size(), b.description.size()));
            if (c != 0) return c;
            // Reached when the shared length is equal, so the shorter text comes first: "RAID"
            // before "RAID 1".
            return a.description.size() < b.description.size() ? -1 : a.description.size() > b.description.size();
        }
    }
    return 0;
}

// Descending swaps the test instead of reversing an ascending result, so equal records keep their
// order in both directions.
void SortLogRecords(std::vector<LogRecord>& records, LogColumn column, bool ascending) {
    if (ascending)
        std::stable_sort(records.begin(), records.end(),
                         [column](const LogRecord& a, const LogRecord& b) { return CompareLogRecords(a, b, column) < 0; });
    else
        std::stable_sort(records.begin(), records.end(),
                         [column](const LogRecord& a, const LogRecord& b) { return CompareLogRecords(a, b, column) > 0; });
}

// Leaves the records where they are and returns their indexes in display order. Times 30, 10, 30
// give 1, 0, 2 ascending and 0, 2, 1 descending.
std::vector<uint32_t> SortedLogOrder(const std::vector<LogRecord>& records, LogColumn column, bool ascending) {
    std::vector<uint32_t> order(records.size());
    if (column == LogColumn::Time || column == LogColumn::Type) {
        // Small keys side by side sort far faster than records reached
        // through their indexes; the index breaks ties, so equal keys keep
        // their order as a stable sort would.
        struct Key {
            int64_t key;
            uint32_t index;
        };
        std::vector<Key> keys(records.size());
        for (uint32_t i = 0; i < keys.size(); ++i) {
            const LogRecord& r = records[i];
            const int64_t key = column == LogColumn::Time ? static_cast<int64_t>(r.time) : static_cast<int64_t>(r.kind);
            // Negating the key turns the order round while one comparison serves both directions
            // and ties still go by rising index.
            keys[i] = {ascending ? key : -key, i};
        }
        std::sort(keys.begin(), keys.end(),
                  [](const Key& a, const Key& b) { return a.key != b.key ? a.key < b.key : a.index < b.index; });
        for (size_t i = 0; i < keys.size(); ++i) order[i] = keys[i].index;
        return order;
    }
    for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&records, column, ascending](uint32_t a, uint32_t b) {
        const int c = CompareLogRecords(records[a], records[b], column);
        return ascending ? c < 0 : c > 0;
    });
    return order;
}

// A click on the current column reverses it; a click on another starts that one ascending.
void LogSortState::HeaderClick(int column) {
    if (column == column_) {
        ascending_ = !ascending_;
    } else {
        column_ = column;
        ascending_ = true;
    }
}

void LogSortState::Set(int column, bool ascending) {
    column_ = column;
    ascending_ = ascending;
}

// Replaces what the file held; `error` is set only when the result is false.
bool SaveLogRecords(const std::string& path, const std::vector<LogRecord>& records, std::string& error) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_CREAT | O_CLOEXEC, kNewFileMode);
    if (fd < 0) {
        error = std::strerror(errno);
        return false;
    }
    std::string buffer;
    bool ok = true;
    for (const LogRecord& record : records) {
        buffer += SavedLogLine(record);
        buffer += kLogLineEnd;
        // Tested after a whole record, so a chunk can exceed 64 KiB by part of a line but never
        // splits one.
        if (buffer.size() >= kWriteChunk) {
            // After a failed write `ok` stops further ones, and the loop only empties the buffer.
            ok = ok && WriteAll(fd, buffer.data(), buffer.size());
            buffer.clear();
        }
    }
    ok = ok && WriteAll(fd, buffer.data(), buffer.size());
    if (!ok) error = std::strerror(errno);
    // Some file systems report a failed write only at close, so its result counts too, unless an
    // earlier error is already recorded.
    if (::close(fd) != 0 && ok) {
        error = std::strerror(errno);
        ok = false;
    }
    return ok;
}

// Removes the file itself; the next append of EventLog creates it again. A file that does not
// exist is reported as a failure.
bool ClearLogFile(const std::string& path, std::string& error) {
    if (::unlink(path.c_str()) == 0) return true;
    error = std::strerror(errno);
    return false;
}

}  // namespace arvenza
