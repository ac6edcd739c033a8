#include "monitor/metrics_endpoint.h"

#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>

#include <httplib.h>

namespace arvenza {

namespace {

constexpr int kMaxPort = 65535;
// A scrape is small: two threads are plenty, and slow clients are cut off.
constexpr size_t kServerThreads = 2;
constexpr time_t kIoTimeoutSeconds = 5;
constexpr auto kStartBound = std::chrono::seconds(5);
constexpr auto kStartPoll = std::chrono::milliseconds(1);
constexpr const char* kMetricsPath = "/metrics";
// The content type of the Prometheus text exposition format.
constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";

}  // namespace

std::optional<ListenAddress> ParseListenAddress(const std::string& text) {
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0 || colon + 1 == text.size()) return std::nullopt;
    std::string host = text.substr(0, colon);
    if (host.front() == '[') {
        if (host.size() < 3 || host.back() != ']') return std::nullopt;
        host = host.substr(1, host.size() - 2);
    } else if (host.find(':') != std::string::npos) {
        return std::nullopt;  // an IPv6 address needs its brackets
    }
    const std::string portText = text.substr(colon + 1);
    int port = -1;
    const auto [end, ec] = std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > kMaxPort)
        return std::nullopt;
    return ListenAddress{host, port};
}

MetricsEndpoint::MetricsEndpoint() = default;

MetricsEndpoint::~MetricsEndpoint() { Stop(); }

bool MetricsEndpoint::Start(const ListenAddress& address, std::string& error) {
    auto server = std::make_unique<httplib::Server>();
    server->new_task_queue = [] { return new httplib::ThreadPool(kServerThreads); };
    // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which
    // would let a second monitor share the port and answer every other scrape.
    server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    server->set_read_timeout(kIoTimeoutSeconds, 0);
    server->set_write_timeout(kIoTimeoutSeconds, 0);
    server->Get(kMetricsPath, [this](const httplib::Request&, httplib::Response& response) {
        response.set_content(Current(), kMetricsContentType);
    });
    // The library closes the socket and gives no reason; the errno of the
    // failed bind or listen is still there.
    errno = 0;
    int port = address.port;
    if (port == 0) {
        port = server->bind_to_any_port(address.host);
        if (port < 0) port = 0;
    } else if (!server->bind_to_port(address.host, port)) {
        port = 0;
    }
    if (port == 0) {
        const int why = errno;
        error = "cannot listen on " + address.host + ":" + std::to_string(address.port);
        if (why != 0) error += std::string(": ") + std::strerror(why);
        return false;
    }
    port_ = port;
    server_ = std::move(server);
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // A stop before the thread started listening would be lost and leave
    // the thread listening: wait (bounded) until it runs.
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kStartPoll);
    return true;
}

void MetricsEndpoint::Publish(std::string text) {
    std::lock_guard lock(mutex_);
    text_ = std::move(text);
}

std::string MetricsEndpoint::Current() const {
    std::lock_guard lock(mutex_);
    return text_;
}

void MetricsEndpoint::Stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_.reset();
}

}  // namespace arvenza
