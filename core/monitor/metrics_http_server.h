// The HTTP server under the metrics endpoint: the library's server with
// its accepting loop, and this class's own admission and workers instead of
// the library's unbounded queue, so a stranger can hold only a bounded
// share of the process.
//
// The accepting thread (the library's listen loop) hands every accepted
// descriptor to the admission at once. It admits at most `maxConnections`
// at a time and none that would cut into the descriptor reserve; the
// others get a short 503 and are closed on the spot. Admitted connections
// wait for one of the workers; each is served one request against a
// deadline counted from its acceptance and then closed, however slowly its
// peer sends or reads. A request larger than `maxRequestBytes` is cut off.
//
// Threads: StartWorkers and StopWorkers on the owner's thread, after the
// library's listen loop has been started and after it has ended.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <httplib.h>

namespace arvenza {

class ConnectionSocket;

struct HttpServerLimits {
    size_t maxConnections = 0;
    size_t workers = 0;
    size_t descriptorReserve = 0;
    std::chrono::milliseconds requestDeadline{0};
    size_t maxRequestBytes = 0;
    int backlog = 0;
};

class MetricsHttpServer : public httplib::Server {
public:
    explicit MetricsHttpServer(const HttpServerLimits& limits);
    ~MetricsHttpServer() override;

    // Lets the kernel hold `backlog` connections that wait to be accepted
    // (the library's own is a handful). After binding.
    void WidenBacklog(int backlog);

    void StartWorkers();
    // Ends every connection at once and joins the workers.
    void StopWorkers();

    size_t refused() const;

private:
    using Clock = std::chrono::steady_clock;
    struct Admitted {
        int fd;
        Clock::time_point deadline;
    };

    // Called by the library's listen loop on its thread for each accepted
    // descriptor (the task queue runs it in place): admits or refuses.
    bool process_and_close_socket(socket_t sock) override;
    void Work();
    void Serve(const Admitted& admitted);

    const HttpServerLimits limits_;
    const size_t descriptorLimit_;
    mutable std::mutex mutex_;
    std::condition_variable admittedChanged_;
    std::deque<Admitted> waiting_;
    std::set<ConnectionSocket*> serving_;
    size_t inService_ = 0;
    size_t refused_ = 0;
    bool stopping_ = false;
    std::vector<std::thread> workers_;
};

}  // namespace arvenza
