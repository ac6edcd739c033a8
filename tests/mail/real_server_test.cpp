// One plain round trip against a real SMTP server (aiosmtpd on loopback):
// with no security set the mail goes exactly as it always has.
#include <unistd.h>

#include <filesystem>
#include <regex>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mail/send_mail.h"
#include "mail/smtp_connection.h"
#include "monitor/event_log_format.h"
#include "platform/host_name.h"
#include "smtp_sink_process.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::ReadWhole;
using testing::SinkAvailable;
using testing::SmtpSinkProcess;
using testing::kSystemPython;

constexpr int kSaveWithinMs = 10000;

// A server reached at its IPv6 address, written in brackets with the port.
TEST(RealSmtpServer, AlertReachesAServerOnIpv6) {
    if (!SinkAvailable()) GTEST_SKIP() << "python3-aiosmtpd is not installed for " << kSystemPython;
    char pattern[] = "/tmp/arvenza-smtp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
        SmtpSinkProcess sink(dir, {"--host", "::1"});
        if (sink.port() <= 0) GTEST_SKIP() << "no IPv6 loopback here";
        const MailDelivery delivery = DeliverMail("[::1]:" + std::to_string(sink.port()), kAlertSenderName,
                                                  "admin@example.test", kAlertSubject, "Disk failed\n");
        ASSERT_TRUE(delivery.delivered) << delivery.failure << " / " << delivery.lastReply;
        EXPECT_NE(sink.WaitForMessage(kSaveWithinMs).find("Disk failed\r\n"), std::string::npos);
    }
    std::filesystem::remove_all(dir);
}

// A body whose first line is a lone full stop would end the data at once,
// and what follows would reach the server as commands.
TEST(RealSmtpServer, ABodyStartingWithAFullStopArrivesWhole) {
    if (!SinkAvailable()) GTEST_SKIP() << "python3-aiosmtpd is not installed for " << kSystemPython;
    const arvenza::testing::TempFolder folder;
    ASSERT_FALSE(folder.path().empty());
    SmtpSinkProcess sink(folder.path());
    ASSERT_GT(sink.port(), 0) << "the SMTP sink did not start";
    const MailDelivery delivery = DeliverMail("127.0.0.1:" + std::to_string(sink.port()), kAlertSenderName,
                                              "admin@example.test", kAlertSubject, ".\nRSET\n.hidden\n");
    ASSERT_TRUE(delivery.delivered) << delivery.failure << " / " << delivery.lastReply;
    const std::string received = sink.WaitForMessage(kSaveWithinMs);
    EXPECT_TRUE(received.ends_with("\r\n\r\n.\r\nRSET\r\n.hidden\r\n\r\n")) << received;
}

TEST(RealSmtpServer, AlertArrivesByteForByte) {
    if (!SinkAvailable()) GTEST_SKIP() << "python3-aiosmtpd is not installed for " << kSystemPython;
    char pattern[] = "/tmp/arvenza-smtp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
        SmtpSinkProcess sink(dir);
        ASSERT_GT(sink.port(), 0) << "the SMTP sink did not start";

        std::tm when{};
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &when);
        // The alert as the monitor sends it: the host, the array and the
        // disk in subject and body, from an address on this host.
        const AlertFacts facts{"RAID_1_0", "Critical", "1:2:1", "VZ3KQ"};
        const std::string body = AlertMailBody(when, "Disk at Controller1-Channel2-Device1 failed", HostName(), facts);
        const MailDelivery delivery = DeliverMail("127.0.0.1:" + std::to_string(sink.port()), kAlertSenderName,
                                                  "admin@example.test", AlertMailSubject(HostName(), facts), body);
        ASSERT_TRUE(delivery.delivered) << delivery.failure << " / " << delivery.lastReply;

        const std::string received = sink.WaitForMessage(kSaveWithinMs);

        // The Date line is the one part made at send time; take it from what arrived.
        std::smatch date;
        ASSERT_TRUE(std::regex_search(received, date, std::regex("Date: [^\r\n]*\r\n"))) << received;
        const std::string expected = "From: Vantrel Arvenza Console <arvenza@" + HostName() + ">\r\n"
                                     "To: admin@example.test <admin@example.test>\r\n"
                                     "Subject: Critical RAID Error: " + HostName() +
                                     ": RAID_1_0 Critical, disk 1:2:1 S/N VZ3KQ\r\n" +
                                     date.str() +
                                     "X-Mailer: CSMTPConnection v1.21\r\n"
                                     "\r\n" +
                                     std::regex_replace(body, std::regex("\n"), "\r\n") +
                                     "\r\n";  // the line end before the final dot belongs to the data
        EXPECT_EQ(received, expected);

        const auto envelope = nlohmann::json::parse(ReadWhole(dir + "/envelope.json"));
        EXPECT_EQ(envelope["mail_from"], "arvenza@" + HostName());
        EXPECT_EQ(envelope["rcpt_tos"], nlohmann::json::array({"admin@example.test"}));
        char host[kHostNameBytes + 1] = {};
        gethostname(host, kHostNameBytes);
        EXPECT_EQ(envelope["helo"], std::string(host));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace arvenza
