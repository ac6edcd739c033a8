// The program `arvenzactl monitor --program PATH` runs for each event,
// beside the monitor's loop: one thread takes the events in order and runs
// PATH once per event with an argument vector (no shell): PATH EVENT. What
// the event is about comes in its environment:
//   ARVENZA_EVENT   disk-failed, disk-plugged, disk-unplugged,
//                   degraded-at-start, still-degraded
//   ARVENZA_TEXT    the event log entry's text
//   ARVENZA_HOST    this machine's name
//   ARVENZA_ARRAY, ARVENZA_STATE    the top-level array and its state after
//                   the event (empty when no array is concerned)
//   ARVENZA_DISK, ARVENZA_SERIAL    the disk's place C:CH:D and serial
//   ARVENZA_TIME    the event's time, seconds since 1970
// Each run is bounded by kEventProgramBound (then stopped); a program that
// cannot start, fails or is stopped is written to the event log as a
// warning. The queue holds at most kEventProgramQueueCapacity events; one
// beyond is logged as not run.
//
// Threads: Queue from the owner's thread; the log is written from the
// runner's thread (LogSink is called from any thread). Finish, or the
// destructor, lets what is queued run for up to kEventProgramStopBound.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

#include "monitor/log_sink.h"

namespace arvenza {

inline constexpr std::chrono::seconds kEventProgramBound{30};
inline constexpr std::chrono::seconds kEventProgramStopBound{35};
inline constexpr size_t kEventProgramQueueCapacity = 64;

inline constexpr const char* kEventDiskFailed = "disk-failed";
inline constexpr const char* kEventDiskPlugged = "disk-plugged";
inline constexpr const char* kEventDiskUnplugged = "disk-unplugged";
inline constexpr const char* kEventDegradedAtStart = "degraded-at-start";

inline constexpr const char* kProgramNotStartedFormat = "Event program %s could not be started for %s: %s";
inline constexpr const char* kProgramFailedFormat = "Event program %s failed for %s: exit status %d";
inline constexpr const char* kProgramSignalFormat = "Event program %s for %s ended by signal %d";
inline constexpr const char* kProgramStoppedFormat = "Event program %s for %s did not end within %d s; it was stopped";
inline constexpr const char* kProgramQueueFullFormat = "Event program %s not run for %s: too many events are waiting";

struct ProgramEvent {
    std::string name;  // kEventDiskFailed, ...
    std::string text;
    AlertFacts facts;
    std::time_t time = 0;
};

class EventProgram {
public:
    EventProgram(std::string path, LogSink& log, std::chrono::milliseconds bound = kEventProgramBound);
    ~EventProgram();
    EventProgram(const EventProgram&) = delete;
    EventProgram& operator=(const EventProgram&) = delete;

    // Returns at once.
    void Queue(ProgramEvent event);
    // Waits until every event queued so far has had its run; false when
    // `bound` passed first.
    bool WaitUntilIdle(std::chrono::milliseconds bound);
    void Finish(std::chrono::milliseconds bound = kEventProgramStopBound);

private:
    void Run();
    void RunOne(const ProgramEvent& event);

    std::string path_;
    LogSink& log_;
    std::chrono::milliseconds bound_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ProgramEvent> queue_;
    bool busy_ = false;
    bool stopping_ = false;
    std::chrono::steady_clock::time_point stopDeadline_{};
    std::thread thread_;
};

}  // namespace arvenza
