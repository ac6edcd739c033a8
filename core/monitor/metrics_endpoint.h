// The monitor's own /metrics over HTTP, for machines without node_exporter
// (`arvenzactl monitor --listen ADDR:PORT`).
//
// The endpoint owns an HTTP server, its accepting thread and a small pool
// of workers. The monitor's loop hands it each new reading with Publish;
// the workers only ever serve the last text handed in, so no request
// reaches the driver. Strangers reach it, so everything they can make it
// hold is bounded: connections served at once (the rest are closed at
// once), the descriptors they may take (a reserve stays for the adapter,
// the event log and the mail), the bytes of a request and the time from
// accepting a connection to the end of its answer. One request per
// connection; the answer closes it.
//
// It answers 503 until the first reading and once the last one is older
// than kMetricsStaleAfter: a loop that is stuck must not look healthy.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace arvenza {

// How often the monitor reads the adapter for its metrics.
inline constexpr std::chrono::seconds kMetricsRefreshInterval{5};
// A reading older than this many refreshes means the loop is stuck.
inline constexpr int kStaleAfterRefreshes = 3;
inline constexpr std::chrono::seconds kMetricsStaleAfter = kMetricsRefreshInterval * kStaleAfterRefreshes;

// Connections in service at once (waiting for a worker included); one
// more is closed as soon as it is accepted.
inline constexpr size_t kEndpointMaxConnections = 32;
// Workers: a slow client holds one until its deadline, the others go on.
inline constexpr size_t kEndpointWorkers = 4;
// Descriptors a connection may never take: the adapter, the event log,
// its lock, a rebuild and the mail need them.
inline constexpr size_t kEndpointDescriptorReserve = 64;
// From accepting a connection to the end of its answer.
inline constexpr std::chrono::seconds kEndpointRequestDeadline{5};
// Connections the kernel holds until they are accepted (and admitted or
// refused): a burst beyond it waits for the peer's retry.
inline constexpr int kEndpointBacklog = 128;
// Request line, headers and any body together.
inline constexpr size_t kEndpointMaxRequestBytes = 16 * 1024;

inline constexpr const char* kNoReadingYetText = "No reading of the adapter yet.\n";
inline constexpr const char* kStaleReadingFormat = "The last reading of the adapter is %lld s old; the monitor is stuck.\n";

struct ListenAddress {
    std::string host;  // "127.0.0.1", "::1", "0.0.0.0"
    int port = 0;      // 0: any free port
};

// "HOST:PORT" or "[V6HOST]:PORT"; none when it is not of that form.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

class MetricsHttpServer;

class MetricsEndpoint {
public:
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    MetricsEndpoint();
    ~MetricsEndpoint();  // stops the server and joins its threads
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

    // Binds and starts serving; false with `error` set when the address
    // cannot be bound. Returns at once; serving goes on in its threads.
    bool Start(const ListenAddress& address, std::string& error);
    // The port bound (the free one chosen for port 0).
    int port() const { return port_; }

    // The reading every later GET /metrics answers (any thread), taken now.
    void Publish(std::string text);

    // Connections closed at once because the endpoint was full.
    size_t refusedConnections() const;

    // Where the age of a reading is measured from (tests move it).
    void SetClock(Clock clock);

    void Stop();

private:
    struct Reading {
        std::string text;
        std::optional<std::chrono::steady_clock::time_point> at;
    };
    Reading Current() const;
    std::chrono::steady_clock::time_point Now() const;

    std::unique_ptr<MetricsHttpServer> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    Reading reading_;
    Clock clock_;
};

}  // namespace arvenza
