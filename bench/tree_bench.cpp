// Both device trees filled from the simulated adapter at 512 to 8192
// disks, timed against the bare driver work the fill stands on: the same
// enumeration with one status read per device, and the controller records.
// A refill (the items are there from the fill before, as on every refresh
// of the console) carries the goal; the fill into empty trees (the first
// one, or after the adapter changed shape) is shown beside it, and the
// refresh after another program changed the adapter (an array renamed by
// `arvenzactl`), which reads the state file again.
// Not a test: it prints medians, the ratio at each size and the growth.
//
//   arvenza_bench_tree --bin BUILD/bin [--presets large,large16,large32,large64,large128] [--runs 15]
#include <QApplication>

#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"
#include "driver/device_description.h"
#include "driver/device_enumerator.h"
#include "driver/driver_binding.h"
#include "interact/user_interaction.h"
#include "views/device_tabs.h"

namespace {

using namespace arvenza;
using namespace arvenza::bench;

constexpr const char* kProgram = "arvenza_bench_tree";
constexpr int kMaxNesting = 8;
constexpr double kGrowthGoal = 2.1;  // per doubling, for the refresh after an outside change
// An array of every large preset and the names the outside change gives it in turn.
constexpr const char* kRenamedArray = "C1R0_0";
constexpr const char* kOtherName = "C1R0_X";

class SilentInteraction final : public UserInteraction {
public:
    PromptAnswer Ask(const Prompt& prompt) override { return prompt.defaultAnswer; }
};

// What the fill needs from the driver and nothing else: every entry of the
// array tree with its status, every controller record and the status of
// each device on a channel.
size_t BareWalk(const Driver& driver) {
    size_t reads = 0;
    DeviceStatus status{};
    std::vector<std::pair<DeviceId, int>> pending{{DEVICE_ID_TOP_LEVEL, 0}};
    while (!pending.empty()) {
        const auto [parent, depth] = pending.back();
        pending.pop_back();
        for (DeviceEnumerator e(driver, parent); e.IsValid(); e.Next()) {
            const DeviceEntry entry = *e.Current();
            reads += driver->DiskArray_GetStatus(entry.id, &status) != 0;
            const bool leaf = entry.kind == DeviceKind_HardDisk || entry.kind == DeviceKind_Tape ||
                              entry.kind == DeviceKind_CdRom;
            if (!leaf && depth + 1 < kMaxNesting) pending.push_back({entry.id, depth + 1});
        }
    }
    const int32_t controllers = driver->RAIDController_GetNum();
    for (int32_t c = 0; c < controllers; ++c) {
        ControllerInfo info{};
        if (!driver->RAIDController_GetInfo(c, &info)) continue;
        for (int32_t ch = 0; ch < info.channelCount && ch < MAX_CHANNELS; ++ch)
            for (int32_t d = 0; d < info.channels[ch].deviceCount && d < MAX_DEVICES_PER_CHANNEL; ++d)
                reads += driver->DiskArray_GetStatus(info.channels[ch].devices[d], &status) != 0;
        }
    return reads;
}

struct Result {
    std::string preset;
    size_t disks = 0;
    double fill = 0, bare = 0, fresh = 0, outside = 0;
};

// The thread's own processor time: on a shared, loaded machine it varies
// far less than the clock on the wall.
double ThreadSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

Result Measure(const std::string& bin, const std::string& root, const std::string& preset, int runs) {
    const std::string folder = root + "/" + preset;
    if (RunProgram({bin + "/arvenza-sim", "init", folder, "--preset", preset, "--disk-size", "1M"}, "/dev/null").status != 0)
        Fail(kProgram, "arvenza-sim init failed for " + preset);
    std::string error;
    std::unique_ptr<Driver> driver = Driver::Load(bin + "/" + kBundledDriverName, error);
    if (!driver || !driver->SelectAdapter(folder, error)) Fail(kProgram, error);
    SilentInteraction interaction;
    DuplicationList duplications;
    console::DeviceTabs tabs(*driver, interaction, nullptr, duplications);
    Result result;
    result.preset = preset;
    result.disks = BareWalk(*driver);  // also warms the driver's state
    tabs.RefreshTrees(console::DeviceTabs::kRefreshBothTrees);
    std::vector<double> fills, bares, freshes, outsides;
    const std::string names[2] = {kRenamedArray, kOtherName};
    for (int run = 0; run < runs; ++run) {
        if (RunProgram({bin + "/arvenzactl", "--adapter", folder, "rename", names[run % 2], names[(run + 1) % 2]},
                       "/dev/null", "/dev/null")
                .status != 0)
            Fail(kProgram, "arvenzactl rename failed for " + preset);
        double outsideStart = ThreadSeconds();
        tabs.RefreshTrees(console::DeviceTabs::kRefreshBothTrees);
        outsides.push_back(ThreadSeconds() - outsideStart);
        double start = ThreadSeconds();
        tabs.RefreshTrees(console::DeviceTabs::kRefreshBothTrees);
        fills.push_back(ThreadSeconds() - start);
        start = ThreadSeconds();
        BareWalk(*driver);
        bares.push_back(ThreadSeconds() - start);
        tabs.Tree(console::TreeKind::Array).clear();
        tabs.Tree(console::TreeKind::Controller).clear();
        start = ThreadSeconds();
        tabs.RefreshTrees(console::DeviceTabs::kRefreshBothTrees);
        freshes.push_back(ThreadSeconds() - start);
    }
    result.fill = Median(fills);
    result.bare = Median(bares);
    result.fresh = Median(freshes);
    result.outside = Median(outsides);
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    std::string bin, presets = "large,large16,large32,large64,large128";
    int runs = 15;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bin" && i + 1 < argc) bin = argv[++i];
        else if (a == "--presets" && i + 1 < argc) presets = argv[++i];
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else Fail(kProgram, "usage: arvenza_bench_tree --bin BUILD/bin [--presets large,large16,...] [--runs 15]");
    }
    if (bin.empty()) bin = std::filesystem::path(argv[0]).parent_path().string();
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    TempFolder root(kProgram);

    std::printf("Both trees filled (RefreshTrees) against the bare enumeration and status reads,\n"
                "processor time of the thread, medians of %d run(s):\n",
                runs);
    std::vector<Result> results;
    bool met = true;
    for (const std::string& preset : SplitList(presets)) {
        const Result r = Measure(bin, root.path(), preset, runs);
        std::printf("  %-8s %5zu status reads: refill %7.2f ms | bare %7.2f ms | ratio %5.2f | into empty trees %7.2f ms "
                    "(%.2f) | after an outside change %7.2f ms\n",
                    r.preset.c_str(), r.disks, r.fill * 1e3, r.bare * 1e3, r.fill / r.bare, r.fresh * 1e3,
                    r.fresh / r.bare, r.outside * 1e3);
        if (r.preset == "large") met = r.fill <= 2 * r.bare;  // the goal is set at the 512-disk preset
        results.push_back(r);
    }
    for (size_t i = 1; i < results.size(); ++i) {
        const Result& a = results[i - 1];
        const Result& b = results[i];
        std::printf("  growth %s -> %s: %.2fx the reads, refill %.2fx, bare %.2fx, into empty trees %.2fx, after an "
                    "outside change %.2fx\n",
                    a.preset.c_str(), b.preset.c_str(), double(b.disks) / double(a.disks), b.fill / a.fill,
                    b.bare / a.bare, b.fresh / a.fresh, b.outside / a.outside);
        met = met && b.outside / a.outside <= kGrowthGoal;
    }
    std::printf("Target (both trees refilled within 2x the bare enumeration at 512 disks; the refresh after an outside "
                "change at most %.1fx per doubling): %s\n",
                kGrowthGoal, met ? "met" : "NOT met");
    return 0;
}
