// One round trip against a real SMTP server: the Debian aiosmtpd package run
// by the system Python on a free loopback port, saving what it receives.
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "mail/send_mail.h"
#include "mail/smtp_connection.h"
#include "monitor/event_log_format.h"

namespace arvenza {
namespace {

constexpr const char* kSystemPython = "/usr/bin/python3";
constexpr int kStartWithinMs = 15000;
constexpr int kSaveWithinMs = 10000;

std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The sink process: started with its port read from its first output line,
// killed (by its own pid) and reaped at the end.
class SmtpSink {
public:
    explicit SmtpSink(const std::string& outDir) {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return;
        const std::string script = std::string(ARVENZA_SOURCE_DIR) + "/tests/mail/smtp_sink.py";
        pid_ = fork();
        if (pid_ == 0) {
            dup2(pipeFds[1], STDOUT_FILENO);
            close(pipeFds[0]);
            close(pipeFds[1]);
            execl(kSystemPython, kSystemPython, script.c_str(), "--out", outDir.c_str(), "--lifetime", "20",
                  static_cast<char*>(nullptr));
            _exit(127);
        }
        close(pipeFds[1]);
        std::string line;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kStartWithinMs);
        while (line.find('\n') == std::string::npos && std::chrono::steady_clock::now() < deadline) {
            pollfd p{pipeFds[0], POLLIN, 0};
            if (poll(&p, 1, 100) <= 0) continue;
            char c;
            if (read(pipeFds[0], &c, 1) != 1) break;
            line += c;
        }
        close(pipeFds[0]);
        port_ = std::atoi(line.c_str());
    }
    ~SmtpSink() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        int status = 0;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    }
    int port() const { return port_; }

private:
    pid_t pid_ = -1;
    int port_ = 0;
};

bool SinkAvailable() {
    const std::string probe = std::string(kSystemPython) + " -c 'import aiosmtpd' >/dev/null 2>&1";
    return access(kSystemPython, X_OK) == 0 && std::system(probe.c_str()) == 0;
}

TEST(RealSmtpServer, AlertArrivesByteForByte) {
    if (!SinkAvailable()) GTEST_SKIP() << "python3-aiosmtpd is not installed for " << kSystemPython;
    char pattern[] = "/tmp/arvenza-smtp-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    const std::string dir = pattern;
    {
        SmtpSink sink(dir);
        ASSERT_GT(sink.port(), 0) << "the SMTP sink did not start";

        std::tm when{};
        const std::time_t now = std::time(nullptr);
        localtime_r(&now, &when);
        const std::string body = AlertMailBody(when, "Disk at Controller1-Channel2-Device1 failed");
        const MailDelivery delivery = DeliverMail("127.0.0.1:" + std::to_string(sink.port()), kAlertSenderName,
                                                  "admin@example.test", kAlertSubject, body);
        EXPECT_TRUE(delivery.delivered) << delivery.failure << " / " << delivery.lastReply;

        const std::string messagePath = dir + "/message.eml";
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kSaveWithinMs);
        while (!std::filesystem::exists(messagePath) && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::string received = ReadWhole(messagePath);

        // The Date line is the one part made at send time; take it from what arrived.
        std::smatch date;
        ASSERT_TRUE(std::regex_search(received, date, std::regex("Date: [^\r\n]*\r\n"))) << received;
        const std::string expected = "From: Vantrel Arvenza Console <Vantrel Arvenza Console>\r\n"
                                     "To: admin@example.test <admin@example.test>\r\n"
                                     "Subject: Critical RAID Error\r\n" +
                                     date.str() +
                                     "X-Mailer: CSMTPConnection v1.21\r\n"
                                     "\r\n" +
                                     std::regex_replace(body, std::regex("\n"), "\r\n") +
                                     "\r\n";  // the line end before the final dot belongs to the data
        EXPECT_EQ(received, expected);

        const auto envelope = nlohmann::json::parse(ReadWhole(dir + "/envelope.json"));
        EXPECT_EQ(envelope["mail_from"], "\"Vantrel Arvenza Console\"");
        EXPECT_EQ(envelope["rcpt_tos"], nlohmann::json::array({"admin@example.test"}));
        char host[kHostNameBytes + 1] = {};
        gethostname(host, kHostNameBytes);
        EXPECT_EQ(envelope["helo"], std::string(host));
    }
    std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace arvenza
