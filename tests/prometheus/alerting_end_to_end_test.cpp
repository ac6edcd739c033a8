// The shipped alerting rules end to end: the monitor serves /metrics
// (--listen), a real Prometheus (Debian's) scrapes it and evaluates the
// rules, a real Alertmanager delivers to a webhook receiver in this test;
// a monitor killed while a mirror is Critical leaves its alerts firing.
// Everything listens on loopback ports of its own, with its own
// configuration and data in a temporary folder, and is stopped here; the
// packaged services of those programs are neither used nor touched.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "loopback_port.h"
#include "sim_fixture.h"
#include "temp_folder.h"

namespace arvenza::testing {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kPrometheus = "/usr/bin/prometheus";
constexpr const char* kAlertmanager = "/usr/bin/prometheus-alertmanager";
constexpr const char* kLoopback = "127.0.0.1";
// Bounds: start-up of each program, and the alert's way from the failure
// to the receiver (scrape and evaluation every second, no grouping wait).
constexpr auto kStartBound = 60s;
constexpr auto kAlertBound = 60s;
constexpr auto kStopBound = 20s;
constexpr auto kPoll = 100ms;

bool Installed(const char* program) { return access(program, X_OK) == 0; }

// A program run by the test, its output in a file; stopped by SIGTERM
// (SIGKILL past the bound) when it goes.
class ChildProcess {
public:
    ChildProcess(const std::vector<std::string>& argv, const std::string& outPath) : outPath_(outPath) {
        pid_ = fork();
        if (pid_ == 0) {
            FILE* out = std::freopen(outPath.c_str(), "w", stdout);
            if (out) dup2(STDOUT_FILENO, STDERR_FILENO);
            std::vector<char*> args;
            for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
            args.push_back(nullptr);
            execv(args[0], args.data());
            _exit(127);
        }
    }
    ~ChildProcess() { Stop(); }
    // The exit status's code, -1 when killed or not started.
    int Stop() {
        if (pid_ <= 0) return -1;
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = Clock::now() + kStopBound;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (Clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(20ms);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    // As a crash or `kill -9` would end it.
    void Kill() {
        if (pid_ <= 0) return;
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }
    std::string Output() const { return ReadWhole(outPath_); }

private:
    std::string outPath_;
    pid_t pid_ = -1;
};

template <typename Condition>
bool WaitFor(Clock::duration bound, Condition condition) {
    const auto deadline = Clock::now() + bound;
    while (!condition()) {
        if (Clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPoll);
    }
    return true;
}

// Alertmanager's webhook deliveries, with the time each arrived.
class WebhookReceiver {
public:
    WebhookReceiver() {
        server_.Post("/alerts", [this](const httplib::Request& request, httplib::Response& response) {
            {
                std::lock_guard lock(mutex_);
                deliveries_.push_back({Clock::now(), request.body});
            }
            arrived_.notify_all();
            response.set_content("ok", "text/plain");
        });
        port_ = server_.bind_to_any_port(kLoopback);
        if (port_ > 0) thread_ = std::thread([this] { server_.listen_after_bind(); });
        WaitFor(kStartBound, [&] { return port_ <= 0 || server_.is_running(); });
    }
    ~WebhookReceiver() {
        server_.stop();
        if (thread_.joinable()) thread_.join();
    }
    int port() const { return port_; }
    // The time of the first delivery whose body holds `text`, if one came
    // within the bound.
    std::optional<Clock::time_point> WaitForDelivery(const std::string& text, Clock::duration bound,
                                                     std::string* body) {
        std::unique_lock lock(mutex_);
        std::optional<Clock::time_point> at;
        arrived_.wait_for(lock, bound, [&] {
            for (const auto& d : deliveries_)
                if (d.body.find(text) != std::string::npos) {
                    at = d.at;
                    if (body) *body = d.body;
                    return true;
                }
            return false;
        });
        return at;
    }

private:
    struct Delivery {
        Clock::time_point at;
        std::string body;
    };
    httplib::Server server_;
    std::thread thread_;
    int port_ = -1;
    std::mutex mutex_;
    std::condition_variable arrived_;
    std::vector<Delivery> deliveries_;
};

std::string Get(int port, const std::string& path) {
    httplib::Client client(kLoopback, port);
    client.set_connection_timeout(2, 0);
    client.set_read_timeout(5, 0);
    const auto result = client.Get(path);
    return result && result->status == 200 ? result->body : std::string();
}

// The state ("firing", "pending") of the active alert `name` in
// Prometheus, empty when it is not active.
std::string AlertState(int port, const std::string& name) {
    const auto document = nlohmann::json::parse(Get(port, "/api/v1/alerts"), nullptr, false);
    if (document.is_discarded() || !document.contains("data")) return {};
    for (const auto& alert : document["data"].value("alerts", nlohmann::json::array()))
        if (alert["labels"].value("alertname", "") == name) return alert.value("state", "");
    return {};
}

TEST(AlertingEndToEnd, AFailedMirrorMemberReachesTheReceiverThroughTheShippedRules) {
    if (!Installed(kPrometheus) || !Installed(kAlertmanager))
        GTEST_SKIP() << "Debian's prometheus and prometheus-alertmanager are not installed";
    ASSERT_TRUE(ArvenzactlBuilt());
    TempFolder folder;
    SimAdapterFixture sim("mirror", "8M");
    ASSERT_TRUE(sim.ok()) << sim.error();

    WebhookReceiver receiver;
    ASSERT_GT(receiver.port(), 0);

    // The monitor on a free port it reports.
    // The event log in the folder, not beside the program.
    const ProgramRun set = RunArvenzactl(
        folder, {"--settings", folder.File("settings.ini"), "settings", "set", "LogFile", folder.File("RAID.LOG")});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    ChildProcess monitor({std::string(ARVENZA_BIN_DIR) + "/arvenzactl", "--adapter", sim.folder(), "--settings",
                          folder.File("settings.ini"), "monitor", "--listen", std::string(kLoopback) + ":0"},
                         folder.File("monitor.out"));
    const std::regex serving("Serving metrics on http://127\\.0\\.0\\.1:([0-9]+)/metrics");
    std::smatch match;
    std::string monitorOut;
    ASSERT_TRUE(WaitFor(kStartBound, [&] {
        monitorOut = monitor.Output();
        return std::regex_search(monitorOut, match, serving);
    })) << monitorOut;
    const int metricsPort = std::stoi(match[1]);
    ASSERT_NE(Get(metricsPort, "/metrics").find("arvenza_up 1"), std::string::npos);

    const uint16_t alertmanagerPort = ClosedLoopbackPort();
    const uint16_t prometheusPort = ClosedLoopbackPort();
    ASSERT_GT(alertmanagerPort, 0);
    ASSERT_GT(prometheusPort, 0);
    WriteWhole(folder.File("alertmanager.yml"),
               "route:\n"
               "  receiver: hook\n"
               "  group_by: [alertname, instance]\n"
               "  group_wait: 0s\n"
               "  group_interval: 1s\n"
               "  repeat_interval: 1h\n"
               "receivers:\n"
               "  - name: hook\n"
               "    webhook_configs:\n"
               "      - url: http://127.0.0.1:" + std::to_string(receiver.port()) + "/alerts\n");
    WriteWhole(folder.File("prometheus.yml"),
               "global:\n"
               "  scrape_interval: 1s\n"
               "  evaluation_interval: 1s\n"
               "rule_files:\n"
               "  - " + std::string(ARVENZA_SOURCE_DIR) + "/cli/res/prometheus/arvenza-rules.yml\n"
               "alerting:\n"
               "  alertmanagers:\n"
               "    - static_configs:\n"
               "        - targets: ['127.0.0.1:" + std::to_string(alertmanagerPort) + "']\n"
               "scrape_configs:\n"
               "  - job_name: arvenza\n"
               "    static_configs:\n"
               "      - targets: ['127.0.0.1:" + std::to_string(metricsPort) + "']\n");
    // No cluster port: this Alertmanager talks to no peer.
    ChildProcess alertmanager({kAlertmanager, "--config.file=" + folder.File("alertmanager.yml"),
                               "--storage.path=" + folder.File("alertmanager-data"),
                               "--web.listen-address=127.0.0.1:" + std::to_string(alertmanagerPort),
                               "--cluster.listen-address="},
                              folder.File("alertmanager.out"));
    ChildProcess prometheus({kPrometheus, "--config.file=" + folder.File("prometheus.yml"),
                             "--storage.tsdb.path=" + folder.File("prometheus-data"),
                             "--web.listen-address=127.0.0.1:" + std::to_string(prometheusPort)},
                            folder.File("prometheus.out"));
    ASSERT_TRUE(WaitFor(kStartBound, [&] { return !Get(alertmanagerPort, "/-/ready").empty(); }))
        << alertmanager.Output();
    // Ready, and the monitor scraped with its rules loaded.
    ASSERT_TRUE(WaitFor(kStartBound, [&] {
        return Get(prometheusPort, "/api/v1/query?query=arvenza_up").find("\"value\"") != std::string::npos &&
               Get(prometheusPort, "/api/v1/rules").find("ArvenzaDiskFailed") != std::string::npos;
    })) << prometheus.Output();

    const auto failedAt = Clock::now();
    ASSERT_EQ(sim.RunTool({"fail", "1:1:1"}), 0);
    std::string body;
    const auto deliveredAt = receiver.WaitForDelivery("ArvenzaDiskFailed", kAlertBound, &body);
    ASSERT_TRUE(deliveredAt) << "no alert delivered\n"
                             << prometheus.Output() << alertmanager.Output() << monitor.Output();
    const double seconds = std::chrono::duration<double>(*deliveredAt - failedAt).count();
    std::printf("from fail to the alert delivered: %.2f s\n", seconds);
    RecordProperty("fail_to_delivery_ms", static_cast<int>(seconds * 1000));
    EXPECT_NE(body.find("\"status\":\"firing\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"disk\":\"1:1:1\""), std::string::npos) << body;
    EXPECT_NE(body.find("Disk 1:1:1 (MERIDAX MX-6100A, S/N VZ"), std::string::npos) << body;
    EXPECT_NE(body.find(") on 127.0.0.1:" + std::to_string(metricsPort) + " has failed"), std::string::npos)
        << body;


    // The other half fails too once the spare holds the data: the mirror is
    // Critical. A monitor killed then leaves Prometheus without a reading;
    // the array's alerts go on from its last known state.
    ASSERT_TRUE(WaitFor(kAlertBound, [&] {
        return monitor.Output().find("Mirror disk rebuilding succeeded!") != std::string::npos;
    })) << monitor.Output();
    ASSERT_EQ(sim.RunTool({"fail", "1:2:1"}), 0);
    // The array's alert may still fire from the first failure's rebuild:
    // wait for what only the second failure brings, a scraped mirror
    // without redundancy, before the monitor goes.
    ASSERT_TRUE(WaitFor(kAlertBound, [&] {
        return AlertState(prometheusPort, "ArvenzaMirrorNotRedundant") == "pending" &&
               AlertState(prometheusPort, "ArvenzaArrayNotHealthy") == "firing";
    })) << Get(prometheusPort, "/api/v1/alerts");
    monitor.Kill();
    // Pending from the first evaluation that saw the scrape fail.
    ASSERT_TRUE(WaitFor(kAlertBound, [&] { return !AlertState(prometheusPort, "ArvenzaMonitorDown").empty(); }))
        << Get(prometheusPort, "/api/v1/alerts");
    EXPECT_EQ(Get(prometheusPort, "/api/v1/query?query=arvenza_up").find("\"value\""), std::string::npos)
        << "the monitor's series have not ended";
    EXPECT_EQ(AlertState(prometheusPort, "ArvenzaArrayNotHealthy"), "firing") << Get(prometheusPort, "/api/v1/alerts");
    EXPECT_EQ(AlertState(prometheusPort, "ArvenzaDiskFailed"), "firing");
    EXPECT_EQ(AlertState(prometheusPort, "ArvenzaMirrorNotRedundant"), "pending");

    EXPECT_EQ(prometheus.Stop(), 0) << prometheus.Output();
    EXPECT_EQ(alertmanager.Stop(), 0) << alertmanager.Output();
}

}  // namespace
}  // namespace arvenza::testing
