// The monitor's own /metrics over HTTP, for machines without node_exporter
// (`arvenzactl monitor --listen ADDR:PORT`).
//
// The endpoint owns an HTTP server and its threads. The monitor's loop
// hands it each new text with Publish; the server's threads only ever
// serve the last text handed in, so no request reaches the driver.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace arvenza {

struct ListenAddress {
    std::string host;  // "127.0.0.1", "::1", "0.0.0.0"
    int port = 0;      // 0: any free port
};

// "HOST:PORT" or "[V6HOST]:PORT"; none when it is not of that form.
std::optional<ListenAddress> ParseListenAddress(const std::string& text);

class MetricsEndpoint {
public:
    MetricsEndpoint();
    ~MetricsEndpoint();  // stops the server and joins its thread
    MetricsEndpoint(const MetricsEndpoint&) = delete;
    MetricsEndpoint& operator=(const MetricsEndpoint&) = delete;

    // Binds and starts serving; false with `error` set when the address
    // cannot be bound. Returns at once; serving goes on in a thread.
    bool Start(const ListenAddress& address, std::string& error);
    // The port bound (the free one chosen for port 0).
    int port() const { return port_; }

    // The text every later GET /metrics answers (any thread).
    void Publish(std::string text);

    void Stop();

private:
    std::string Current() const;

    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
    int port_ = 0;
    mutable std::mutex mutex_;
    std::string text_;
};

}  // namespace arvenza
