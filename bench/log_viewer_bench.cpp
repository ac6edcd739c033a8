// The Event Log viewer's opening and time sort on a generated 10 MB log:
// reading the records, handing them to the list's model and sorting them
// by time (newest first), in this process as the console does it, timed
// against `sort -t TAB -k2` on the same file (medians of interleaved runs).
//
//   arvenza_bench_log_viewer [--megabytes 10] [--runs 7] [--keep]
#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_support.h"
#include "dialogs/event_log_model.h"
#include "monitor/event_log_listing.h"

namespace {

using namespace arvenza;
using namespace arvenza::bench;

constexpr const char* kProgram = "arvenza_bench_log_viewer";

// What the viewer does when it opens and the user sorts by time.
double OpenAndSortOnce(const std::string& log, size_t& rows) {
    const auto start = Clock::now();
    console::EventLogModel model;
    LogReadResult result = ReadLogFile(log, LogFilter{});
    if (!result.opened || result.Damaged()) Fail(kProgram, "the generated log did not read whole");
    model.SetRecords(std::move(result.records));
    model.Sort(LogColumn::Time, false);
    rows = static_cast<size_t>(model.rowCount());
    return Seconds(start);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    double megabytes = 10;
    int runs = 7;
    bool keep = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--megabytes" && i + 1 < argc) megabytes = std::max(0.1, std::atof(argv[++i]));
        else if (a == "--runs" && i + 1 < argc) runs = std::max(1, std::atoi(argv[++i]));
        else if (a == "--keep") keep = true;
        else Fail(kProgram, "usage: arvenza_bench_log_viewer [--megabytes 10] [--runs 7] [--keep]");
    }
    TempFolder folder(kProgram);
    if (keep) folder.Keep(), std::printf("Files kept in %s\n", folder.path().c_str());
    const std::string log = folder.path() + "/RAID.LOG";
    WriteBenchLog(kProgram, log, megabytes);
    const std::vector<std::string> sort = {"sort", "-t", "\t", "-k2", log};

    RunProgram(sort, "/dev/null");  // the file in the page cache for both
    std::vector<double> viewer, sorted;
    size_t rows = 0;
    for (int run = 0; run < runs; ++run) {
        viewer.push_back(OpenAndSortOnce(log, rows));
        const ProgramRun s = RunProgram(sort, "/dev/null");
        if (s.status != 0) Fail(kProgram, "sort failed");
        sorted.push_back(s.seconds);
    }
    const double mViewer = Median(viewer), mSort = Median(sorted);
    std::printf("Event Log viewer on %.0f MB (%zu entries), medians of %d interleaved run(s):\n", megabytes, rows,
                runs);
    std::printf("  viewer load + sort by time: %7.3f s\n", mViewer);
    std::printf("  sort -t TAB -k2:            %7.3f s\n", mSort);
    std::printf("  ratio viewer / sort:        %7.2f\n", mViewer / mSort);
    std::printf("Target (viewer no slower than sort): %s\n", mViewer <= mSort ? "met" : "NOT met");
    return 0;
}
