// The event program: run once per event beside the caller, with the event
// in its argument vector and environment; a failure, a program that does
// not start and one that outlives its bound are logged as warnings.
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <thread>
#include <mutex>
#include <utility>
#include <vector>

#include "monitor/event_program.h"
#include "platform/host_name.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

// Runs real shell scripts through EventProgram and compares what they received and what was
// logged. Each test writes its script into a temporary folder, queues events, and waits for the
// program to go idle before it reads the output file or the log, because Queue returns while the
// script is still running. The log sink is locked, so entries can arrive while the test thread is
// busy elsewhere.
constexpr std::chrono::seconds kIdleBound{20};

class Entries : public LogSink {
public:
    void AppendLogEntry(LogEntryKind kind, const std::string& text) override {
        std::lock_guard lock(mutex);
        entries.emplace_back(kind, text);
    }
    // Returns a copy made under the lock, so the caller can compare it without holding the mutex.
    std::vector<std::pair<LogEntryKind, std::string>> Taken() {
        std::lock_guard lock(mutex);
        return entries;
    }
    std::mutex mutex;
    std::vector<std::pair<LogEntryKind, std::string>> entries;
};

// Writes the body behind a shell line and sets mode 0755, since the program is started by its path
// and needs the execute bit.
std::string Script(const TempFolder& folder, const std::string& name, const std::string& body) {
    const std::string path = folder.File(name);
    WriteWhole(path, "#!/bin/sh\n" + body);
    chmod(path.c_str(), 0755);
    return path;
}

TEST(EventProgram, RunsPerEventWithTheEventInItsArgumentsAndEnvironment) {
    TempFolder folder;
    const std::string out = folder.File("seen");
    // Written as the variables come: a value with spaces or quotes is no command.
    const std::string path = Script(folder, "hook", "printf '%s|%s|%s|%s|%s|%s|%s|%s|%s\\n' \"$1\" \"$ARVENZA_EVENT\" "
                                                    "\"$ARVENZA_HOST\" \"$ARVENZA_ARRAY\" \"$ARVENZA_STATE\" "
                                                    "\"$ARVENZA_DISK\" \"$ARVENZA_SERIAL\" \"$ARVENZA_TIME\" "
                                                    "\"$ARVENZA_TEXT\" >> '" + out + "'\n[ \"$1\" = disk-failed ] && exit 3\nexit 0\n");
    Entries log;
    EventProgram program(path, log);
    program.Queue({kEventDiskFailed, "Disk at Controller1-Channel1-Device1 failed; $(touch x) `id`",
                   {"RAID_1_0", "Critical", "1:1:1", "VZ3KQ"}, 1767225600});
    // This event has no facts, so the four fields between host and time stay empty, and the script
    // ends with status 0, which logs nothing.
    program.Queue({kEventDiskPlugged, "Plugging disk detected.", {}, 1767225601});
    ASSERT_TRUE(program.WaitUntilIdle(kIdleBound));
    // The script appends, so both runs show up here in the order they were queued. The command
    // substitutions must come back character for character; had a shell evaluated them, their
    // output would stand in the text instead.
    EXPECT_EQ(ReadWhole(out), "disk-failed|disk-failed|" + HostName() +
                                  "|RAID_1_0|Critical|1:1:1|VZ3KQ|1767225600|Disk at Controller1-Channel1-Device1 "
                                  "failed; $(touch x) `id`\n"
                                  "disk-plugged|disk-plugged|" + HostName() + "|||||1767225601|Plugging disk detected.\n");
    EXPECT_FALSE(std::filesystem::exists(folder.File("x")));
    EXPECT_EQ(log.Taken(), (std::vector<std::pair<LogEntryKind, std::string>>{
                               {LogEntryKind::Warning, "Event program " + path + " failed for disk-failed: exit status 3"}}));
}

TEST(EventProgram, AProgramThatCannotStartOrOutlivesItsBoundIsLoggedAndTheCallerNeverWaits) {
    TempFolder folder;
    const std::string started = folder.File("started");
    // The marker file tells the test that the script is running. With exec the sleep takes over
    // the shell's process, so stopping that one process ends the sleep too.
    const std::string slow = Script(folder, "slow", "touch '" + started + "'\nexec sleep 60\n");
    Entries log;
    EventProgram program(slow, log, std::chrono::seconds(1));
    program.Queue({kEventDiskFailed, "t", {}, 0});
    // Queue has returned while the program runs.
    for (int i = 0; i < 2000 && !std::filesystem::exists(started); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_TRUE(std::filesystem::exists(started));
    EXPECT_FALSE(program.WaitUntilIdle(std::chrono::milliseconds(0)));
    // The sleep lasts 60 seconds and this wait at most 20, so it can succeed only if the one
    // second bound ended the program.
    ASSERT_TRUE(program.WaitUntilIdle(kIdleBound));
    EXPECT_EQ(log.Taken(), (std::vector<std::pair<LogEntryKind, std::string>>{
                               {LogEntryKind::Warning,
                                "Event program " + slow + " for disk-failed did not end within 1 s; it was stopped"}}));

    Entries missing;
    EventProgram none(folder.File("no-such-program"), missing);
    none.Queue({kEventDiskUnplugged, "t", {}, 0});
    ASSERT_TRUE(none.WaitUntilIdle(kIdleBound));
    ASSERT_EQ(missing.Taken().size(), 1u);
    // Searching backwards from position 0 finds the text only at the very start, so this is a
    // prefix test. The system's reason after the colon is left open.
    EXPECT_EQ(missing.Taken()[0].second.rfind("Event program " + folder.File("no-such-program") +
                                                  " could not be started for disk-unplugged: ",
                                              0),
              0u)
        << missing.Taken()[0].second;
}

}  // namespace
}  // namespace arvenza::testing
