// The monitor's /metrics endpoint: what --listen accepts, and that the
// server answers with the last published text and nothing else.
#include <gtest/gtest.h>

#include <httplib.h>

#include "monitor/metrics_endpoint.h"

namespace arvenza::testing {
namespace {

TEST(ListenAddress, HostAndPortOrRefused) {
    struct Case {
        const char* text;
        std::optional<ListenAddress> expected;
    };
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
        if (!parsed) continue;
        EXPECT_EQ(parsed->host, c.expected->host);
        EXPECT_EQ(parsed->port, c.expected->port);
    }
}

TEST(MetricsEndpoint, ServesTheLastPublishedTextOnLoopback) {
    MetricsEndpoint endpoint;
    std::string error;
    ASSERT_TRUE(endpoint.Start({"127.0.0.1", 0}, error)) << error;
    ASSERT_GT(endpoint.port(), 0);
    endpoint.Publish("arvenza_up 1\n");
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
    EXPECT_FALSE(second.Start({"127.0.0.1", endpoint.port()}, error));
    EXPECT_NE(error.find("cannot listen on 127.0.0.1:"), std::string::npos);
    endpoint.Stop();
    EXPECT_FALSE(client.Get("/metrics"));
}

}  // namespace
}  // namespace arvenza::testing
