/*
 * Builds a throwaway adapter folder by running the simulator's command-line tool, then loads a
 * private copy of the driver library and selects that folder in it. The first step that fails
 * stores its reason and leaves the driver pointer null, which the handle lookups check before they
 * call the driver. Tests look at the adapter in two ways: through the driver's status and
 * enumeration calls, or past it, through the JSON state file and the raw disk images. A sharing
 * fixture reuses another's folder but has its own library copy, and must be destroyed first.
 */
#include "sim_fixture.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <nlohmann/json.hpp>

#include "driver/device_enumerator.h"
#include "driver/record_text.h"

namespace arvenza::testing {

namespace {

// Bounds the whole run of a tool, counted from the fork; a child still running after it is killed.
constexpr auto kToolTimeout = std::chrono::seconds(60);
// Stops the tree walks from recursing without end if the arrays ever form a cycle. The top level
// is depth 0 and a walk descends while depth is below 8, so levels 0 to 8 are searched.
constexpr int kMaxTreeDepth = 8;

// Atomic, so fixtures made on different threads still get distinct library file names.
std::atomic<int> libraryCopies{0};

std::string ToolPath() { return std::string(ARVENZA_BIN_DIR) + "/arvenza-sim"; }
std::string LibraryPath() { return std::string(ARVENZA_BIN_DIR) + "/" + kBundledDriverName; }

// Runs argv[0] with a bounded wait; output gets stdout and stderr.
int RunProgram(const std::vector<std::string>& args, std::string* output) {
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) return -1;
    const pid_t pid = ::fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        std::vector<char*> argv;
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        ::execv(argv[0], argv.data());
        std::perror("execv");
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    ::fcntl(pipeFds[0], F_SETFL, O_NONBLOCK);
    std::string text;
    const auto deadline = std::chrono::steady_clock::now() + kToolTimeout;
    int status = 0;
    // Draining the pipe before each waitpid keeps a child that prints more than the pipe holds
    // from blocking in write and never exiting. The read end must be non-blocking: otherwise read
    // would wait for output and the deadline would not be checked.
    for (;;) {
        char buffer[4096];
        ssize_t n;
        while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid) break;
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            text += "\n(killed after the time limit)";
            // Marks the killed case for the check after the loop, overwriting what waitpid stored.
            status = -1;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // The child may have written between the last drain and its exit, so what is left in the pipe
    // is collected here.
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0) text.append(buffer, static_cast<size_t>(n));
    ::close(pipeFds[0]);
    if (output) *output = text;
    // A time-out and a death by signal both give -1; a normal exit gives the tool's own code, and
    // a failed execv gives 127.
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

}  // namespace

SimAdapterFixture::SimAdapterFixture(const std::string& preset, const std::string& diskSize) {
    char root[] = "/tmp/arvenza-sim-test-XXXXXX";
    if (!::mkdtemp(root)) {
        error_ = std::string("mkdtemp failed: ") + std::strerror(errno);
        return;
    }
    // The adapter gets a subfolder so that library copies can lie beside it, not inside it.
    // Ownership is set before init runs, so the temporary folder is removed even when init fails.
    folder_ = std::string(root) + "/adapter";
    ownsFolder_ = true;
    std::string output;
    const int code = RunProgram({ToolPath(), "init", folder_, "--preset", preset, "--disk-size", diskSize}, &output);
    if (code != 0) {
        error_ = "arvenza-sim init failed (" + std::to_string(code) + "): " + output;
        return;
    }
    LoadDriver();
}

// Leaves ownsFolder_ false, so the destructor removes this fixture's library copy and not the
// folder.
SimAdapterFixture::SimAdapterFixture(Shared, const std::string& folder) : folder_(folder) { LoadDriver(); }

std::unique_ptr<SimAdapterFixture> SimAdapterFixture::SharingFolderOf(const SimAdapterFixture& other) {
    // The constructor is private, so make_unique could not call it.
    return std::unique_ptr<SimAdapterFixture>(new SimAdapterFixture(Shared{}, other.folder_));
}

void SimAdapterFixture::LoadDriver() {
    // A private copy of the library: its own process-wide adapter object.
    const std::string root = std::filesystem::path(folder_).parent_path().string();
    // The process id separates processes that share a folder, and the counter separates fixtures
    // within one: process 123 names its first copy libarvenza_sim-123-1.so.
    libraryCopy_ = root + "/libarvenza_sim-" + std::to_string(::getpid()) + "-" + std::to_string(++libraryCopies) + ".so";
    std::error_code ec;
    std::filesystem::copy_file(LibraryPath(), libraryCopy_, std::filesystem::copy_options::overwrite_existing, ec);
    if (ec) {
        error_ = "cannot copy " + LibraryPath() + ": " + ec.message();
        // Nothing is left for the destructor to remove.
        libraryCopy_.clear();
        return;
    }
    // The driver stays in a local until SelectAdapter succeeds, so ok() is true only when both
    // steps have worked.
    auto driver = Driver::Load(libraryCopy_, error_);
    if (!driver) return;
    if (!driver->SelectAdapter(folder_, error_)) return;
    driver_ = std::move(driver);
}

SimAdapterFixture::~SimAdapterFixture() {
    // The driver goes before its library file and folder are deleted. The error_code overloads
    // keep a failed removal from throwing out of the destructor.
    driver_.reset();
    std::error_code ec;
    if (!libraryCopy_.empty()) std::filesystem::remove(libraryCopy_, ec);
    if (ownsFolder_ && !folder_.empty()) std::filesystem::remove_all(std::filesystem::path(folder_).parent_path(), ec);
}

int SimAdapterFixture::RunTool(const std::vector<std::string>& args, std::string* output) const {
    std::vector<std::string> argv{ToolPath(), "--adapter", folder_};
    argv.insert(argv.end(), args.begin(), args.end());
    return RunProgram(argv, output);
}

DeviceId SimAdapterFixture::FindByLocation(const std::string& location) const {
    if (!driver_) return DEVICE_ID_NONE;
    unsigned c = 0, ch = 0, d = 0;
    // Locations count from 1 and status records from 0, so a zero part can match nothing. "1:2:1"
    // finds the disk with controller 0, channel 1, device 0.
    if (std::sscanf(location.c_str(), "%u:%u:%u", &c, &ch, &d) != 3 || !c || !ch || !d) return DEVICE_ID_NONE;
    const int32_t count = (*driver_)->RAIDController_GetNum();
    for (int32_t b = 0; b < count; ++b) {
        ControllerInfo info{};
        if (!(*driver_)->RAIDController_GetInfo(b, &info)) continue;
        // The reported counts are also capped by the array sizes, so a larger count cannot index
        // past the record.
        for (int32_t k = 0; k < info.channelCount && k < MAX_CHANNELS; ++k)
            for (int32_t i = 0; i < info.channels[k].deviceCount && i < MAX_DEVICES_PER_CHANNEL; ++i) {
                DeviceStatus s{};
                const DeviceId id = info.channels[k].devices[i];
                if ((*driver_)->DiskArray_GetStatus(id, &s) && s.controller + 1 == c && s.channel + 1 == ch &&
                    s.device + 1 == d)
                    return id;
            }
    }
    // A missing member is in no channel but still in its array.
    std::function<DeviceId(DeviceId, int)> walk = [&](DeviceId parent, int depth) -> DeviceId {
        for (DeviceEnumerator e(*driver_, parent); e.IsValid(); e.Next()) {
            DeviceStatus s{};
            const DeviceId id = e.Current()->id;
            if (!(*driver_)->DiskArray_GetStatus(id, &s)) continue;
            // Only hard disks may match here; anything else is treated as a possible parent and
            // searched.
            if (s.type == DeviceKind_HardDisk && s.controller + 1 == c && s.channel + 1 == ch && s.device + 1 == d)
                return id;
            if (s.type != DeviceKind_HardDisk && depth < kMaxTreeDepth)
                if (DeviceId found = walk(id, depth + 1); found != DEVICE_ID_NONE) return found;
        }
        return DEVICE_ID_NONE;
    };
    return walk(DEVICE_ID_TOP_LEVEL, 0);
}

// Depth first, with a parent tested before its members: if two arrays share a name, the first one
// met is returned. An array whose status call fails is still searched for nested arrays, because
// the entry's kind decides that.
DeviceId SimAdapterFixture::FindArray(const std::string& name) const {
    if (!driver_) return DEVICE_ID_NONE;
    std::function<DeviceId(DeviceId, int)> walk = [&](DeviceId parent, int depth) -> DeviceId {
        for (DeviceEnumerator e(*driver_, parent); e.IsValid(); e.Next()) {
            const DeviceEntry entry = *e.Current();
            if (entry.kind == DeviceKind_HardDisk || entry.kind == DeviceKind_Tape || entry.kind == DeviceKind_CdRom)
                continue;
            DeviceStatus s{};
            if ((*driver_)->DiskArray_GetStatus(entry.id, &s) && FieldText(s.arrayName) == name) return entry.id;
            if (depth < kMaxTreeDepth)
                if (DeviceId found = walk(entry.id, depth + 1); found != DEVICE_ID_NONE) return found;
        }
        return DEVICE_ID_NONE;
    };
    return walk(DEVICE_ID_TOP_LEVEL, 0);
}

DeviceStatus SimAdapterFixture::Status(DeviceId id) const {
    DeviceStatus s{};
    if (!driver_ || !(*driver_)->DiskArray_GetStatus(id, &s)) {
        // Cleared again so that nothing a failed call wrote stays in the record.
        s = DeviceStatus{};
        s.state = DeviceState_Disabled;
    }
    return s;
}

std::vector<DeviceEntry> SimAdapterFixture::Members(DeviceId array) const {
    std::vector<DeviceEntry> members;
    if (!driver_) return members;
    for (DeviceEnumerator e(*driver_, array); e.IsValid(); e.Next()) members.push_back(*e.Current());
    return members;
}

std::string SimAdapterFixture::ImagePath(const std::string& location) const {
    std::ifstream in(folder_ + "/adapter.json");
    // Parsing without exceptions turns a missing or malformed file into a discarded value, which
    // gives an empty path. The file is read anew on each call.
    nlohmann::json state = nlohmann::json::parse(in, nullptr, false);
    if (state.is_discarded() || !state.contains("devices")) return {};
    for (const auto& d : state["devices"])
        if (d.value("location", "") == location && d.contains("image"))
            return folder_ + "/" + d["image"].get<std::string>();
    return {};
}

std::vector<uint8_t> SimAdapterFixture::ReadImage(const std::string& location, uint64_t firstSector,
                                                  uint32_t count) const {
    std::vector<uint8_t> data(static_cast<size_t>(count) * SECTOR_SIZE);
    const int fd = ::open(ImagePath(location).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    const ssize_t n = ::pread(fd, data.data(), data.size(), static_cast<off_t>(firstSector * SECTOR_SIZE));
    ::close(fd);
    // A range that runs past the end of the image is a failure, not a shorter result.
    if (n != static_cast<ssize_t>(data.size())) return {};
    return data;
}

bool SimAdapterFixture::WriteImage(const std::string& location, uint64_t firstSector,
                                   const std::vector<uint8_t>& data) const {
    // Without O_CREAT, a missing image is an error and is not created.
    const int fd = ::open(ImagePath(location).c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) return false;
    const ssize_t n = ::pwrite(fd, data.data(), data.size(), static_cast<off_t>(firstSector * SECTOR_SIZE));
    ::close(fd);
    return n == static_cast<ssize_t>(data.size());
}

uint64_t SimAdapterFixture::AllocatedBytes(const std::string& location) const {
    struct stat st {};
    if (::stat(ImagePath(location).c_str(), &st) != 0) return 0;
    // st_blocks counts 512-byte units whatever the file system's block size: 16 blocks are 8192
    // bytes. A missing image gives 0.
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

bool SimAdapterFixture::SetRebuildBlockSectors(uint32_t sectors) const {
    const std::string path = folder_ + "/adapter.json";
    nlohmann::json state;
    {
        std::ifstream in(path);
        state = nlohmann::json::parse(in, nullptr, false);
    }
    if (state.is_discarded() || !state.contains("settings")) return false;
    state["settings"]["rebuild_block_sectors"] = sectors;
    // Replaced by a rename, as the adapter itself saves it.
    const std::string temporary = path + ".edit";
    {
        // The inner scope closes the stream, and so flushes it, before the rename.
        std::ofstream out(temporary, std::ios::trunc);
        out << state.dump(2);
        if (!out) return false;
    }
    std::error_code ec;
    // Both names are in one folder, so the rename replaces the file in one step and a reader sees
    // either the old state or the new one.
    std::filesystem::rename(temporary, path, ec);
    return !ec;
}

}  // namespace arvenza::testing
