// Alert mail to a real submission server: aiosmtpd on loopback with
// STARTTLS or TLS from the first byte, a certificate made for the test by
// the openssl command, and a login it checks.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <openssl/evp.h>

#include "mail/send_mail.h"
#include "monitor/event_log.h"
#include "monitor/event_log_format.h"
#include "smtp_sink_process.h"
#include "temp_folder.h"

namespace arvenza {
namespace {

using testing::ProgramRun;
using testing::ReadWhole;
using testing::RunArvenzactl;
using testing::SinkAvailable;
using testing::SmtpSinkProcess;
using testing::TempFolder;
using testing::WriteWhole;

// Sends alert mail through DeliverMail to a sink process that speaks TLS and checks a login, then
// compares what arrived, or the failure reported, with what is expected. The fixture makes two
// certificates and a password file in its own folder, and its helpers turn these into matching
// arguments for the sink and settings for the client. Each case empties the output folder, starts
// a sink, and builds the request only once the sink's port is known. The refused login is followed
// further, through the event log and the arvenzactl program.
constexpr int kSaveWithinMs = 10000;
constexpr const char* kUser = "alerts";
constexpr const char* kPassword = "s3cret pass";
constexpr const char* kSender = "raid@example.test";
constexpr const char* kRecipient = "admin@example.test";

class SecureServerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // GTEST_SKIP and a failed ASSERT both return from SetUp, and googletest then leaves out
        // the test body, so a test can rely on the certificates being there.
        if (!SinkAvailable()) GTEST_SKIP() << "python3-aiosmtpd is not installed for " << testing::kSystemPython;
        ASSERT_FALSE(folder.path().empty());
        ASSERT_TRUE(MakeCertificate("localhost", "DNS:localhost,IP:127.0.0.1", "good"));
        ASSERT_TRUE(MakeCertificate("other.example", "DNS:other.example", "other"));
        WritePassword(kPassword);
    }

    // A self-signed certificate, which also serves as its own CA file.
    bool MakeCertificate(const std::string& name, const std::string& alternatives, const std::string& stem) {
        // -nodes leaves the key without a passphrase, so nothing has to be typed when it is
        // loaded. The parts are joined unquoted into one shell command, so names and paths must
        // hold no spaces or shell characters.
        const std::string command =
            "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 -subj /CN=" + name +
            " -addext subjectAltName=" + alternatives + " -keyout " + folder.File(stem + ".key") + " -out " +
            folder.File(stem + ".pem") + " >/dev/null 2>&1";
        return std::system(command.c_str()) == 0;
    }

    void WritePassword(const std::string& password) {
        // The file ends in a newline but the sink is given the password without one, so a login
        // succeeds only if the reader drops it.
        WriteWhole(passwordFile(), password + "\n");
        chmod(passwordFile().c_str(), 0600);
    }
    std::string passwordFile() const { return folder.File("password"); }

    // The sink expects kUser and kPassword whatever the password file holds, so a test makes the
    // login wrong by rewriting that file alone.
    std::vector<std::string> SinkArguments(const std::string& stem, bool implicitTls, bool onlyLogin = false) const {
        std::vector<std::string> arguments = {"--cert",     folder.File(stem + ".pem"), "--key", folder.File(stem + ".key"),
                                              "--user",     kUser,
                                              "--password", kPassword};
        if (implicitTls) arguments.push_back("--implicit-tls");
        if (onlyLogin) arguments.push_back("--only-login");
        return arguments;
    }

    MailRequest Request(int port, const std::string& security, const std::string& caStem = "good",
                        const std::string& host = "localhost") const {
        MailRequest request{host + ":" + std::to_string(port), kAlertSenderName, kRecipient, kAlertSubject,
                            "Vantrel Arvenza\nDisk failed\n", {}};
        // An empty caStem leaves the CA file setting empty instead of naming a file, and the
        // self-signed certificate then has nothing to vouch for it.
        request.options = {kSender, security, kUser, passwordFile(), caStem.empty() ? "" : folder.File(caStem + ".pem")};
        return request;
    }

    // parse throws on text that is not JSON, so call this only once a message is known to have
    // been saved.
    nlohmann::json Envelope() const { return nlohmann::json::parse(ReadWhole(folder.File("out/envelope.json"))); }
    std::string outDir() const {
        const std::string dir = folder.File("out");
        // The result is ignored because the folder may exist already; after remove_all this makes
        // it anew.
        mkdir(dir.c_str(), 0700);
        return dir;
    }

    TempFolder folder;
};

TEST_F(SecureServerTest, DeliversWithLoginUnderStartTlsOrTls) {
    const struct {
        const char* what;
        const char* security;
        bool implicitTls, onlyLogin;
        const char* host;  // the certificate names both
    } cases[] = {
        {"STARTTLS, AUTH PLAIN", kSecurityStartTls, false, false, "localhost"},
        {"TLS from the start, AUTH LOGIN", kSecurityTls, true, true, "localhost"},
        {"STARTTLS to a dotted address", kSecurityStartTls, false, false, "127.0.0.1"},
    };
    for (const auto& c : cases) {
        // A message or envelope left by the previous case would otherwise pass for this one's.
        std::filesystem::remove_all(folder.File("out"));
        SmtpSinkProcess sink(outDir(), SinkArguments("good", c.implicitTls, c.onlyLogin));
        ASSERT_GT(sink.port(), 0) << c.what;
        const MailDelivery delivery = DeliverMail(Request(sink.port(), c.security, "good", c.host));
        EXPECT_TRUE(delivery.delivered) << c.what << ": " << delivery.failure << " / " << delivery.lastReply;
        const std::string message = sink.WaitForMessage(kSaveWithinMs);
        EXPECT_TRUE(message.starts_with("From: Vantrel Arvenza Console <raid@example.test>\r\n")) << c.what << message;
        EXPECT_NE(message.find("\r\n\r\nVantrel Arvenza\r\nDisk failed\r\n"), std::string::npos) << c.what;
        // Without a message there may be no envelope to parse, and the checks above have already
        // recorded the failure, so go on with the next case.
        if (message.empty()) continue;
        const auto envelope = Envelope();
        EXPECT_EQ(envelope["mail_from"], kSender) << c.what;
        EXPECT_EQ(envelope["tls"], true) << c.what;
        EXPECT_EQ(envelope["user"], kUser) << c.what;
    }
}

// Base64 as the login sends it.
std::string Base64(const std::string& bytes) {
    // Base64 gives 4 characters for each 3 bytes begun, and EVP_EncodeBlock adds a NUL. For
    // "wrong", 5 bytes, that is 4 * ((5 + 2) / 3) + 1 = 9; the call returns 8 and the resize cuts
    // off the NUL.
    std::string encoded(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                       reinterpret_cast<const unsigned char*>(bytes.data()), int(bytes.size()));
    encoded.resize(size_t(length));
    return encoded;
}

// A refused login is told by its code only: a server may repeat the AUTH
// command, credentials and all, in its refusal.
TEST_F(SecureServerTest, RefusedLoginIsToldByItsCodeNeverVerbatim) {
    const std::string token = Base64(std::string("\0") + kUser + '\0' + kPassword);
    const struct {
        const char* what;
        bool echo;
        const char* password;  // in the password file
    } cases[] = {
        {"wrong password", false, "wrong"},
        {"a refusal that repeats the command", true, kPassword},
    };
    for (const auto& c : cases) {
        // Only the client's side changes: "wrong" differs from the sink's password, while the
        // second case sends the right one and is refused through --echo-auth.
        WritePassword(c.password);
        std::filesystem::remove_all(folder.File("out"));
        std::vector<std::string> arguments = SinkArguments("good", false);
        if (c.echo) arguments.push_back("--echo-auth");
        SmtpSinkProcess sink(outDir(), arguments);
        ASSERT_GT(sink.port(), 0) << c.what;
        const MailRequest request = Request(sink.port(), kSecurityStartTls);

        const MailDelivery delivery = DeliverMail(request);
        EXPECT_FALSE(delivery.delivered) << c.what;
        EXPECT_EQ(delivery.failure, "the server refused the login") << c.what;
        EXPECT_EQ(delivery.lastReply, "535 (the reply to the login is not shown)") << c.what;

        const std::string logPath = folder.File("RAID.LOG");
        // The log must start empty, or the line from the first case would satisfy the search in
        // the second.
        std::filesystem::remove(logPath);
        EventLog log;
        log.SetLogFilePath(logPath);
        // The log gets the same server and options as the direct delivery, so its own attempt
        // meets the same refusal. All settings come before the entry that sets off the mail.
        log.SetMailSettings(kSendOn, request.server, kRecipient);
        log.SetMailOptions(request.options);
        log.AppendLogEntry(LogEntryKind::Error, "Disk failed");
        // The failure line is the outcome of the mail attempt, so the file is read only after that
        // attempt has ended.
        ASSERT_TRUE(log.WaitForMail());
        const std::string written = ReadWhole(logPath);
        EXPECT_NE(written.find("\tFail to send mail to admin@example.test (the server refused the login; the server "
                               "said \"535 (the reply to the login is not shown)\")\r\n"),
                  std::string::npos)
            << c.what << written;

        // mail-test, as an administrator runs it.
        const std::string settings = folder.File("settings.ini");
        // Each value is stored by a run of its own, and mail-test reads them back from the
        // settings file. The file lives through both cases, so Server is written again for the new
        // sink's port.
        for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
                 {"Server", request.server},
                 {"Direction", kRecipient},
                 {"Sender", kSender},
                 {"Security", kSecurityStartTls},
                 {"User", kUser},
                 {"PasswordFile", passwordFile()},
                 {"CAFile", request.options.caFile}}) {
            const ProgramRun set = RunArvenzactl(folder, {"--settings", settings, "settings", "set", name, value});
            ASSERT_EQ(set.exitCode, 0) << name << ": " << set.err;
        }
        const ProgramRun test = RunArvenzactl(folder, {"--settings", settings, "mail-test"});
        EXPECT_EQ(test.exitCode, 1) << c.what;
        EXPECT_NE(test.err.find("the server refused the login"), std::string::npos) << c.what << test.err;
        EXPECT_NE(test.err.find("535 (the reply to the login is not shown)"), std::string::npos) << c.what << test.err;

        for (const std::string& seen : {written, delivery.lastReply, test.out + test.err}) {
            EXPECT_EQ(seen.find(token), std::string::npos) << c.what << seen;
            // AUTH LOGIN sends the password alone in Base64, so that form is looked for as well as
            // the plain one.
            EXPECT_EQ(seen.find(Base64(c.password)), std::string::npos) << c.what << seen;
            EXPECT_EQ(seen.find(c.password), std::string::npos) << c.what << seen;
            EXPECT_EQ(seen.find("you sent"), std::string::npos) << c.what << seen;
        }
        // Three attempts have been made by now, directly, by the log and by mail-test, and none
        // may have left a message. The wait is short because none is expected.
        EXPECT_EQ(sink.WaitForMessage(300), "") << c.what;
    }
}

// Each case breaks one thing only. The first sink gets no certificate and so offers no STARTTLS.
// The second certificate is trusted through its own CA file but names other.example, while the
// client asks for localhost. The third has the right name but no CA file that vouches for it.
TEST_F(SecureServerTest, RefusedBeforeAnyMailData) {
    const struct {
        const char* what;
        std::vector<std::string> sinkArguments;  // empty: no TLS offered at all
        std::string caStem;
        std::string failure;
    } cases[] = {
        {"no STARTTLS offered", {"--user", kUser, "--password", kPassword}, "good",
         "the server does not offer STARTTLS; nothing was sent in the clear"},
        {"certificate for another host", SinkArguments("other", false), "other",
         "the server's certificate was refused: hostname mismatch"},
        {"certificate the system does not trust", SinkArguments("good", false), "",
         "the server's certificate was refused: self-signed certificate"},
    };
    for (const auto& c : cases) {
        std::filesystem::remove_all(folder.File("out"));
        SmtpSinkProcess sink(outDir(), c.sinkArguments);
        ASSERT_GT(sink.port(), 0) << c.what;
        const MailDelivery delivery = DeliverMail(Request(sink.port(), kSecurityStartTls, c.caStem));
        EXPECT_FALSE(delivery.delivered) << c.what;
        EXPECT_EQ(delivery.failure, c.failure) << c.what;
        EXPECT_EQ(sink.WaitForMessage(300), "") << c.what;
    }
}

}  // namespace
}  // namespace arvenza
