// A damaged adapter folder: the library says what is wrong once, on stderr,
// every call fails, no controller is reported, and no file is rewritten.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "sim_fixture.h"

namespace arvenza::testing {
namespace {

// Breaks the files of a simulated adapter in many ways and checks how the driver and the command
// line tool respond. A test builds a good folder with SimAdapterFixture, edits adapter.json or a
// disk image, and opens a second fixture on the same folder so that the damage is met on a fresh
// load. CaptureStderr collects what the library prints, Count checks that it complains just once,
// and Snapshot compares the folder before and after. The later tests cover recovery of a running
// driver, replaced characters in names and refused folders.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Changes the first match only. The assertion makes a preset whose text has changed fail loudly,
// where a silent miss would leave the folder undamaged. It returns from this function alone, so
// the calling test runs on but is marked as failed.
void Replace(const std::string& path, const std::string& from, const std::string& to) {
    std::string text = ReadFile(path);
    const size_t at = text.find(from);
    ASSERT_NE(std::string::npos, at) << from;
    text.replace(at, from.size(), to);
    WriteFile(path, text);
}

// Everything in the folder but the lock file, by name: content and size.
std::map<std::string, std::string> Snapshot(const std::string& folder) {
    std::map<std::string, std::string> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file() || entry.path().filename() == "adapter.lock") continue;
        const std::string path = entry.path().string();
        // Disk images are recorded by size only, which avoids loading them whole; a change of
        // content at the same size would go unnoticed here. The other files are compared byte for
        // byte.
        files[path] = entry.path().extension() == ".img" ? std::to_string(entry.file_size()) : ReadFile(path);
    }
    return files;
}

// Runs `body` with stderr going to a file; returns what was written there.
std::string CaptureStderr(const std::function<void()>& body) {
    char path[] = "/tmp/arvenza-sim-stderr-XXXXXX";
    const int fd = ::mkstemp(path);
    // Flushed before the switch so that text already buffered goes to the real stderr and isn't
    // counted as output of `body`.
    std::fflush(stderr);
    // Keeps the real stderr open under another descriptor, since the redirection closes the
    // original one and it must be put back afterwards.
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(fd, STDERR_FILENO);
    body();
    // Flushed again while stderr still points at the file; later, the buffered rest would reach
    // the real stderr and be missing from the result.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    ::close(fd);
    const std::string text = ReadFile(path);
    ::unlink(path);
    return text;
}

size_t Count(const std::string& text, const std::string& part) {
    size_t n = 0;
    // The search resumes one character after each match, so overlapping matches count separately:
    // "aa" is found twice in "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

struct Damage {
    const char* what;
    // Applied to a complete, working folder, so each row brings in one fault and the message can
    // be tied to it.
    std::function<void(const SimAdapterFixture&)> apply;
    const char* message;  // part of the one line on stderr
    const char* preset = "mirror";
};

TEST(SimBadState, DamagedFolderGivesOneClearErrorAndNoController) {
    // The oversized numbers are chosen to look right once cut to 32 bits: 4294967297 is 2^32 + 1
    // and would become version 1, 4294967299 would become the correct 3 channels, and 4294967298
    // would become member 2. Only a range check made before the conversion can catch them.
    const Damage damages[] = {
        {"not JSON", [](const SimAdapterFixture& s) { WriteFile(s.folder() + "/adapter.json", "{\"format\": \"arv"); },
         "is corrupt (not valid JSON"},
        {"newer version",
         [](const SimAdapterFixture& s) { Replace(s.folder() + "/adapter.json", "\"version\": 1", "\"version\": 7"); },
         "newer version (7)"},
        {"member of nothing",
         [](const SimAdapterFixture& s) { Replace(s.folder() + "/adapter.json", "\"members\": [\n", "\"members\": [\n  999,\n"); },
         "does not exist"},
        {"image outside the folder",
         [](const SimAdapterFixture& s) { Replace(s.folder() + "/adapter.json", "disks/c1-ch1-d1.img", "../../etc/passwd"); },
         "relative path inside the adapter folder"},
        // Numbers the library would wrap or cut without a word.
        {"version past 32 bits",
         [](const SimAdapterFixture& s) { Replace(s.folder() + "/adapter.json", "\"version\": 1", "\"version\": 4294967297"); },
         "'version' is out of range"},
        {"channel count past 32 bits",
         [](const SimAdapterFixture& s) { Replace(s.folder() + "/adapter.json", "\"channels\": 3", "\"channels\": 4294967299"); },
         "'channels' is out of range"},
        {"negative capacity",
         [](const SimAdapterFixture& s) { Replace(s.folder() + "/adapter.json", "\"capacity_sectors\": 8192", "\"capacity_sectors\": -8192"); },
         "'capacity_sectors' is out of range"},
        {"fraction for a count",
         [](const SimAdapterFixture& s) { Replace(s.folder() + "/adapter.json", "\"capacity_sectors\": 8192", "\"capacity_sectors\": 8192.5"); },
         "'capacity_sectors' is not a whole number"},
        {"member past 32 bits",
         [](const SimAdapterFixture& s) { Replace(s.folder() + "/adapter.json", "\"members\": [\n", "\"members\": [\n  4294967298,\n"); },
         "'members' is out of range"},
        {"missing image", [](const SimAdapterFixture& s) { std::filesystem::remove(s.ImagePath("1:2:1")); },
         "is missing"},
        {"short image", [](const SimAdapterFixture& s) { std::filesystem::resize_file(s.ImagePath("1:2:1"), 1 << 20); },
         "is shorter"},
        {"no state file", [](const SimAdapterFixture& s) { std::filesystem::remove(s.folder() + "/adapter.json"); },
         "no adapter.json"},
        // The second stripe of the RAID 0/1 takes the first one's number.
        {"two arrays with one number",
         [](const SimAdapterFixture& s) { Replace(s.folder() + "/adapter.json", "\"number\": 2,", "\"number\": 1,"); },
         "array 2: array number 1 is also the number of array 1", "raid01"},
    };
    for (const Damage& d : damages) {
        SimAdapterFixture sim(d.preset, "4M");
        ASSERT_TRUE(sim.ok()) << sim.error();
        // Looked up while the folder is still good, because the calls below need a real id. They
        // then fail because of the damage and not because of an unknown array.
        const DeviceId mirror = sim.FindArray(std::string(d.preset) == "raid01" ? "RAID01_0" : "RAID_1_0");
        d.apply(sim);
        // Taken after the damage and before the second fixture loads it, so any repair or rewrite
        // by the library shows up as a difference.
        const auto before = Snapshot(sim.folder());
        // Declared outside the lambda so that the second driver stays open on the damaged folder
        // while the tool runs below.
        std::unique_ptr<SimAdapterFixture> fresh;
        const std::string errors = CaptureStderr([&] {
            fresh = SimAdapterFixture::SharingFolderOf(sim);
            ASSERT_TRUE(fresh->ok()) << fresh->error();  // the folder is taken; the state is not
            const Driver& driver = fresh->driver();
            EXPECT_EQ(0, driver->RAIDController_GetNum());
            // Asked twice on purpose: the second call meets the same damage and must not print the
            // message again.
            EXPECT_EQ(0, driver->RAIDController_GetNum());
            ControllerInfo info{};
            EXPECT_FALSE(driver->RAIDController_GetInfo(0, &info));
            DeviceEntry entry{};
            EXPECT_EQ(DRIVER_HANDLE_NONE, driver->DiskArray_FindFirst(DEVICE_ID_TOP_LEVEL, &entry));
            DeviceStatus status{};
            EXPECT_FALSE(driver->DiskArray_GetStatus(mirror, &status));
            EXPECT_EQ(DRIVER_HANDLE_NONE, driver->DiskArray_BeginRebuildingMirror(mirror));
            EXPECT_EQ(0u, driver->DiskArray_QueryRebuildingBlockSize());
            EXPECT_EQ(DRIVER_HANDLE_NONE, driver->DiskArray_OpenFailureMonitor());
            EXPECT_FALSE(driver->DiskArray_RescanAll());
            std::vector<uint8_t> sector(SECTOR_SIZE);
            EXPECT_FALSE(driver->DiskArray_ReadPhysicalDiskSectors(0, 0, 0, 0, 1, sector.data()));
            EXPECT_FALSE(driver->DiskArray_WritePhysicalDiskSectors(0, 0, 0, 0, 1, sector.data()));
        });
        // The prefix is counted as well as the message, so a second complaint with different
        // wording would also fail the test.
        EXPECT_EQ(1u, Count(errors, "arvenza-sim: ")) << d.what << ":\n" << errors;
        EXPECT_EQ(1u, Count(errors, d.message)) << d.what << ":\n" << errors;
        EXPECT_EQ(before, Snapshot(sim.folder())) << d.what;  // nothing rewritten

        std::string output;
        // The tool must refuse with exit code 1 and name the same fault. Its command would
        // normally change the adapter's state, so the comparison after it shows that nothing was
        // saved over the damaged file.
        EXPECT_EQ(1, sim.RunTool({"fail", "1:1:1"}, &output)) << d.what;
        EXPECT_NE(std::string::npos, output.find(d.message)) << output;
        EXPECT_EQ(before, Snapshot(sim.folder())) << d.what;
    }
}

TEST(SimBadState, ARunningDriverGoesOfflineAndComesBackWhenTheFileIsMended) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    const std::string path = sim.folder() + "/adapter.json";
    const std::string good = ReadFile(path);
    const std::string errors = CaptureStderr([&] {
        // The driver already has this folder open. The next call must notice the new content and
        // report no controller, not answer from the state it loaded earlier.
        WriteFile(path, "garbage");
        EXPECT_EQ(0, sim.driver()->RAIDController_GetNum());
        DeviceEntry entry{};
        EXPECT_EQ(DRIVER_HANDLE_NONE, sim.driver()->DiskArray_FindFirst(DEVICE_ID_TOP_LEVEL, &entry));
        WriteFile(path, good);
        // Putting the text back is enough: the same driver finds its controller and array again
        // without SelectAdapter or a new fixture.
        EXPECT_EQ(1, sim.driver()->RAIDController_GetNum());
        EXPECT_NE(DEVICE_ID_NONE, sim.FindArray("RAID_1_0"));
    });
    // Two calls failed while the file was bad, yet only one message is allowed for the whole
    // outage.
    EXPECT_EQ(1u, Count(errors, "is corrupt")) << errors;
}

// An earlier version let C1 controls into names: such a file still loads,
// the controls read as '?' (never the CSI a terminal would obey), and the
// mirror keeps its members and data.
TEST(SimBadState, AStoredNameWithAControlLoadsWithTheControlReplaced) {
    SimAdapterFixture sim("mirror", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    // The doubled backslashes put JSON escapes into the file, not raw bytes. U+009B and the line
    // separator U+2028 each become one '?', which gives the name "?2J?x" looked up below.
    Replace(sim.folder() + "/adapter.json", "\"RAID_1_0\"", "\"\\u009b2J\\u2028x\"");
    const auto fresh = SimAdapterFixture::SharingFolderOf(sim);
    ASSERT_TRUE(fresh->ok()) << fresh->error();
    const DeviceId mirror = fresh->FindArray("?2J?x");
    ASSERT_NE(DEVICE_ID_NONE, mirror);
    DeviceStatus status{};
    ASSERT_TRUE(fresh->driver()->DiskArray_GetStatus(mirror, &status));
    EXPECT_EQ(DeviceState_Normal, status.state);
}

TEST(SimBadState, AMissingFolderIsRefused) {
    SimAdapterFixture sim("demo", "4M");
    ASSERT_TRUE(sim.ok()) << sim.error();
    std::string error;
    const std::string errors = CaptureStderr([&] {
        EXPECT_FALSE(sim.driver().SelectAdapter(sim.folder() + "/nowhere", error));
        // An empty path is refused like a missing one and isn't taken to mean the current folder
        // or the present adapter.
        EXPECT_FALSE(sim.driver().SelectAdapter("", error));
    });
    EXPECT_NE(std::string::npos, errors.find("does not exist")) << errors;
    // The demo preset has two controllers. Still seeing both shows that a failed selection leaves
    // the earlier one in force.
    EXPECT_EQ(2, sim.driver()->RAIDController_GetNum());  // still on the folder it had
}

}  // namespace
}  // namespace arvenza::testing
