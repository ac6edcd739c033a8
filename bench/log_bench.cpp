// `arvenzactl log` and `arvenzactl log --json` on generated event logs of
// 10 and 40 MB, timed against `sort -t TAB -k2` on the same file (medians
// of interleaved runs), with the peak memory of each; the JSON listing runs
// on a log four times the first size as well, to show its memory does not
// grow with the log. TZ is unset for every program, as on most systems:
// that is where a conversion through mktime asks the system once per line.
// Then with TZ set, on a log dated after 2037 with an entry each hour:
// there the C library works each offset out from the zone's rule text,
// and every entry starts an hour of its own (processor time compared).
//
//   arvenza_bench_log --bin BUILD/bin [--megabytes 10,40] [--runs 7] [--keep]
#include <algorithm>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

#include "bench_support.h"

namespace {

using namespace arvenza::bench;

constexpr const char* kProgram = "arvenza_bench_log";

struct Series {
    std::vector<double> seconds, cpuSeconds;
    long peakKilobytes = 0;
    void Add(const ProgramRun& run) {
        seconds.push_back(run.seconds);
        cpuSeconds.push_back(run.cpuSeconds);
        peakKilobytes = std::max(peakKilobytes, run.peakKilobytes);
    }
};

ProgramRun MustRun(const std::vector<std::string>& args, const std::string& out) {
    const ProgramRun run = RunProgram(args, out.c_str());
    if (run.status != 0) Fail(kProgram, args[0] + " failed");
    return run;
}

constexpr double kTextGoal = 0.8;  // log / sort
constexpr double kJsonGoal = 1.0;  // log --json / sort
constexpr const char* kLateZone = "Europe/Berlin";
constexpr int kLateYear = 2040;
constexpr long kLateStepSeconds = 3600 + 47;

}  // namespace

int main(int argc, char** argv) {
    std::string bin;
    std::vector<double> sizes = {10, 40};
    int runs = 7;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bin" && i + 1 < argc) {
            bin = argv[++i];
        } else if (a == "--megabytes" && i + 1 < argc) {
            sizes.clear();
            for (const std::string& size : SplitList(argv[++i])) sizes.push_back(std::max(0.1, std::atof(size.c_str())));
            if (sizes.empty()) Fail(kProgram, "--megabytes needs sizes such as 10,40");
        } else if (a == "--runs" && i + 1 < argc) {
            runs = std::max(1, std::atoi(argv[++i]));
        } else if (a == "--keep") {
            keep = true;
        } else {
            Fail(kProgram, "usage: arvenza_bench_log --bin BUILD/bin [--megabytes 10,40] [--runs 7] [--keep]");
        }
    }
    if (bin.empty()) bin = std::filesystem::path(argv[0]).parent_path().string();
    const std::string ctl = bin + "/arvenzactl";
    // The children inherit it: each reads the zone as an unset TZ makes it.
    ::unsetenv("TZ");

    TempFolder folder(kProgram);
    if (keep) folder.Keep(), std::printf("Files kept in %s\n", folder.path().c_str());
    // Output goes to /dev/null: truncating a large earlier output on a file
    // system that discards freed blocks would cost the next run more than
    // its own work.
    const std::string out = "/dev/null";
    const auto line = [](const char* name, const Series& s) {
        std::printf("  %-24s %7.3f s  cpu %7.3f s  peak %6ld KiB\n", name, Median(s.seconds), Median(s.cpuSeconds),
                    s.peakKilobytes);
    };
    bool met = true;
    long firstJsonPeak = 0;
    for (const double megabytes : sizes) {
        const std::string log = folder.path() + "/RAID.LOG";
        WriteBenchLog(kProgram, log, megabytes);
        const std::vector<std::string> listText = {ctl, "log", "--file", log};
        const std::vector<std::string> listJson = {ctl, "log", "--json", "--file", log};
        const std::vector<std::string> sort = {"sort", "-t", "\t", "-k2", log};
        MustRun(sort, out);  // the file in the page cache for everyone
        Series text, json, sorted;
        for (int run = 0; run < runs; ++run) {
            text.Add(MustRun(listText, out));
            sorted.Add(MustRun(sort, out));
            json.Add(MustRun(listJson, out));
        }
        if (firstJsonPeak == 0) firstJsonPeak = json.peakKilobytes;
        const double mSort = Median(sorted.seconds);
        const double textRatio = Median(text.seconds) / mSort, jsonRatio = Median(json.seconds) / mSort;
        std::printf("Event log of %.0f MB, TZ unset, medians of %d interleaved run(s):\n", megabytes, runs);
        line("arvenzactl log:", text);
        line("arvenzactl log --json:", json);
        line("sort -t TAB -k2:", sorted);
        std::printf("  ratio log / sort:        %7.2f  (goal <= %.1f: %s)\n", textRatio, kTextGoal,
                    textRatio <= kTextGoal ? "met" : "NOT met");
        std::printf("  ratio log --json / sort: %7.2f  (goal <= %.1f: %s)\n", jsonRatio, kJsonGoal,
                    jsonRatio <= kJsonGoal ? "met" : "NOT met");
        met = met && textRatio <= kTextGoal && jsonRatio <= kJsonGoal;
    }
    {
        // The children inherit the zone; the log is written in it too.
        ::setenv("TZ", kLateZone, 1);
        ::tzset();
        const std::string log = folder.path() + "/LATE.LOG";
        WriteBenchLog(kProgram, log, sizes.front(), kLateYear, kLateStepSeconds);
        const std::vector<std::string> sort = {"sort", "-t", "\t", "-k2", log};
        MustRun(sort, out);
        Series text, json, sorted;
        for (int run = 0; run < runs; ++run) {
            text.Add(MustRun({ctl, "log", "--file", log}, out));
            sorted.Add(MustRun(sort, out));
            json.Add(MustRun({ctl, "log", "--json", "--file", log}, out));
        }
        ::unsetenv("TZ");
        ::tzset();
        const double mSort = Median(sorted.cpuSeconds);
        const double textRatio = Median(text.cpuSeconds) / mSort, jsonRatio = Median(json.cpuSeconds) / mSort;
        std::printf("Event log of %.0f MB from %d, an entry an hour, TZ=%s, medians of %d interleaved run(s):\n",
                    sizes.front(), kLateYear, kLateZone, runs);
        line("arvenzactl log:", text);
        line("arvenzactl log --json:", json);
        line("sort -t TAB -k2:", sorted);
        std::printf("  cpu ratio log / sort:        %7.2f  (goal <= %.1f: %s)\n", textRatio, kTextGoal,
                    textRatio <= kTextGoal ? "met" : "NOT met");
        std::printf("  cpu ratio log --json / sort: %7.2f  (goal <= %.1f: %s)\n", jsonRatio, kJsonGoal,
                    jsonRatio <= kJsonGoal ? "met" : "NOT met");
        met = met && textRatio <= kTextGoal && jsonRatio <= kJsonGoal;
    }
    // Memory must not follow the log's length.
    const std::string longLog = folder.path() + "/LONG.LOG";
    WriteBenchLog(kProgram, longLog, 4 * sizes.front());
    Series longJson;
    for (int run = 0; run < std::min(runs, 3); ++run) longJson.Add(MustRun({ctl, "log", "--json", "--file", longLog}, out));
    std::printf("Event log of %.0f MB (4x the first):\n", 4 * sizes.front());
    line("log --json:", longJson);
    std::printf("  memory ratio log --json 4x / 1x: %.2f\n",
                double(longJson.peakKilobytes) / double(std::max(1L, firstJsonPeak)));
    std::printf("Target (log <= %.1fx and log --json <= %.1fx sort at every size with TZ unset, and with TZ set "
                "after 2037): %s\n",
                kTextGoal, kJsonGoal, met ? "met" : "NOT met");
    return 0;
}
