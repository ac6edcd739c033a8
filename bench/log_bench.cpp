// `arvenzactl log` and `arvenzactl log --json` on a generated event log,
// timed against `sort -t TAB -k2` on the same file (medians of interleaved
// runs), with the peak memory of each; the JSON listing runs on a log four
// times as long as well, to show its memory does not grow with the log.
//
//   arvenza_bench_log --bin BUILD/bin [--megabytes 10] [--runs 7] [--keep]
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

}  // namespace

int main(int argc, char** argv) {
    std::string bin;
    double megabytes = 10;
    int runs = 7;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--bin" && i + 1 < argc) bin = argv[++i];
        else if (a == "--megabytes" && i + 1 < argc) megabytes = std::max(0.1, std::atof(argv[++i]));
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep") keep = true;
        else Fail(kProgram, "usage: arvenza_bench_log --bin BUILD/bin [--megabytes 10] [--runs 7] [--keep]");
    }
    if (bin.empty()) bin = std::filesystem::path(argv[0]).parent_path().string();
    const std::string ctl = bin + "/arvenzactl";

    TempFolder folder(kProgram);
    if (keep) folder.Keep(), std::printf("Files kept in %s\n", folder.path().c_str());
    const std::string log = folder.path() + "/RAID.LOG", longLog = folder.path() + "/LONG.LOG";
    // Output goes to /dev/null: truncating a large earlier output on a file
    // system that discards freed blocks would cost the next run more than
    // its own work.
    const std::string out = "/dev/null";
    WriteBenchLog(kProgram, log, megabytes);
    WriteBenchLog(kProgram, longLog, 4 * megabytes);
    const std::vector<std::string> listText = {ctl, "log", "--file", log};
    const std::vector<std::string> listJson = {ctl, "log", "--json", "--file", log};
    const std::vector<std::string> listLongJson = {ctl, "log", "--json", "--file", longLog};
    const std::vector<std::string> sort = {"sort", "-t", "\t", "-k2", log};

    MustRun(sort, out);  // the file in the page cache for everyone
    Series text, json, longJson, sorted;
    for (int run = 0; run < runs; ++run) {
        text.Add(MustRun(listText, out));
        sorted.Add(MustRun(sort, out));
        json.Add(MustRun(listJson, out));
        longJson.Add(MustRun(listLongJson, out));
    }
    const double mText = Median(text.seconds), mJson = Median(json.seconds), mSort = Median(sorted.seconds);
    std::printf("Event log of %.0f MB, medians of %d interleaved run(s):\n", megabytes, runs);
    const auto line = [](const char* name, const Series& s) {
        std::printf("  %-24s %7.3f s  cpu %7.3f s  peak %6ld KiB\n", name, Median(s.seconds), Median(s.cpuSeconds),
                    s.peakKilobytes);
    };
    line("arvenzactl log:", text);
    line("arvenzactl log --json:", json);
    line("sort -t TAB -k2:", sorted);
    line("log --json, 4x the log:", longJson);
    std::printf("  ratio log / sort:        %7.2f\n", mText / mSort);
    std::printf("  ratio log --json / sort: %7.2f\n", mJson / mSort);
    std::printf("  memory ratio log --json 4x / 1x: %.2f\n",
                double(longJson.peakKilobytes) / double(std::max(1L, json.peakKilobytes)));
    const bool met = mText <= mSort;
    std::printf("Target (log no slower than sort): %s\n", met ? "met" : "NOT met");
    return 0;
}
