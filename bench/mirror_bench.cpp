// Duplication and verification of a simulated mirror through the mirror
// tasks and the simulated driver, timed against the plain tools on the same
// image files (both from sector 10 on, as the tasks), at several disk sizes
// and for a sparse source onto a full target. Not a test: it prints the
// times and the ratios.
//
//   arvenza_bench_mirror --bin BUILD/bin [--sizes 256M,1G,4G] [--runs 3] [--keep]
//
// Two paths, each against its own peer:
// - durable: the duplication task end to end, the path every copy takes.
//   Its validation syncs the copied data before the state calls the mirror
//   whole, so its peer is `dd conv=notrunc,fdatasync`. This is the goal.
// - plain: the task's copy up to its validation (begin, every block, the
//   last position and the valid flag recorded, which makes the pending hole
//   punches; nothing synced), against plain `dd conv=notrunc`: the floor the
//   validation adds its sync to, shown beside the goal. The copy starts the
//   disk's writeback as it goes (so the durable end finds most of it
//   written), which plain dd, leaving everything in the cache, never pays
//   for. The abort that then ends the copy saves the adapter state durably;
//   after gigabytes of writes its one small sync waits behind the writeback,
//   so it is timed and shown apart too.
// Before each measurement the target is made to differ from the source in
// every MiB (neither side can get away with writing less), both images are
// synced (nobody pays for the writes of the run before) and read once (the
// same warm page cache for everyone). Medians of interleaved runs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bench_support.h"
#include "driver/device_enumerator.h"
#include "driver/driver_binding.h"
#include "monitor/log_sink.h"
#include "tasks/mirror_task.h"
#include "tasks/verify_task.h"

namespace {

using arvenza::Driver;
using namespace arvenza::bench;

constexpr const char* kProgram = "arvenza_bench_mirror";
constexpr size_t kChunk = 1u << 20;
constexpr double kMiB = 1024.0 * 1024.0;
constexpr double kGiB = 1024.0 * kMiB;
constexpr auto kTaskBound = std::chrono::minutes(10);
// The sparse case: this much data, in pieces spread over the source.
constexpr uint64_t kSparseDataMiB = 24;

struct NullLog : arvenza::LogSink {
    void AppendLogEntry(arvenza::LogEntryKind, const std::string&) override {}
};

[[noreturn]] void Die(const std::string& why) { Fail(kProgram, why); }

// The file system holding `path` and its options, from /proc/self/mountinfo
// (the mount point that is the longest prefix of the path). A file system
// mounted with `discard` trims every freed block before the call that frees
// it returns, so making a target sparse costs it what writing would not.
std::string FileSystemOf(const std::string& path) {
    std::error_code error;
    const std::string where = std::filesystem::canonical(path, error).string();
    std::FILE* f = std::fopen("/proc/self/mountinfo", "r");
    if (!f || error) {
        if (f) std::fclose(f);
        return "unknown";
    }
    std::string best, found = "unknown";
    char line[4096];
    while (std::fgets(line, sizeof line, f)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, point, options, field, type, source, superOptions;
        fields >> id >> parent >> device >> root >> point >> options;
        while (fields >> field && field != "-") {
        }
        fields >> type >> source >> superOptions;
        const bool covers = where == point || point == "/" ||
                            (where.compare(0, point.size(), point) == 0 && where[point.size()] == '/');
        if (covers && point.size() >= best.size()) {
            best = point;
            found = type + " on " + point + " (" + options + "," + superOptions + ")";
        }
    }
    std::fclose(f);
    return found;
}

void MustRun(const std::vector<std::string>& args, const char* out = nullptr) {
    if (RunProgram(args, out).status != 0) Die(args[0] + " failed");
}

int OpenImage(const std::string& path, int flags) {
    const int fd = ::open(path.c_str(), flags | O_CLOEXEC);
    if (fd < 0) Die("cannot open " + path);
    return fd;
}

uint64_t FileBytes(int fd) {
    struct stat st {};
    ::fstat(fd, &st);
    return static_cast<uint64_t>(st.st_size);
}

uint64_t AllocatedBytes(const std::string& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) Die("cannot stat " + path);
    return static_cast<uint64_t>(st.st_blocks) * 512;
}

// splitmix64: fast pseudo-random words; a different seed gives other data.
struct Random {
    uint64_t state;
    explicit Random(uint64_t seed) : state(0x9E3779B97F4A7C15ull ^ (seed * 0xD1B54A32D192ED03ull)) {}
    uint64_t Next() {
        uint64_t z = (state += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    void Fill(std::vector<uint64_t>& words) {
        for (auto& w : words) w = Next();
    }
};

// Pseudo-random bytes from sector `first` to the end of the image.
void FillRandom(const std::string& path, uint64_t first, uint64_t seed) {
    const int fd = OpenImage(path, O_WRONLY);
    std::vector<uint64_t> buffer(kChunk / sizeof(uint64_t));
    Random random(seed);
    const uint64_t size = FileBytes(fd);
    for (uint64_t offset = first * SECTOR_SIZE; offset < size;) {
        random.Fill(buffer);
        const size_t n = std::min<uint64_t>(kChunk, size - offset);
        if (::pwrite(fd, buffer.data(), n, static_cast<off_t>(offset)) != static_cast<ssize_t>(n)) Die("cannot write " + path);
        offset += n;
    }
    ::close(fd);
}

// One new sector in every MiB from sector `first` on: the image then
// differs from any other in every piece a copy moves.
void Scuff(const std::string& path, uint64_t first, uint64_t seed) {
    const int fd = OpenImage(path, O_WRONLY);
    std::vector<uint64_t> sector(SECTOR_SIZE / sizeof(uint64_t));
    Random random(seed);
    const uint64_t size = FileBytes(fd);
    for (uint64_t offset = first * SECTOR_SIZE; offset + SECTOR_SIZE <= size; offset += kChunk) {
        random.Fill(sector);
        if (::pwrite(fd, sector.data(), SECTOR_SIZE, static_cast<off_t>(offset)) != SECTOR_SIZE) Die("cannot write " + path);
    }
    ::close(fd);
}

// A source of holes with kSparseDataMiB MiB of data spread evenly.
void MakeSparse(const std::string& path, uint64_t first, uint64_t seed) {
    const int fd = OpenImage(path, O_RDWR);
    const uint64_t size = FileBytes(fd);
    const uint64_t start = first * SECTOR_SIZE;
    if (::fallocate(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, static_cast<off_t>(start),
                    static_cast<off_t>(size - start)) != 0)
        Die("this file system cannot punch holes");
    std::vector<uint64_t> buffer(kChunk / sizeof(uint64_t));
    Random random(seed);
    const uint64_t stride = (size - start) / kSparseDataMiB;
    for (uint64_t piece = 0; piece < kSparseDataMiB; ++piece) {
        random.Fill(buffer);
        const uint64_t offset = (start + piece * stride + kChunk - 1) / kChunk * kChunk;
        if (::pwrite(fd, buffer.data(), kChunk, static_cast<off_t>(offset)) != static_cast<ssize_t>(kChunk))
            Die("cannot write " + path);
    }
    ::close(fd);
}

void SyncAndWarm(const std::string& path) {
    const int fd = OpenImage(path, O_RDONLY);
    ::fdatasync(fd);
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
    MustRun({simTool, "--adapter", folder, "show", "--json"}, jsonPath.c_str());
    std::FILE* f = std::fopen(jsonPath.c_str(), "r");
    if (!f) Die("cannot read " + jsonPath);
    const nlohmann::json state = nlohmann::json::parse(f, nullptr, false);
    std::fclose(f);
    std::filesystem::remove(jsonPath);
    if (state.is_discarded()) Die("arvenza-sim show printed no JSON");
    auto imageAt = [&](const std::string& location) -> std::string {
        for (const auto& d : state["devices"])
            if (d.value("location", "") == location && d.contains("image_path")) return d["image_path"];
        Die("no image for " + location);
    };
    for (const auto& a : state["arrays"])
        if (a.value("type", "") == "RAID 1" && a.contains("member_names") && a["member_names"].size() >= 2)
            return Images{imageAt(a["member_names"][0]), imageAt(a["member_names"][1])};
    Die("the preset holds no RAID 1");
}

DeviceId FindMirror(const Driver& driver) {
    for (arvenza::DeviceEnumerator e(driver, DEVICE_ID_TOP_LEVEL); e.IsValid(); e.Next())
        if (e.Current()->kind == DeviceKind_Raid1) return e.Current()->id;
    Die("the driver shows no mirror");
}

double TimeTask(const Driver& driver, DeviceId mirror) {
    NullLog log;
    const auto start = Clock::now();
    arvenza::MirrorTask task(driver, mirror, log);
    task.SetKind(arvenza::MirrorKind::Duplicate);
    task.Start();
    if (!task.WaitForEnd(kTaskBound)) Die("the duplication did not end");
    const double seconds = Seconds(start);
    if (task.state() != arvenza::TaskState::Finished) Die("the duplication failed");
    return seconds;
}

// The copy as the task drives it, up to its validation; `abortSeconds`
// gets the abort that ends it instead.
double TimeCopyLoop(const Driver& driver, DeviceId mirror, uint32_t capacity, std::vector<double>& abortSeconds) {
    const auto start = Clock::now();
    const DriverHandle copy = driver->DiskArray_BeginRebuildingMirror(mirror);
    if (copy == DRIVER_HANDLE_NONE) Die("the copy could not begin");
    const uint32_t block = driver->DiskArray_QueryRebuildingBlockSize();
    bool ok = driver->DiskArray_RebuildMirrorBlock(copy, 0, 1, MirrorOperation_Duplicate) != 0;
    for (uint32_t at = DATA_FIRST_SECTOR; ok && at < capacity; at += std::min(block, capacity - at))
        ok = driver->DiskArray_RebuildMirrorBlock(copy, at, std::min(block, capacity - at), MirrorOperation_Duplicate) != 0;
    if (ok) {
        driver->DiskArray_SetRebuiltSector(copy, capacity);
        driver->DiskArray_SetValidFlag(copy, 0);
    }
    const double seconds = Seconds(start);
    const auto abortStart = Clock::now();
    driver->DiskArray_AbortMirrorRebuilding(copy);
    abortSeconds.push_back(Seconds(abortStart));
    if (!ok) Die("a block of the copy failed");
    return seconds;
}

void PrintAbort(const std::vector<double>& abortSeconds) {
    std::printf("    %-34s %7.3f s (not in the ratio above)\n", "abort ending the copy (state saved)",
                Median(abortSeconds));
}

double TimeVerification(const Driver& driver, DeviceId mirror) {
    NullLog log;
    const auto start = Clock::now();
    arvenza::VerifyTask task(driver, mirror, log);
    task.SetFix(true);
    task.Start();
    if (!task.WaitForEnd(kTaskBound)) Die("the verification did not end");
    const double seconds = Seconds(start);
    if (task.state() != arvenza::TaskState::Finished) Die("the verification failed");
    if (task.fixedSectors() != 0) Die("the verification found differing halves after a copy");
    return seconds;
}

// The peers work on the same bytes as the tasks: from sector 10 on. Sectors
// 1 to 9 hold each disk's own metadata, which a whole-file copy would
// overwrite with the other disk's.
const std::string kDataOffset = std::to_string(uint64_t{DATA_FIRST_SECTOR} * SECTOR_SIZE);

std::vector<std::string> DdCommand(const Images& images, bool durable) {
    return {"dd", "if=" + images.source, "of=" + images.target, "bs=1M",
            durable ? "conv=notrunc,fdatasync" : "conv=notrunc", "status=none", "iflag=skip_bytes",
            "oflag=seek_bytes", "skip=" + kDataOffset, "seek=" + kDataOffset};
}

std::vector<std::string> CmpCommand(const Images& images) {
    return {"cmp", "--quiet", "--ignore-initial=" + kDataOffset, images.source, images.target};
}

double TimeProgram(const std::vector<std::string>& args) {
    const ProgramRun run = RunProgram(args);
    if (run.status != 0) Die(args[0] + " failed");
    return run.seconds;
}

struct Comparison {
    const char* name;
    const char* peerName;
    std::vector<double> ours, peer;
    double Ratio() const { return Median(ours) / Median(peer); }
};

struct Adapter {
    std::string folder;
    Images images;
    std::unique_ptr<Driver> driver;
    DeviceId mirror = DEVICE_ID_NONE;
    uint32_t capacity = 0;
    double mebibytes = 0;
};

Adapter OpenAdapter(const std::string& bin, const std::string& folder, const std::string& size) {
    Adapter a;
    a.folder = folder;
    MustRun({bin + "/arvenza-sim", "init", folder, "--preset", "mirror", "--disk-size", size}, "/dev/null");
    a.images = FindImages(bin + "/arvenza-sim", folder);
    std::string error;
    a.driver = Driver::Load(bin + "/" + arvenza::kBundledDriverName, error);
    if (!a.driver || !a.driver->SelectAdapter(folder, error)) Die(error);
    a.mirror = FindMirror(*a.driver);
    DeviceStatus status{};
    (*a.driver)->DiskArray_GetStatus(a.mirror, &status);
    a.capacity = status.capacity;
    a.mebibytes = double(status.capacity) * SECTOR_SIZE / kMiB;
    return a;
}

void PrintComparison(const Comparison& c, double mebibytes) {
    const double ours = Median(c.ours), peer = Median(c.peer);
    std::printf("    %-34s %7.3f s %8.1f MiB/s | %-28s %7.3f s %8.1f MiB/s | ratio %5.2f\n", c.name, ours,
                mebibytes / ours, c.peerName, peer, mebibytes / peer, c.Ratio());
}

struct SizeResult {
    std::string size;
    double gibibytes = 0;
    double durable = 0, durableDd = 0;
};

bool MeasureSize(const std::string& bin, const std::string& root, const std::string& size, int runs,
                 std::vector<SizeResult>& results) {
    Adapter a = OpenAdapter(bin, root + "/adapter-" + size, size);
    std::printf("  Mirror of %.0f MiB, block %u sectors, medians of %d run(s):\n", a.mebibytes,
                (*a.driver)->DiskArray_QueryRebuildingBlockSize(), runs);
    FillRandom(a.images.source, DATA_FIRST_SECTOR, 1);
    FillRandom(a.images.target, DATA_FIRST_SECTOR, 2);
    // One unmeasured duplication proves the copy: the halves must then agree.
    TimeTask(*a.driver, a.mirror);
    if (RunProgram(CmpCommand(a.images)).status != 0) Die("the halves differ after the duplication");

    Comparison durable{"duplicate task (durable)", "dd conv=notrunc,fdatasync", {}, {}};
    Comparison plain{"(copy up to validation)", "dd conv=notrunc", {}, {}};
    std::vector<double> aborts;
    Comparison verify{"verify task", "cmp", {}, {}};
    uint64_t seed = 3;
    const auto prepare = [&](bool scuff) {
        if (scuff) Scuff(a.images.target, DATA_FIRST_SECTOR, seed++);
        SyncAndWarm(a.images.source);
        SyncAndWarm(a.images.target);
    };
    for (int run = 0; run < runs; ++run) {
        prepare(true), plain.ours.push_back(TimeCopyLoop(*a.driver, a.mirror, a.capacity, aborts));
        prepare(true), plain.peer.push_back(TimeProgram(DdCommand(a.images, false)));
        prepare(true), durable.ours.push_back(TimeTask(*a.driver, a.mirror));
        prepare(true), durable.peer.push_back(TimeProgram(DdCommand(a.images, true)));
        prepare(false), verify.ours.push_back(TimeVerification(*a.driver, a.mirror));
        prepare(false), verify.peer.push_back(TimeProgram(CmpCommand(a.images)));
    }
    for (const Comparison* c : {&durable, &plain, &verify}) PrintComparison(*c, a.mebibytes);
    PrintAbort(aborts);
    results.push_back({size, a.mebibytes * kMiB / kGiB, Median(durable.ours), Median(durable.peer)});
    a.driver.reset();
    std::filesystem::remove_all(a.folder);
    return durable.Ratio() <= 1 && verify.Ratio() <= 1;
}

bool MeasureSparse(const std::string& bin, const std::string& root, int runs) {
    Adapter a = OpenAdapter(bin, root + "/adapter-sparse", "1G");
    std::printf("  Sparse source (%llu MiB of data in %.0f MiB) onto a full target, medians of %d run(s):\n",
                static_cast<unsigned long long>(kSparseDataMiB), a.mebibytes, runs);
    MakeSparse(a.images.source, DATA_FIRST_SECTOR, 1);
    Comparison durable{"duplicate task (durable)", "dd conv=notrunc,fdatasync", {}, {}};
    Comparison plain{"(copy up to validation)", "dd conv=notrunc", {}, {}};
    std::vector<double> aborts;
    uint64_t seed = 2;
    uint64_t allocatedAfterTask = 0, allocatedAfterDd = 0;
    const auto prepare = [&] {
        FillRandom(a.images.target, DATA_FIRST_SECTOR, seed++);
        SyncAndWarm(a.images.source);
        SyncAndWarm(a.images.target);
    };
    for (int run = 0; run < runs; ++run) {
        prepare(), plain.ours.push_back(TimeCopyLoop(*a.driver, a.mirror, a.capacity, aborts));
        prepare(), plain.peer.push_back(TimeProgram(DdCommand(a.images, false)));
        prepare(), durable.ours.push_back(TimeTask(*a.driver, a.mirror));
        allocatedAfterTask = AllocatedBytes(a.images.target);
        if (RunProgram(CmpCommand(a.images)).status != 0) Die("the halves differ after the sparse duplication");
        prepare(), durable.peer.push_back(TimeProgram(DdCommand(a.images, true)));
        allocatedAfterDd = AllocatedBytes(a.images.target);
    }
    for (const Comparison* c : {&durable, &plain}) PrintComparison(*c, a.mebibytes);
    PrintAbort(aborts);
    std::printf("    target allocated after the task: %.1f MiB, after dd: %.1f MiB\n", allocatedAfterTask / kMiB,
                allocatedAfterDd / kMiB);
    const std::string fileSystem = FileSystemOf(a.folder);
    if (fileSystem.find(",discard") != std::string::npos || fileSystem.find("(discard") != std::string::npos)
        std::printf("    (mounted with discard: the hole punches that keep the target sparse wait for the trim of every\n"
                    "     freed block; dd frees nothing. Set TMPDIR to a file system without it to compare.)\n");
    a.driver.reset();
    std::filesystem::remove_all(a.folder);
    const bool sparse = allocatedAfterTask <= (kSparseDataMiB + 2) * kChunk;
    return durable.Ratio() <= 1 && sparse;
}

}  // namespace

int main(int argc, char** argv) {
    std::string bin, sizes = "256M,1G,4G";
    int runs = 3;
    bool keep = false, sparse = true;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bin" && i + 1 < argc) bin = argv[++i];
        else if ((a == "--sizes" || a == "--disk-size") && i + 1 < argc) sizes = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--no-sparse") sparse = false;
        else if (a == "--keep") keep = true;
        else Die("usage: arvenza_bench_mirror --bin BUILD/bin [--sizes 256M,1G,4G] [--runs 3] [--no-sparse] [--keep]");
    }
    if (bin.empty()) bin = std::filesystem::path(argv[0]).parent_path().string();
    TempFolder root(kProgram);
    if (keep) root.Keep();

    bool met = true;
    std::vector<SizeResult> results;
    std::printf("Mirror copies (ours | peer | ratio = ours / peer), images on %s:\n",
                FileSystemOf(root.path()).c_str());
    for (const std::string& size : SplitList(sizes)) met = MeasureSize(bin, root.path(), size, runs, results) && met;
    if (sparse) met = MeasureSparse(bin, root.path(), runs) && met;
    if (results.size() > 1) {
        std::printf("  Growth (seconds per GiB, durable task | dd conv=notrunc,fdatasync):\n");
        for (const SizeResult& r : results)
            std::printf("    %-6s %7.3f | %7.3f\n", r.size.c_str(), r.durable / r.gibibytes, r.durableDd / r.gibibytes);
    }
    std::printf("Target (the duplication task and the verification no slower than their peers at every size and\n"
                "from a sparse source, the sparse target left sparse; the lines in brackets are shown, not goals): %s\n",
                met ? "met" : "NOT met");
    if (keep) std::printf("Adapters kept in %s\n", root.path().c_str());
    return 0;
}
