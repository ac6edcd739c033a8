// An alert's way out: from a critical entry written to the event log (mail
// on) to the message saved by a real SMTP server on loopback (Debian's
// aiosmtpd, run by tests/mail/smtp_sink.py), ten rounds, with the median
// against the goal. Beside it, the same server reached by Python's smtplib,
// as a reference for what the exchange itself costs.
//
//   arvenza_bench_mail --sink tests/mail/smtp_sink.py [--rounds 10]
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench_support.h"
#include "monitor/event_log.h"

namespace {

using namespace arvenza::bench;

constexpr const char* kProgram = "arvenza_bench_mail";
constexpr const char* kSystemPython = "/usr/bin/python3";
constexpr double kGoalMs = 10;
constexpr int kSinkLifetimeSeconds = 120;
constexpr int kPortDigits = 16;
constexpr const char* kMemoryFolder = "/dev/shm";

// The sink as a child, killed by its pid at the end.
class Sink {
public:
    Sink(const std::string& script, const std::string& outDir) {
        int fds[2];
        if (::pipe(fds) != 0) Fail(kProgram, "no pipe");
        pid_ = ::fork();
        if (pid_ == 0) {
            ::dup2(fds[1], STDOUT_FILENO);
            ::close(fds[0]);
            ::close(fds[1]);
            const std::string lifetime = std::to_string(kSinkLifetimeSeconds);
            ::execl(kSystemPython, kSystemPython, script.c_str(), "--out", outDir.c_str(), "--keep-running",
                    "--lifetime", lifetime.c_str(), static_cast<char*>(nullptr));
            ::_exit(127);
        }
        ::close(fds[1]);
        char line[kPortDigits] = {};
        std::FILE* out = ::fdopen(fds[0], "r");
        if (out && std::fgets(line, sizeof line, out)) port_ = std::atoi(line);
        if (out) std::fclose(out);
    }
    ~Sink() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

bool Saved(const std::string& path, const std::string& text) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    std::string content;
    char piece[4096];
    for (size_t n; (n = std::fread(piece, 1, sizeof piece, f)) > 0;) content.append(piece, n);
    std::fclose(f);
    return content.find(text) != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
    std::string script;
    int rounds = 10;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--sink" && i + 1 < argc) script = argv[++i];
        else if (a == "--rounds" && i + 1 < argc) rounds = std::max(1, std::atoi(argv[++i]));
        else Fail(kProgram, "usage: arvenza_bench_mail --sink tests/mail/smtp_sink.py [--rounds 10]");
    }
    if (script.empty()) Fail(kProgram, "--sink names tests/mail/smtp_sink.py");
    if (std::system((std::string(kSystemPython) + " -c 'import aiosmtpd' >/dev/null 2>&1").c_str()) != 0) {
        std::printf("Skipped: python3-aiosmtpd is not installed for %s\n", kSystemPython);
        return 0;
    }
    // The server saves each message before it answers the final dot; in
    // memory that costs it nothing beside the exchange measured here.
    if (::access(kMemoryFolder, W_OK) == 0) ::setenv("TMPDIR", kMemoryFolder, 1);
    TempFolder folder(kProgram);
    Sink sink(script, folder.path());
    if (sink.port() <= 0) Fail(kProgram, "the SMTP sink did not start");
    const std::string server = "127.0.0.1:" + std::to_string(sink.port());
    const std::string message = folder.path() + "/message.eml";

    arvenza::EventLog log;
    log.SetLogFilePath(folder.path() + "/RAID.LOG");
    log.SetMailSettings(arvenza::kSendOn, server, "admin@example.test");
    std::vector<double> ms;
    for (int round = 0; round <= rounds; ++round) {
        const std::string text = "Disk at Controller1-Channel1-Device1 failed (round " + std::to_string(round) + ")";
        const auto start = Clock::now();
        // The mail goes out beside the writer; timed until the exchange is
        // over: the server saved the message before it answered the final dot.
        log.AppendLogEntry(arvenza::LogEntryKind::Error, text);
        log.WaitForMail();
        const double took = Seconds(start) * 1000;
        if (!Saved(message, text)) Fail(kProgram, "the server did not save the alert of round " + std::to_string(round));
        if (round > 0) ms.push_back(took);  // the first warms the caches and the server up
    }

    // The reference: smtplib's sendmail to the same server, timed in Python.
    const std::string reference = std::string(kSystemPython) +
                                  " -c 'import smtplib,time,statistics\n"
                                  "t=[]\n"
                                  "for i in range(" + std::to_string(rounds + 1) + "):\n"
                                  "    s=time.perf_counter()\n"
                                  "    c=smtplib.SMTP(\"127.0.0.1\"," + std::to_string(sink.port()) + ")\n"
                                  "    c.sendmail(\"a@example.test\",[\"admin@example.test\"],\"Subject: x\\r\\n\\r\\nref\\r\\n\")\n"
                                  "    c.quit()\n"
                                  "    t.append((time.perf_counter()-s)*1000)\n"
                                  "print(\"%.2f\" % statistics.median(t[1:]))'";
    std::FILE* python = ::popen(reference.c_str(), "r");
    char line[64] = {};
    const bool haveReference = python && std::fgets(line, sizeof line, python);
    if (python) ::pclose(python);

    const double median = Median(ms);
    std::printf("Critical entry to alert saved by aiosmtpd on loopback, %d round(s):\n", rounds);
    std::printf("  median %7.2f ms  fastest %7.2f ms  slowest %7.2f ms\n", median, *std::min_element(ms.begin(), ms.end()),
                *std::max_element(ms.begin(), ms.end()));
    if (haveReference) {
        const std::string figure(line, std::strcspn(line, "\n"));
        std::printf("  Python smtplib to the same server: median %s ms\n", figure.c_str());
    }
    std::printf("Target (median under %.0f ms): %s\n", kGoalMs, median <= kGoalMs ? "met" : "NOT met");
    return 0;
}
