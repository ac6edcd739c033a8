// How the command line grows with the adapter: `list`, `arvenza-sim show`,
// a create and delete of one array, and `controllers` with and without
// --json, from 1024 to 8192 disks (presets large16 to large128). Each run is
// a program of its own; its processor time (user and system, from wait4)
// is what counts, the clock on the wall of a shared machine varies too much.
// Not a test: it prints medians, the growth per doubling of the disks, and
// `controllers --json` against the bare enumeration it stands on (this
// program run with --walk: the driver loaded, the adapter read, every
// controller record and every channel device's status read, nothing
// printed), with its output size.
//
//   arvenza_bench_scale --bin BUILD/bin [--presets large16,large32,large64,large128] [--runs 5]
//   arvenza_bench_scale --walk BUILD/bin ADAPTER
#include <sys/stat.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_support.h"
#include "driver/driver_binding.h"

namespace {

using namespace arvenza::bench;

constexpr const char* kProgram = "arvenza_bench_scale";
constexpr double kGrowthGoal = 2.1;     // per doubling of the disks
constexpr double kJsonRatioGoal = 1.5;  // controllers --json / the bare walk
constexpr double kJsonGoalDisks = 4096;  // from this size on
// Two free disks of every large preset, and the array made of them.
constexpr const char* kFreeDiskA = "1:8:7";
constexpr const char* kFreeDiskB = "1:8:8";
constexpr const char* kBenchArray = "BENCH";

struct Figures {
    std::string preset;
    double disks = 0;
    std::map<std::string, double> cpu;  // measure -> median seconds
    long jsonBytes = 0, textBytes = 0;
};

const std::vector<std::string> kMeasures{"list", "show", "create+delete", "bare walk", "controllers",
                                         "controllers --json"};
const std::vector<std::string> kGrowthMeasures{"list", "show", "create+delete"};

// The driver work `controllers` stands on; returns the status reads.
int BareWalk(const std::string& bin, const std::string& adapter) {
    std::string error;
    std::unique_ptr<arvenza::Driver> driver = arvenza::Driver::Load(bin + "/" + arvenza::kBundledDriverName, error);
    if (!driver || !driver->SelectAdapter(adapter, error)) Fail(kProgram, error);
    int reads = 0;
    const int32_t controllers = (*driver)->RAIDController_GetNum();
    for (int32_t c = 0; c < controllers; ++c) {
        ControllerInfo info{};
        if (!(*driver)->RAIDController_GetInfo(c, &info)) continue;
        for (int32_t ch = 0; ch < info.channelCount && ch < MAX_CHANNELS; ++ch)
            for (int32_t d = 0; d < info.channels[ch].deviceCount && d < MAX_DEVICES_PER_CHANNEL; ++d) {
                DeviceStatus status{};
                reads += (*driver)->DiskArray_GetStatus(info.channels[ch].devices[d], &status) != 0;
            }
    }
    return reads;
}

long FileBytes(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : 0;
}

double Run(const std::vector<std::string>& args, const std::string& out) {
    const ProgramRun run = RunProgram(args, out.c_str(), "/dev/null");
    if (run.status != 0) {
        std::string line;
        for (const auto& a : args) line += " " + a;
        Fail(kProgram, "failed:" + line);
    }
    return run.cpuSeconds;
}

Figures Measure(const std::string& self, const std::string& bin, const std::string& root, const std::string& preset,
                int runs) {
    const std::string folder = root + "/" + preset;
    const std::string out = root + "/out";
    Run({bin + "/arvenza-sim", "init", folder, "--preset", preset, "--disk-size", "1M"}, "/dev/null");
    const std::string ctl = bin + "/arvenzactl";
    const auto cli = [&](std::vector<std::string> rest) {
        std::vector<std::string> args{ctl, "--adapter", folder};
        args.insert(args.end(), rest.begin(), rest.end());
        return args;
    };
    std::map<std::string, std::vector<double>> samples;
    Figures f;
    f.preset = preset;
    Run(cli({"list"}), out);  // warms the page cache
    for (int r = 0; r < runs; ++r) {
        samples["list"].push_back(Run(cli({"list"}), out));
        samples["show"].push_back(Run({bin + "/arvenza-sim", "--adapter", folder, "show"}, out));
        samples["create+delete"].push_back(
            Run(cli({"create", "raid0", kFreeDiskA, kFreeDiskB, "--name", kBenchArray, "--yes"}), out) +
            Run(cli({"delete", kBenchArray, "--yes"}), out));
        samples["bare walk"].push_back(Run({self, "--walk", bin, folder}, out));
        samples["controllers"].push_back(Run(cli({"controllers"}), out));
        f.textBytes = FileBytes(out);
        samples["controllers --json"].push_back(Run(cli({"controllers", "--json"}), out));
        f.jsonBytes = FileBytes(out);
    }
    for (auto& [name, values] : samples) f.cpu[name] = Median(values);
    // The disk count: one location per disk row of `controllers`.
    Run({bin + "/arvenza-sim", "--adapter", folder, "show"}, out);
    std::FILE* in = std::fopen(out.c_str(), "r");
    if (!in) Fail(kProgram, "cannot read " + out);
    char line[1024];
    while (std::fgets(line, sizeof line, in))
        if (std::string(line).find(".img") != std::string::npos) ++f.disks;
    std::fclose(in);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 4 && std::string(argv[1]) == "--walk") return BareWalk(argv[2], argv[3]) > 0 ? 0 : 1;
    std::string bin, presets = "large16,large32,large64,large128";
    int runs = 5;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bin" && i + 1 < argc) bin = argv[++i];
        else if (a == "--presets" && i + 1 < argc) presets = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else Fail(kProgram, "usage: arvenza_bench_scale --bin BUILD/bin [--presets large16,...] [--runs 5]");
    }
    if (bin.empty()) bin = std::filesystem::path(argv[0]).parent_path().string();
    TempFolder root(kProgram);
    std::printf("Command line against the adapter's size, processor time (user+sys) per program, medians of %d run(s):\n",
                runs);
    std::printf("  %-9s %6s", "preset", "disks");
    for (const auto& m : kMeasures) std::printf(" | %18s", m.c_str());
    std::printf(" | json/walk | json MB\n");
    std::vector<Figures> all;
    bool met = true;
    for (const std::string& preset : SplitList(presets)) {
        const Figures f = Measure(std::filesystem::absolute(argv[0]).string(), bin, root.path(), preset, runs);
        std::printf("  %-9s %6.0f", f.preset.c_str(), f.disks);
        for (const auto& m : kMeasures) std::printf(" | %15.1f ms", f.cpu.at(m) * 1e3);
        const double ratio = f.cpu.at("controllers --json") / f.cpu.at("bare walk");
        std::printf(" | %9.2f | %7.2f\n", ratio, double(f.jsonBytes) / kBenchBytesPerMegabyte);
        // A program's start is a fixed cost the bare walk pays less of: the
        // goal holds where the listing is most of the work.
        if (f.disks >= kJsonGoalDisks) met = met && ratio <= kJsonRatioGoal;
        all.push_back(f);
    }
    for (size_t i = 1; i < all.size(); ++i) {
        const Figures& a = all[i - 1];
        const Figures& b = all[i];
        std::printf("  growth %s -> %s (%.2fx the disks):", a.preset.c_str(), b.preset.c_str(), b.disks / a.disks);
        for (const auto& m : kMeasures) {
            const double growth = b.cpu.at(m) / a.cpu.at(m);
            std::printf(" %s %.2fx", m.c_str(), growth);
            if (std::count(kGrowthMeasures.begin(), kGrowthMeasures.end(), m)) met = met && growth <= kGrowthGoal;
        }
        std::printf("\n");
    }
    std::printf("Target (list, show and create+delete at most %.1fx per doubling; controllers --json within %.1fx "
                "the bare enumeration from %.0f disks): %s\n",
                kGrowthGoal, kJsonRatioGoal, kJsonGoalDisks, met ? "met" : "NOT met");
    return 0;
}
