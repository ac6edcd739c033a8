// Duplication and verification of a 1 GiB simulated mirror through the
// mirror tasks and the simulated driver, timed against the plain tools on
// the same image files: `dd bs=1M conv=notrunc` for the copy, `cmp` for the
// comparison (both from sector 10 on, as the tasks). Not a test: it prints the times and the ratios.
//
//   arvenza_bench_mirror --bin BUILD/bin [--disk-size 1G] [--runs 3] [--keep]
//
// Each measurement runs after both images were read once, so the task and
// its peer start from the same warm page cache; the best of the runs is
// reported for each, and the ratio of the medians besides.
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "driver/device_enumerator.h"
#include "driver/driver_binding.h"
#include "monitor/log_sink.h"
#include "tasks/mirror_task.h"
#include "tasks/verify_task.h"

extern char** environ;

namespace {

using arvenza::Driver;
using Clock = std::chrono::steady_clock;

constexpr size_t kChunk = 1u << 20;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr auto kTaskBound = std::chrono::minutes(10);

struct NullLog : arvenza::LogSink {
    void AppendLogEntry(arvenza::LogEntryKind, const std::string&) override {}
};

[[noreturn]] void Fail(const std::string& why) {
    std::fprintf(stderr, "arvenza_bench_mirror: %s\n", why.c_str());
    std::exit(1);
}

// Runs a program and returns its exit status (-1 if it could not run).
int RunProgram(const std::vector<std::string>& args, const char* stdoutPath = nullptr) {
    std::vector<char*> argv;
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (stdoutPath) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, stdoutPath, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return -1;
    int status = 0;
    if (waitpid(pid, &status, 0) < 0) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

double Seconds(Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); }

// Fills the image with pseudo-random bytes from sector `first` on; a
// different seed gives different data.
void FillRandom(const std::string& path, uint64_t first, uint64_t seed) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + path);
    struct stat st {};
    ::fstat(fd, &st);
    std::vector<uint64_t> buffer(kChunk / sizeof(uint64_t));
    uint64_t state = 0x9E3779B97F4A7C15ull ^ (seed * 0xD1B54A32D192ED03ull);
    for (uint64_t offset = first * SECTOR_SIZE; offset < static_cast<uint64_t>(st.st_size);) {
        for (auto& word : buffer) {  // splitmix64
            uint64_t z = (state += 0x9E3779B97F4A7C15ull);
            z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
            z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
            word = z ^ (z >> 31);
        }
        const size_t n = std::min<uint64_t>(kChunk, static_cast<uint64_t>(st.st_size) - offset);
        if (::pwrite(fd, buffer.data(), n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n))
            Fail("cannot write " + path);
        offset += n;
    }
    ::close(fd);
}

// Reads a file once so the next measurement starts from a warm cache.
void Warm(const std::string& path) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) Fail("cannot open " + path);
    std::vector<char> buffer(kChunk);
    while (::read(fd, buffer.data(), buffer.size()) > 0) {
    }
    ::close(fd);
}

struct Images {
    std::string source, target;
};

Images FindImages(const std::string& simTool, const std::string& folder) {
    const std::string jsonPath = folder + "/bench-show.json";
    if (RunProgram({simTool, "--adapter", folder, "show", "--json"}, jsonPath.c_str()) != 0)
        Fail("arvenza-sim show failed");
    std::FILE* f = std::fopen(jsonPath.c_str(), "r");
    if (!f) Fail("cannot read " + jsonPath);
    const nlohmann::json state = nlohmann::json::parse(f, nullptr, false);
    std::fclose(f);
    std::filesystem::remove(jsonPath);
    if (state.is_discarded()) Fail("arvenza-sim show printed no JSON");
    auto imageAt = [&](const std::string& location) -> std::string {
        for (const auto& d : state["devices"])
            if (d.value("location", "") == location && d.contains("image_path")) return d["image_path"];
        Fail("no image for " + location);
    };
    for (const auto& a : state["arrays"])
        if (a.value("type", "") == "RAID 1" && a.contains("member_names") && a["member_names"].size() >= 2)
            return Images{imageAt(a["member_names"][0]), imageAt(a["member_names"][1])};
    Fail("the preset holds no RAID 1");
}

DeviceId FindMirror(const Driver& driver) {
    for (arvenza::DeviceEnumerator e(driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next())
        if (e.Current()->kind == DeviceKind_Raid1) return e.Current()->id;
    Fail("the driver shows no mirror");
}

double TimeDuplication(const Driver& driver, DeviceId mirror) {
    NullLog log;
    const auto start = Clock::now();
    arvenza::MirrorTask task(driver, mirror, log);
    task.SetKind(arvenza::MirrorKind::Duplicate);
    task.Start();
    if (!task.WaitForEnd(kTaskBound)) Fail("the duplication did not end");
    const double seconds = Seconds(start);
    if (task.state() != arvenza::TaskState::Finished) Fail("the duplication failed");
    return seconds;
}

double TimeVerification(const Driver& driver, DeviceId mirror) {
    NullLog log;
    const auto start = Clock::now();
    arvenza::VerifyTask task(driver, mirror, log);
    task.SetFix(true);
    task.Start();
    if (!task.WaitForEnd(kTaskBound)) Fail("the verification did not end");
    const double seconds = Seconds(start);
    if (task.state() != arvenza::TaskState::Finished) Fail("the verification failed");
    if (task.fixedSectors() != 0) Fail("the verification found differing halves after the duplication");
    return seconds;
}

// The peers work on the same bytes as the tasks: from sector 10 on. Sectors
// 1 to 9 hold each disk's own metadata, which a whole-file copy would
// overwrite with the other disk's.
const std::string kDataOffset = std::to_string(uint64_t{DATA_FIRST_SECTOR} * SECTOR_SIZE);

std::vector<std::string> DdCommand(const Images& images) {
    return {"dd", "if=" + images.source, "of=" + images.target, "bs=1M", "conv=notrunc", "status=none",
            "iflag=skip_bytes", "oflag=seek_bytes", "skip=" + kDataOffset, "seek=" + kDataOffset};
}

std::vector<std::string> CmpCommand(const Images& images) {
    return {"cmp", "--quiet", "--ignore-initial=" + kDataOffset, images.source, images.target};
}

double Best(const std::vector<double>& times) { return *std::min_element(times.begin(), times.end()); }

double Median(std::vector<double> times) {
    std::sort(times.begin(), times.end());
    const size_t n = times.size();
    return n % 2 ? times[n / 2] : (times[n / 2 - 1] + times[n / 2]) / 2;
}

double TimeProgram(const std::vector<std::string>& args) {
    const auto start = Clock::now();
    if (RunProgram(args) != 0) Fail(args[0] + " failed");
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    std::string bin, diskSize = "1G";
    int runs = 3;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bin" && i + 1 < argc) bin = argv[++i];
        else if (a == "--disk-size" && i + 1 < argc) diskSize = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep") keep = true;
        else Fail("usage: arvenza_bench_mirror --bin BUILD/bin [--disk-size 1G] [--runs 3] [--keep]");
    }
    if (bin.empty()) bin = std::filesystem::path(argv[0]).parent_path().string();
    const std::string simTool = bin + "/arvenza-sim";
    const std::string simLibrary = bin + "/" + arvenza::kBundledDriverName;

    char folderTemplate[] = "/tmp/arvenza-bench-XXXXXX";
    if (!::mkdtemp(folderTemplate)) Fail("cannot create a temporary folder");
    const std::string root = folderTemplate;
    const std::string folder = root + "/adapter";
    if (RunProgram({simTool, "init", folder, "--preset", "mirror", "--disk-size", diskSize}, "/dev/null") != 0)
        Fail("arvenza-sim init failed");
    const Images images = FindImages(simTool, folder);
    FillRandom(images.source, DATA_FIRST_SECTOR, 1);

    std::string error;
    std::unique_ptr<Driver> driver = Driver::Load(simLibrary, error);
    if (!driver || !driver->SelectAdapter(folder, error)) Fail(error);
    const DeviceId mirror = FindMirror(*driver);
    DeviceStatus status{};
    (*driver)->DiskArray_GetStatus(mirror, &status);
    const double megabytes = double(status.capacity) * SECTOR_SIZE / kMiB;

    std::printf("Mirror of %.0f MiB, block %u sectors, %d run(s), best of each:\n", megabytes,
                (*driver)->DiskArray_QueryRebuildingBlockSize(), runs);
    // One unmeasured duplication first: it proves the copy (the halves must
    // then compare equal) and allocates the target image's blocks, so no
    // measured copy pays for that.
    TimeDuplication(*driver, mirror);
    if (RunProgram(CmpCommand(images)) != 0)
        Fail("the halves differ after the duplication");
    std::vector<double> duplicates, dds, verifies, cmps;
    // Every measured copy starts from a target that differs from the source
    // throughout, so neither side can get away with writing less.
    uint64_t seed = 2;
    for (int run = 0; run < runs; ++run) {
        FillRandom(images.target, DATA_FIRST_SECTOR, seed++);
        Warm(images.source), Warm(images.target);
        const double d1 = TimeDuplication(*driver, mirror);
        FillRandom(images.target, DATA_FIRST_SECTOR, seed++);
        Warm(images.source), Warm(images.target);
        const double d2 = TimeProgram(DdCommand(images));
        Warm(images.source), Warm(images.target);
        const double v1 = TimeVerification(*driver, mirror);
        Warm(images.source), Warm(images.target);
        const double v2 = TimeProgram(CmpCommand(images));
        std::printf("  run %d: duplicate %.3f s, dd %.3f s, verify %.3f s, cmp %.3f s\n", run + 1, d1, d2, v1, v2);
        duplicates.push_back(d1), dds.push_back(d2), verifies.push_back(v1), cmps.push_back(v2);
    }
    const double duplicate = Best(duplicates), dd = Best(dds), verify = Best(verifies), cmp = Best(cmps);
    std::printf("  duplicate (task + simulated driver): %7.3f s  %8.1f MiB/s\n", duplicate, megabytes / duplicate);
    std::printf("  dd bs=1M conv=notrunc:               %7.3f s  %8.1f MiB/s\n", dd, megabytes / dd);
    std::printf("  ratio duplicate / dd:                %7.2f\n", duplicate / dd);
    std::printf("  verify (task + simulated driver):    %7.3f s  %8.1f MiB/s\n", verify, megabytes / verify);
    std::printf("  cmp:                                 %7.3f s  %8.1f MiB/s\n", cmp, megabytes / cmp);
    std::printf("  ratio verify / cmp:                  %7.2f\n", verify / cmp);
    std::printf("Median ratios: duplicate / dd %.2f, verify / cmp %.2f\n", Median(duplicates) / Median(dds),
                Median(verifies) / Median(cmps));
    const bool met = duplicate <= dd && verify <= cmp;
    std::printf("Target (neither slower than its peer): %s\n", met ? "met" : "NOT met");

    driver.reset();
    if (keep)
        std::printf("Adapter kept in %s\n", folder.c_str());
    else
        std::filesystem::remove_all(root);
    return 0;
}
