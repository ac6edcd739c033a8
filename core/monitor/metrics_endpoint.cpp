/*
 * Keeps the latest reading as text with its time and answers /metrics from it, or with 503 when
 * there is none or it is too old. Publish and the request handlers run on different threads and
 * share reading_ and clock_ under mutex_. Start binds, starts the workers and then the listening
 * thread; Stop ends them in the reverse order and may be repeated. Publish needs no running
 * server, so a reading may be handed in before Start.
 */
#include "monitor/metrics_endpoint.h"

#include <sys/socket.h>

#include <cerrno>
#include <charconv>
#include <cstring>

#include "monitor/metrics_http_server.h"
#include "util/format.h"

namespace arvenza {

namespace {

constexpr int kMaxPort = 65535;
constexpr auto kStartBound = std::chrono::seconds(5);
constexpr auto kStartPoll = std::chrono::milliseconds(1);
constexpr const char* kMetricsPath = "/metrics";
// The content type of the Prometheus text exposition format.
constexpr const char* kMetricsContentType = "text/plain; version=0.0.4; charset=utf-8";
constexpr const char* kPlainTextType = "text/plain; charset=utf-8";
constexpr int kStatusUnavailable = 503;
constexpr int kStatusMethodNotAllowed = 405;

// The values match the fields of HttpServerLimits by position; the first three are all size_t, so
// a swap among them would still compile.
constexpr HttpServerLimits kLimits{kEndpointMaxConnections, kEndpointWorkers, kEndpointDescriptorReserve,
                                   kEndpointRequestDeadline, kEndpointMaxRequestBytes, kEndpointBacklog};

}  // namespace

// The last colon parts host and port: "[::1]:9100" gives "[::1]" and "9100", and the brackets are
// then taken off. "::1:9100" is refused, as its last colon could belong to the address.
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
    // from_chars stops at the first character it can't use, so "80x" reads as 80 but ends early
    // and is refused; "65536" fails the range.
    if (ec != std::errc() || end != portText.data() + portText.size() || port < 0 || port > kMaxPort)
        return std::nullopt;
    return ListenAddress{host, port};
}

MetricsEndpoint::MetricsEndpoint() = default;

MetricsEndpoint::~MetricsEndpoint() { Stop(); }

bool MetricsEndpoint::Start(const ListenAddress& address, std::string& error) {
    auto server = std::make_unique<MetricsHttpServer>(kLimits);
    // SO_REUSEADDR only: the library's default also sets SO_REUSEPORT, which
    // would let a second monitor share the port and answer every other scrape.
    server->set_socket_options([](socket_t sock) {
        const int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });
    // Only reading is offered: nothing else is read, a body least of all.
    server->set_pre_routing_handler([](const httplib::Request& request, httplib::Response& response) {
        if (request.method == "GET" || request.method == "HEAD") return httplib::Server::HandlerResponse::Unhandled;
        response.status = kStatusMethodNotAllowed;
        response.set_header("Allow", "GET, HEAD");
        return httplib::Server::HandlerResponse::Handled;
    });
    server->Get(kMetricsPath, [this](const httplib::Request&, httplib::Response& response) {
        // A copy made under the lock, so a Publish during the answer can't change the text being
        // sent. It is taken before Now(), so that the reading isn't later than the time it is
        // compared with.
        const Reading reading = Current();
        if (!reading.at || reading.text.empty()) {
            response.status = kStatusUnavailable;
            response.set_content(kNoReadingYetText, kPlainTextType);
            return;
        }
        const auto age = Now() - *reading.at;
        // The bound is 15 s: a reading of exactly 15 s is still served, while one of 15.4 s gets
        // the 503, its age cut to 15 in the message.
        if (age > kMetricsStaleAfter) {
            response.status = kStatusUnavailable;
            const long long seconds = std::chrono::duration_cast<std::chrono::seconds>(age).count();
            response.set_content(Format(kStaleReadingFormat, seconds), kPlainTextType);
            return;
        }
        response.set_content(reading.text, kMetricsContentType);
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
    server->WidenBacklog(kLimits.backlog);
    server_ = std::move(server);
    server_->StartWorkers();
    // The thread holds a plain pointer to the server, so it must be joined before server_ is
    // reset.
    thread_ = std::thread([server = server_.get()] { server->listen_after_bind(); });
    // A stop before the thread started listening would be lost and leave
    // the thread listening: wait (bounded) until it runs.
    const auto deadline = std::chrono::steady_clock::now() + kStartBound;
    while (!server_->is_running() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(kStartPoll);
    return true;
}

void MetricsEndpoint::Publish(std::string text) {
    // Taken before the lock: Now() locks mutex_ itself, and one thread can't lock a std::mutex
    // twice.
    const auto now = Now();
    std::lock_guard lock(mutex_);
    reading_.text = std::move(text);
    reading_.at = now;
}

MetricsEndpoint::Reading MetricsEndpoint::Current() const {
    std::lock_guard lock(mutex_);
    return reading_;
}

size_t MetricsEndpoint::refusedConnections() const { return server_ ? server_->refused() : 0; }

void MetricsEndpoint::SetClock(Clock clock) {
    std::lock_guard lock(mutex_);
    clock_ = std::move(clock);
}

std::chrono::steady_clock::time_point MetricsEndpoint::Now() const {
    // Just the copy is made under the lock; the clock runs outside it, so one that calls back into
    // this object doesn't deadlock.
    Clock clock;
    {
        std::lock_guard lock(mutex_);
        clock = clock_;
    }
    return clock ? clock() : std::chrono::steady_clock::now();
}

// The listening thread is joined before the workers stop, so no connection can be admitted after
// StopWorkers has emptied the queue.
void MetricsEndpoint::Stop() {
    if (!server_) return;
    server_->stop();
    if (thread_.joinable()) thread_.join();
    server_->StopWorkers();
    server_.reset();
}

}  // namespace arvenza
