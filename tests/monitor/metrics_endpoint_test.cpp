// The monitor's /metrics endpoint: what --listen accepts, and that the
// server answers with the last published text and nothing else.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#include <vector>

#include <httplib.h>

#include "monitor/metrics_endpoint.h"
#include "platform/descriptor_limit.h"

namespace arvenza::testing {
namespace {

// Parses listen addresses from a table, then drives a live MetricsEndpoint over loopback. Each
// server test starts its endpoint on port 0, asks which port it got, and scrapes it with httplib
// or talks to it through RawClient, which can leave requests unfinished or make them too large.
// Staleness is tested with a clock the test moves itself, while the deadlines for slow clients run
// in real time, bounded by kBound. The last test checks descriptor limits on plain numbers.
TEST(ListenAddress, HostAndPortOrRefused) {
    struct Case {
        const char* text;
        std::optional<ListenAddress> expected;
    };
    // The brackets around an IPv6 address are removed from the host, and without them "::1:9715"
    // is refused, as nothing marks where the address ends. Port 0 is allowed, 65535 is the
    // highest, and "97x" is refused instead of being read as 97.
    const Case cases[] = {
        {"127.0.0.1:9715", ListenAddress{"127.0.0.1", 9715}},
        {"0.0.0.0:0", ListenAddress{"0.0.0.0", 0}},
        {"[::1]:9715", ListenAddress{"::1", 9715}},
        {"localhost:65535", ListenAddress{"localhost", 65535}},
        {"127.0.0.1:65536", std::nullopt},
        {"127.0.0.1:-1", std::nullopt},
        {"127.0.0.1:", std::nullopt},
        {":9715", std::nullopt},
        {"9715", std::nullopt},
        {"::1:9715", std::nullopt},
        {"[]:9715", std::nullopt},
        {"127.0.0.1:97x", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto parsed = ParseListenAddress(c.text);
        ASSERT_EQ(parsed.has_value(), c.expected.has_value());
        // A refused address has no host or port to compare.
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.expected->host);
        EXPECT_EQ(parsed->port, c.expected->port);
    }
}

TEST(MetricsEndpoint, ServesTheLastPublishedTextOnLoopback) {
    MetricsEndpoint endpoint;
    std::string error;
    // Port 0 lets the system pick a free port, so the test cannot collide with a server already
    // running.
    ASSERT_TRUE(endpoint.Start({"127.0.0.1", 0}, error)) << error;
    ASSERT_GT(endpoint.port(), 0);
    endpoint.Publish("arvenza_up 1\n");
    // The second text replaces the first; a scrape must not see both.
    endpoint.Publish("arvenza_up 0\n");
    httplib::Client client("127.0.0.1", endpoint.port());
    client.set_read_timeout(5, 0);
    const auto metrics = client.Get("/metrics");
    ASSERT_TRUE(metrics);
    EXPECT_EQ(metrics->status, 200);
    EXPECT_EQ(metrics->body, "arvenza_up 0\n");
    EXPECT_EQ(metrics->get_header_value("Content-Type"), "text/plain; version=0.0.4; charset=utf-8");
    const auto other = client.Get("/");
    ASSERT_TRUE(other);
    EXPECT_EQ(other->status, 404);

    // A second endpoint on the same port is refused with a reason.
    MetricsEndpoint second;
    // The first endpoint still listens here, so the port is taken.
    EXPECT_FALSE(second.Start({"127.0.0.1", endpoint.port()}, error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:"), std::string::npos);
    endpoint.Stop();
    EXPECT_FALSE(client.Get("/metrics"));
}

using namespace std::chrono_literals;
// An upper limit for waiting, not an expected duration: the loops using it end as soon as their
// condition holds.
constexpr auto kBound = 30s;

// A raw client that says exactly what a test wants, as slowly as it wants.
class RawClient {
public:
    // A failure is only recorded, so callers must check connected() before relying on the socket.
    // Success means the kernel completed the connection, not that the server has already accepted
    // it.
    explicit RawClient(int port) : fd_(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(static_cast<uint16_t>(port));
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        connected_ = fd_ >= 0 && ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~RawClient() {
        if (fd_ >= 0) ::close(fd_);
    }
    // The object owns its descriptor; a copy would close it a second time.
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;
    bool connected() const { return connected_; }
    bool Send(const std::string& data) {
        // MSG_NOSIGNAL turns writing to a closed connection into an error, where SIGPIPE would end
        // the whole test program. A partial send counts as failure too.
        return ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(data.size());
    }
    // What arrives within `wait`; `closed` once the server has closed.
    std::string Receive(std::chrono::milliseconds wait) {
        std::string got;
        const auto deadline = std::chrono::steady_clock::now() + wait;
        while (!closed_ && std::chrono::steady_clock::now() < deadline) {
            pollfd p{fd_, POLLIN, 0};
            // The time left is worked out anew on each turn, so data arriving in small pieces
            // cannot stretch the wait: after 200 of 250 ms, poll gets 50.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
            // The deadline can pass between the loop's check and this call, and a negative timeout
            // would make poll wait without end, hence the floor of 0. A timeout leaves the loop
            // without marking the connection closed.
            if (::poll(&p, 1, static_cast<int>(std::max<long long>(left.count(), 0))) <= 0) break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            // Zero is an orderly close and a negative value an error such as a reset; both count
            // as closed.
            if (n <= 0) {
                closed_ = true;
                break;
            }
            got.append(buffer, static_cast<size_t>(n));
        }
        return got;
    }
    bool closed() const { return closed_; }

private:
    int fd_;
    bool connected_ = false;
    bool closed_ = false;
};

// Returns 0 when no HTTP answer came at all, which no real status can be, and then leaves `body`
// untouched. Each call makes its own client, so a scrape always needs a new connection.
int Scrape(int port, std::string* body = nullptr) {
    httplib::Client client("127.0.0.1", port);
    client.set_connection_timeout(5, 0);
    client.set_read_timeout(5, 0);
    const auto result = client.Get("/metrics");
    if (!result) return 0;
    if (body) *body = result->body;
    return result->status;
}

// Until the first reading, and again once the last one is old, the answer
// is 503: a stuck monitor must not look like a healthy one without series.
TEST(MetricsEndpoint, AnswersUnavailableUntilAReadingAndWhenItIsStale) {
    auto now = std::chrono::steady_clock::now();
    MetricsEndpoint endpoint;
    // The clock refers to `now`, which is declared before the endpoint and so outlives it.
    endpoint.SetClock([&now] { return now; });
    std::string error;
    ASSERT_TRUE(endpoint.Start({"127.0.0.1", 0}, error)) << error;
    std::string body;
    EXPECT_EQ(Scrape(endpoint.port(), &body), 503);
    EXPECT_EQ(body, kNoReadingYetText);

    // The limit itself still counts as fresh; one second more is stale. The expected text, 16 s,
    // follows from a kMetricsStaleAfter of 15 s.
    const struct {
        const char* name;
        std::chrono::seconds age;
        int status;
    } cases[] = {
        {"fresh", 0s, 200},
        {"within a few refreshes", kMetricsStaleAfter, 200},
        {"stale", kMetricsStaleAfter + 1s, 503},
    };
    const auto published = now;
    endpoint.Publish("arvenza_up 1\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        now = published + c.age;
        EXPECT_EQ(Scrape(endpoint.port(), &body), c.status);
        EXPECT_EQ(body, c.status == 200 ? "arvenza_up 1\n" : "The last reading of the adapter is 16 s old; the monitor is stuck.\n");
    }
    endpoint.Publish("");  // an empty reading is no reading
    EXPECT_EQ(Scrape(endpoint.port()), 503);
    // Age is counted from the latest Publish, so a new text is fresh although the test clock has
    // moved on.
    endpoint.Publish("arvenza_up 0\n");
    EXPECT_EQ(Scrape(endpoint.port(), &body), 200);
    EXPECT_EQ(body, "arvenza_up 0\n");
}

// Slow clients, big requests and floods of connections each hold only a
// bounded share, and scrapes go on meanwhile.
TEST(MetricsEndpoint, StrangersHoldOnlyABoundedShare) {
    MetricsEndpoint endpoint;
    std::string error;
    ASSERT_TRUE(endpoint.Start({"127.0.0.1", 0}, error)) << error;
    endpoint.Publish("arvenza_up 1\n");
    const int port = endpoint.port();

    {
        SCOPED_TRACE("two clients that send a header line now and then");
        RawClient slow[2]{RawClient(port), RawClient(port)};
        // The blank line that would end the headers is never sent, so these requests stay
        // incomplete.
        for (RawClient& c : slow) ASSERT_TRUE(c.connected() && c.Send("GET /metrics HTTP/1.1\r\nHost: x\r\n"));
        for (int i = 0; i < 3; ++i) EXPECT_EQ(Scrape(port), 200);
        // Trickling keeps no request alive past its deadline.
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        std::string got;
        while (!(slow[0].closed() && slow[1].closed()) && std::chrono::steady_clock::now() < deadline) {
            for (RawClient& c : slow) {
                if (c.closed()) continue;
                // The result is ignored because the server may already have closed; the Receive
                // that follows finds that out.
                c.Send("X-Slow: 1\r\n");
                got += c.Receive(250ms);
            }
        }
        EXPECT_TRUE(slow[0].closed() && slow[1].closed());
        EXPECT_EQ(got.find("200 OK"), std::string::npos) << got;
    }
    {
        SCOPED_TRACE("a header block larger than a request may be");
        RawClient big(port);
        ASSERT_TRUE(big.connected());
        big.Send("GET /metrics HTTP/1.1\r\n");
        // Each line is 10 + 1000 + 2 = 1012 bytes, so up to 64768 bytes are offered. The loop
        // stops early once the server closes or a send fails.
        for (int i = 0; i < 64 && !big.closed(); ++i) {
            if (!big.Send("X-Filler: " + std::string(1000, 'x') + "\r\n")) break;
            big.Receive(1ms);
        }
        const std::string got = big.Receive(kBound);
        EXPECT_TRUE(big.closed());
        EXPECT_EQ(got.find("200 OK"), std::string::npos) << got;
    }
    {
        SCOPED_TRACE("a POST announcing 1.5 GB");
        RawClient post(port);
        ASSERT_TRUE(post.connected());
        // 1610612736 is 1.5 * 2^30. None of the body is sent, so the 405 has to come from the
        // headers alone.
        post.Send("POST /metrics HTTP/1.1\r\nHost: x\r\nContent-Length: 1610612736\r\n\r\n");
        const std::string got = post.Receive(kBound);
        EXPECT_EQ(got.rfind("HTTP/1.1 405", 0), 0u) << got;
        EXPECT_TRUE(post.closed());
    }
    {
        SCOPED_TRACE("a flood of idle connections");
        constexpr size_t kFlood = 300;
        // RawClient can be neither copied nor moved, so the vector holds pointers. It also keeps
        // every connection open until the block ends.
        std::vector<std::unique_ptr<RawClient>> flood;
        for (size_t i = 0; i < kFlood; ++i) {
            flood.push_back(std::make_unique<RawClient>(port));
            ASSERT_TRUE(flood.back()->connected());
        }
        // All but the admitted ones are refused at once.
        size_t refused = 0;
        for (auto& c : flood)
            if (c->Receive(100ms).rfind("HTTP/1.1 503", 0) == 0) ++refused;
        // At most kEndpointMaxConnections may be admitted, so the rest must have seen a 503. The
        // endpoint's own counter has to reach the same minimum.
        EXPECT_GE(refused, kFlood - kEndpointMaxConnections);
        EXPECT_GE(endpoint.refusedConnections(), kFlood - kEndpointMaxConnections);
        // The admitted ones end at their deadline: scrapes go on, the flood still open.
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + kBound;
        // While the flood holds the places a scrape may get 503 or no answer, so it is repeated
        // until one gets through.
        while ((status = Scrape(port)) != 200 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(100ms);
        EXPECT_EQ(status, 200);
    }
}

TEST(DescriptorLimit, AReserveStaysFreeBelowTheLimit) {
    // The descriptor itself takes a place: 35 + 1 + 64 = 100 just fits a limit of 100, while 36
    // makes 101 and does not. A negative descriptor is refused, and a limit of 0 restricts
    // nothing.
    const struct {
        int fd;
        size_t limit, reserve;
        bool leaves;
    } cases[] = {
        {10, 100, 64, true}, {35, 100, 64, true}, {36, 100, 64, false},
        {99, 100, 0, true},  {-1, 100, 0, false}, {5000, 0, 64, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(LeavesDescriptorReserve(c.fd, c.limit, c.reserve), c.leaves) << c.fd << " " << c.limit;
    EXPECT_GT(SoftDescriptorLimit(), 0u);
}

}  // namespace
}  // namespace arvenza::testing
