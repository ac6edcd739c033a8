// The SMTP client against a scripted peer on 127.0.0.1: the command
// sequence byte for byte and the reply edge cases.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <optional>
#include <regex>

#include <gtest/gtest.h>

#include "mail/send_mail.h"
#include "mail/smtp_connection.h"
#include "loopback_port.h"
#include "scripted_smtp_peer.h"

namespace arvenza {
namespace {

using testing::Hang;
using testing::Hear;
using testing::HearData;
using testing::Say;
using testing::ScriptedSmtpPeer;
using testing::Wait;

// Drives the SMTP client against a peer that plays a script of Say, Hear and Wait steps, and
// compares the bytes the peer received with the commands expected. Some tests go through
// DeliverMail; others hold an SmtpConnection to see its error and last reply. Where both a
// connection and the received bytes are checked, an inner block ends the connection before the
// bytes are read. The last tests use plain listening sockets in place of the peer, to check
// connecting itself.
std::string Ehlo() {
    // gethostname need not end a cut-off name with a NUL. The array is one byte longer than the
    // size passed and starts as zeros, so the string always ends. An empty name falls back to
    // localhost.
    char name[kHostNameBytes + 1] = {};
    gethostname(name, kHostNameBytes);
    return std::string("EHLO ") + (name[0] ? name : "localhost") + "\r\n";
}

std::string Helo() {
    char name[kHostNameBytes + 1] = {};
    gethostname(name, kHostNameBytes);
    return std::string("HELO ") + (name[0] ? name : "localhost") + "\r\n";
}

uint16_t ClosedPort() { return testing::ClosedLoopbackPort(); }

// Holds a blank line and a line that starts with a dot, which SMTP needs doubled because a lone
// dot ends the message.
const std::string kBody = "Vantrel Arvenza\nA critical RAID error has occured at Sun Feb  1 08:03:04 2026\n\n"
                          ".hidden line\nDisk failed\n";

TEST(SmtpClient, SendsTheClassicSequenceByteForByte) {
    ScriptedSmtpPeer peer({Say("220 ready\r\n"), Hear(), Say("250 hello\r\n"), Hear(), Say("250 sender ok\r\n"), Hear(),
                           Say("250 recipient ok\r\n"), Hear(), Say("354 go ahead\r\n"), HearData(),
                           Say("250 queued\r\n"), Hear(), Say("221 bye\r\n")});
    const MailDelivery delivery =
        DeliverMail(peer.server(), "Vantrel Arvenza Console", "root@example", "Critical RAID Error", kBody);
    EXPECT_TRUE(delivery.delivered) << delivery.failure << " / " << delivery.lastReply;

    const std::string received = peer.Received();
    // Host name and sender address go into a pattern, so each special character gets a backslash:
    // box.example becomes box\.example, and its dot matches only a dot. A pattern is needed
    // because the date changes; the rest is compared literally. In the body \n becomes \r\n,
    // .hidden becomes ..hidden, and a line with a lone dot ends the data.
    const std::regex expected(
        std::regex_replace(Helo(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
        // Without a Sender setting: an address on this host, not the name.
        "MAIL FROM:<" + std::regex_replace(DefaultSenderAddress(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
        ">\r\n"
        "RCPT TO:<root@example>\r\n"
        "DATA\r\n"
        "From: Vantrel Arvenza Console <" +
        std::regex_replace(DefaultSenderAddress(), std::regex("[.^$|()\\[\\]{}*+?\\\\]"), "\\$&") +
        ">\r\n"
        "To: root@example <root@example>\r\n"
        "Subject: Critical RAID Error\r\n"
        "Date: (Sun|Mon|Tue|Wed|Thu|Fri|Sat), \\d\\d (Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) \\d{4} "
        "\\d\\d:\\d\\d:\\d\\d [^\r\n]*\r\n"
        "X-Mailer: CSMTPConnection v1\\.21\r\n"
        "\r\n"
        "Vantrel Arvenza\r\nA critical RAID error has occured at Sun Feb  1 08:03:04 2026\r\n\r\n"
        "\\.\\.hidden line\r\nDisk failed\r\n"
        "\r\n\\.\r\n"
        "QUIT\r\n");
    EXPECT_TRUE(std::regex_match(received, expected)) << received;
}

TEST(SmtpClient, RefusedGreetingStillSaysQuit) {
    ScriptedSmtpPeer peer({Say("554 no service here\r\n"), Hear(), Say("221 bye\r\n")});
    {
        SmtpConnection connection;
        EXPECT_FALSE(connection.Connect("127.0.0.1", peer.port()));
        EXPECT_EQ(connection.LastReplyCode(), 221);  // the QUIT reply came last
        // QUIT's reply replaces the code but neither the stored response nor the error, so the
        // refusal can still be reported after the goodbye.
        EXPECT_EQ(connection.LastCommandResponse(), "554 no service here");
        EXPECT_EQ(connection.LastError(), SmtpError::UnexpectedReply);
    }
    EXPECT_EQ(peer.Received(), "QUIT\r\n");
}

// The pause of 1500 ms falls in the middle of a line and must be waited out; the next test pauses
// for 2600 ms and must fail. Together they hold the time-out on a silent server between the two.
TEST(SmtpClient, GreetingInTwoPacketsWithinTheTimeOut) {
    ScriptedSmtpPeer peer({Say("220 slow"), Wait(1500), Say(" server\r\n"), Hear(), Say("250 hello\r\n"), Hear(),
                           Say("221 bye\r\n")});
    {
        SmtpConnection connection;
        EXPECT_TRUE(connection.Connect("127.0.0.1", peer.port()));
        EXPECT_TRUE(connection.Disconnect());
    }
    EXPECT_EQ(peer.Received(), Helo() + "QUIT\r\n");
}

TEST(SmtpClient, GreetingPausedPastTheTimeOutFails) {
    ScriptedSmtpPeer peer({Say("220 too slow"), Wait(2600), Say("\r\n"), Hear(), Say("221 bye\r\n")});
    const auto start = std::chrono::steady_clock::now();
    {
        SmtpConnection connection;
        EXPECT_FALSE(connection.Connect("127.0.0.1", peer.port()));
        EXPECT_EQ(connection.LastError(), SmtpError::ReplyTimedOut);
        EXPECT_EQ(connection.LastCommandResponse(), "220 too slow");
    }
    EXPECT_EQ(peer.Received(), "QUIT\r\n");
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
}

// A dash after the code means that more lines follow, a space marks the last one. Here the "220 "
// of the last greeting line comes 300 ms before "ready", so the client must wait for the line end
// too, not just for the code and the space. The reply to the message itself is split as well.
TEST(SmtpClient, MultiLineRepliesArrivingInPiecesAreReadWhole) {
    // A greeting delayed against spam, and a HELO reply split mid-line: the
    // client must answer neither before the reply's last line has come.
    ScriptedSmtpPeer peer({Say("220-mail.example is in no hurry\r\n"), Wait(700), Say("220-still here\r\n220 "),
                           Wait(300), Say("ready\r\n"), Hear(), Say("250-hello\r\n250-"), Wait(300),
                           Say("SIZE 1000\r\n250 HELP\r\n"), Hear(), Say("250 sender ok\r\n"), Hear(),
                           Say("250 recipient ok\r\n"), Hear(), Say("354 go ahead\r\n"), HearData(),
                           Say("250-queued\r\n"), Wait(300), Say("250 as 42\r\n"), Hear(), Say("221 bye\r\n")});
    const MailDelivery delivery = DeliverMail(peer.server(), "Vantrel Arvenza Console", "root@example", "s", "b");
    EXPECT_TRUE(delivery.delivered) << delivery.failure << " / " << delivery.lastReply;
    const std::string received = peer.Received();
    // The headers hold the date, so only the two ends are compared: the commands up to DATA, and
    // the closing dot with QUIT.
    const std::string opening = Helo() + "MAIL FROM:<" + DefaultSenderAddress() + ">\r\nRCPT TO:<root@example>\r\nDATA\r\n";
    EXPECT_TRUE(received.starts_with(opening)) << received;
    EXPECT_TRUE(received.ends_with("\r\n.\r\nQUIT\r\n")) << received;
}

TEST(SmtpClient, MultiLineFailureKeepsTheWholeReply) {
    ScriptedSmtpPeer peer({Say("554-no service\r\n"), Wait(200), Say("554 go away\r\n"), Hear(), Say("221 bye\r\n")});
    {
        SmtpConnection connection;
        EXPECT_FALSE(connection.Connect("127.0.0.1", peer.port()));
        EXPECT_EQ(connection.LastError(), SmtpError::UnexpectedReply);
        EXPECT_EQ(connection.LastCommandResponse(), "554-no service\r\n554 go away");
    }
    EXPECT_EQ(peer.Received(), "QUIT\r\n");
}

// A greeting that never ends: one byte every 400 ms, well inside the
// inactivity time-out, for far longer than any bound below.
std::vector<testing::PeerStep> DrippingGreeting() {
    std::vector<testing::PeerStep> script{Say("220 ")};
    // 40 steps of 400 ms make 16 seconds, and no line end is ever sent, so the greeting cannot
    // complete.
    for (int i = 0; i < 40; ++i) {
        script.push_back(Wait(400));
        script.push_back(Say("x"));
    }
    return script;
}

// No single pause is long enough for the inactivity time-out, so only a bound on the total can
// stop this. Each case sets one bound to 1500 ms and the other beyond the whole drip, so the error
// tells which one ended it.
TEST(SmtpClient, SlowDripIsCutOffByTheReplyAndConversationBounds) {
    const struct {
        const char* what;
        uint32_t replyDeadlineMs, conversationMs;
        SmtpError error;
    } cases[] = {
        {"whole-reply deadline", 1500, 60000, SmtpError::ReplyTimedOut},
        {"conversation bound", 30000, 1500, SmtpError::ConversationTimedOut},
    };
    for (const auto& c : cases) {
        ScriptedSmtpPeer peer(DrippingGreeting());
        const auto start = std::chrono::steady_clock::now();
        SmtpConnection connection;
        // Both bounds are set before Connect, which already reads the greeting they are to limit.
        connection.SetReplyDeadline(c.replyDeadlineMs);
        connection.SetConversationLimit(c.conversationMs);
        EXPECT_FALSE(connection.Connect("127.0.0.1", peer.port())) << c.what;
        // The lower limit of 1400 ms leaves 100 ms of play under the bound of 1500; the upper one
        // of 5000 stays far below the length of the drip.
        const auto took = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(connection.LastError(), c.error) << c.what;
        EXPECT_TRUE(connection.LastCommandResponse().starts_with("220 x")) << c.what;
        // The greeting's bound and QUIT's own wait, not the drip's 16 s.
        EXPECT_GE(took, std::chrono::milliseconds(1400)) << c.what;
        EXPECT_LT(took, std::chrono::milliseconds(5000)) << c.what;
    }
}

// The first script offers STARTTLS split across two packets and then refuses it with 454, the
// second never offers it, and the third speaks plain text where a TLS handshake is due. In none
// may the client fall back to sending the login or mail unencrypted.
TEST(SmtpClient, SecureModesNeverGoOnInTheClear) {
    const struct {
        const char* what;
        MailSecurity security;
        std::vector<testing::PeerStep> script;
        std::optional<std::string> received;  // nothing: anything but SMTP commands and the login
        SmtpError error;
    } cases[] = {
        // EHLO's reply in pieces: STARTTLS comes only in its later lines.
        {"STARTTLS refused",
         MailSecurity::StartTls,
         {Say("220 ready\r\n"), Hear(), Say("250-mail.example\r\n"), Wait(300), Say("250-SIZE 1000\r\n250-STAR"),
          Wait(300), Say("TTLS\r\n250 AUTH PLAIN\r\n"), Hear(), Say("454 TLS not available\r\n"), Hear(),
          Say("221 bye\r\n")},
         Ehlo() + "STARTTLS\r\nQUIT\r\n",
         SmtpError::UnexpectedReply},
        {"STARTTLS not offered",
         MailSecurity::StartTls,
         {Say("220 ready\r\n"), Hear(), Say("250-mail.example\r\n250 AUTH PLAIN LOGIN\r\n"), Hear(),
          Say("221 bye\r\n")},
         Ehlo() + "QUIT\r\n",
         SmtpError::StartTlsNotOffered},
        {"a plain server where TLS was asked for",
         MailSecurity::Tls,
         {Say("220 ready\r\n"), Wait(500)},
         std::nullopt,
         SmtpError::TlsFailed},
    };
    for (const auto& c : cases) {
        ScriptedSmtpPeer peer(c.script);
        {
            SmtpConnection connection;
            connection.SetSecurity(c.security);
            connection.SetLogin("alerts", "pass");
            EXPECT_FALSE(connection.Connect("127.0.0.1", peer.port())) << c.what;
            EXPECT_EQ(connection.LastError(), c.error) << c.what;
        }
        const std::string received = peer.Received();
        // The two STARTTLS cases have a fixed transcript. In the TLS case the client's bytes
        // belong to the handshake and vary, so the loop below only makes sure that no command and
        // no password is readable in them.
        if (c.received) {
            EXPECT_EQ(received, *c.received) << c.what;
            continue;
        }
        for (const char* clear : {"EHLO", "AUTH", "MAIL", "pass"})
            EXPECT_EQ(received.find(clear), std::string::npos) << c.what;
    }
    // A login without TLS is refused before the server is even reached.
    ScriptedSmtpPeer peer({Say("220 ready\r\n"), Hear()}, 300);
    // SetSecurity is not called, so the connection stays at its default without TLS, and the login
    // alone makes Connect refuse.
    SmtpConnection connection;
    connection.SetLogin("alerts", "pass");
    EXPECT_FALSE(connection.Connect("127.0.0.1", peer.port()));
    EXPECT_EQ(connection.LastError(), SmtpError::LoginNeedsTls);
    EXPECT_FALSE(peer.Connected());
}

TEST(SmtpClient, RefusedRecipientSendsNoData) {
    ScriptedSmtpPeer peer({Say("220 ready\r\n"), Hear(), Say("250 hello\r\n"), Hear(), Say("250 ok\r\n"), Hear(),
                           Say("550 no such user\r\n"), Hear(), Say("221 bye\r\n")});
    const MailDelivery delivery = DeliverMail(peer.server(), "Vantrel Arvenza Console", "nobody@example", "s", "b");
    EXPECT_FALSE(delivery.delivered);
    // The reply reported is the refusal, not the 221 that QUIT gets afterwards.
    EXPECT_EQ(delivery.lastReply, "550 no such user");
    EXPECT_EQ(peer.Received(),
              Helo() + "MAIL FROM:<" + DefaultSenderAddress() + ">\r\nRCPT TO:<nobody@example>\r\nQUIT\r\n");
}

TEST(SmtpClient, ReplyFillingTheBufferWithoutLineEndFails) {
    // 220 and 997 times x make 1000 bytes with no line end. The line end that follows 200 ms later
    // must not save the reply, as the buffer is full by then.
    ScriptedSmtpPeer peer({Say("220" + std::string(997, 'x')), Wait(200), Say("\r\n"), Hear(), Say("221 bye\r\n")});
    {
        SmtpConnection connection;
        EXPECT_FALSE(connection.Connect("127.0.0.1", peer.port()));
        EXPECT_EQ(connection.LastError(), SmtpError::ReplyTooLong);
        EXPECT_EQ(connection.LastCommandResponse().size(), kSmtpReplyBufferBytes - 1);
    }
    EXPECT_EQ(peer.Received(), "QUIT\r\n");
}

// The peer leaves in the middle of a reply. That must show as PeerClosed and not as a time-out,
// and in less than 1500 ms, a pause that the two-packet greeting test shows the client would wait
// out.
TEST(SmtpClient, PeerClosingEarlyFailsWithoutWaitingOut) {
    ScriptedSmtpPeer peer({Say("220 ready\r\n"), Hear(), Say("250 par"), Hang()});
    const auto start = std::chrono::steady_clock::now();
    SmtpConnection connection;
    EXPECT_FALSE(connection.Connect("127.0.0.1", peer.port()));
    EXPECT_EQ(connection.LastError(), SmtpError::PeerClosed);
    EXPECT_EQ(connection.LastCommandResponse(), "250 par");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
}

TEST(SmtpClient, LineBreaksAreRefusedBeforeAnythingIsSent) {
    // Each case hides a line break in one field. In a recipient or a header it would let the text
    // add a line of its own, such as a second RCPT TO or a Bcc.
    const struct {
        const char* what;
        std::string server, sender, recipient, subject;
    } cases[] = {
        {"recipient", "", "Vantrel Arvenza Console", "root@example>\r\nRCPT TO:<other@example", "s"},
        {"sender", "", "Console\nBcc: x@example", "root@example", "s"},
        {"subject", "", "Console", "root@example", "s\r\nBcc: x@example"},
        {"server", "127.0.0.1\r\n", "Console", "root@example", "s"},
    };
    for (const auto& c : cases) {
        ScriptedSmtpPeer peer({Say("220 ready\r\n"), Hear()}, 300);
        // An empty server stands for the peer's own address, known only at run time; the last case
        // brings a server text with a line break instead.
        const std::string server = c.server.empty() ? peer.server() : c.server;
        const MailDelivery delivery = DeliverMail(server, c.sender, c.recipient, c.subject, "body");
        EXPECT_FALSE(delivery.delivered) << c.what;
        EXPECT_FALSE(peer.Connected()) << c.what;
    }
    // The connection refuses a message built by hand as well.
    ScriptedSmtpPeer peer({Say("220 ready\r\n"), Hear(), Say("250 hello\r\n"), Hear(), Say("221 bye\r\n")});
    {
        SmtpConnection connection;
        ASSERT_TRUE(connection.Connect("127.0.0.1", peer.port()));
        MailMessage message;
        message.SetFrom({"", "a@example"});
        message.AddRecipient({"", "b@example\r\nDATA"});
        // The connection is open, so the message itself is what gets refused. Its sender is valid,
        // yet the peer hears no MAIL FROM: the whole message is checked before its first command
        // goes out.
        EXPECT_FALSE(connection.SendMessage(message));
        EXPECT_EQ(connection.LastError(), SmtpError::UnsafeText);
    }
    EXPECT_EQ(peer.Received(), Helo() + "QUIT\r\n");
}

// Without a port 25 is used; a port must be all digits and from 1 to 65535, and neither host nor
// port may be empty. Text with several colons is one IPv6 address or nothing: ::1:44279 is
// refused, since a group has at most four hex digits, and is not split into ::1 and a port.
// Brackets take only an IPv6 address, and only a colon and port may follow them.
TEST(SmtpClient, ServerTextCarriesAnOptionalPort) {
    const struct {
        const char* text;
        bool ok;
        const char* host;
        uint16_t port;
    } cases[] = {
        {"mail.example", true, "mail.example", 25},
        {"mail.example:2525", true, "mail.example", 2525},
        {"10.0.0.1:65535", true, "10.0.0.1", 65535},
        {"mail.example:0", false, "", 0},
        {"mail.example:65536", false, "", 0},
        {"mail.example:", false, "", 0},
        {"mail.example:25x", false, "", 0},
        {":25", false, "", 0},
        {"", false, "", 0},
        // IPv6 addresses hold colons: alone they carry no port, in brackets they may.
        {"::1", true, "::1", 25},
        {"2001:db8::25", true, "2001:db8::25", 25},
        {"[::1]", true, "::1", 25},
        {"[2001:db8::25]:587", true, "2001:db8::25", 587},
        {"[::1]:", false, "", 0},
        {"[::1]:0", false, "", 0},
        {"[::1]25", false, "", 0},
        {"[::1", false, "", 0},
        {"[]:25", false, "", 0},
        {"::1:44279", false, "", 0},
        {"[mail.example]:25", false, "", 0},
    };
    for (const auto& c : cases) {
        MailServerAddress address;
        std::string error;
        EXPECT_EQ(ParseMailServer(c.text, address, error), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(address.host, c.host) << c.text;
            EXPECT_EQ(address.port, c.port) << c.text;
        } else {
            // A refused text must come with a reason; the address is not looked at in that case.
            EXPECT_FALSE(error.empty()) << c.text;
        }
    }
}

TEST(SmtpClient, RefusedConnectFailsAtOnce) {
    SmtpConnection connection;
    EXPECT_FALSE(connection.Connect("127.0.0.1", ClosedPort()));
    EXPECT_EQ(connection.LastError(), SmtpError::ConnectFailed);
    EXPECT_FALSE(SendMail("127.0.0.1:" + std::to_string(ClosedPort()), "Console", "root@example", "s", "b"));
}

TEST(SmtpClient, ConnectIsBoundedWhenTheServerNeverAnswers) {
    // A listener whose accept queue is full drops further handshakes, as an
    // unreachable host would.
    const int listener = socket(AF_INET, SOCK_STREAM, 0);
    // The port stays zero from the initialiser, so bind lets the kernel pick a free one, and
    // getsockname reads back which.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // The queue is as small as the kernel allows and nothing ever calls accept, so finished
    // handshakes pile up in it.
    ASSERT_EQ(listen(listener, 0), 0);
    ASSERT_EQ(getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const uint16_t port = ntohs(address.sin_port);

    std::vector<std::unique_ptr<SmtpSocket>> fillers;
    bool stalled = false;
    // How many handshakes fit before the queue is full is up to the kernel, so try up to 8 times
    // and stop at the first that does not get through.
    for (int i = 0; i < 8 && !stalled; ++i) {
        auto socket = std::make_unique<SmtpSocket>();
        ASSERT_TRUE(socket->Create());
        const auto start = std::chrono::steady_clock::now();
        const bool connected = socket->Connect("127.0.0.1", port, 300);
        const auto took = std::chrono::steady_clock::now() - start;
        if (!connected) {
            stalled = true;
            // ETIMEDOUT shows that the 300 ms limit ended the attempt; the 1500 ms below leave
            // room for a slow machine.
            EXPECT_EQ(socket->LastErrorNumber(), ETIMEDOUT);
            EXPECT_LT(took, std::chrono::milliseconds(1500));
        }
        fillers.push_back(std::move(socket));
    }
    close(listener);
    // Without a stalled attempt the time-out was not tested, so report a skip and not a pass.
    if (!stalled) GTEST_SKIP() << "this kernel completed every handshake; nothing to time out";
}

// A listening IPv6 loopback socket on a free port; -1 where this machine has
// no IPv6 loopback.
int ListenOnIpv6Loopback(uint16_t& port) {
    const int listener = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) return -1;
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_addr = in6addr_loopback;
    socklen_t length = sizeof address;
    // The calls run from left to right and stop at the first failure, so each can count on the one
    // before it. On failure the socket is closed here and port stays as the caller set it.
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(listener);
        return -1;
    }
    port = ntohs(address.sin6_port);
    return listener;
}

TEST(SmtpSocketAddresses, ReachesAnIpv6ServerAndTriesTheNextAddressWhenOneRefuses) {
    uint16_t port = 0;
    // Nothing calls accept, but the kernel completes handshakes for a queue of 4 by itself, enough
    // for the two connections made here.
    const int listener = ListenOnIpv6Loopback(port);
    if (listener < 0) GTEST_SKIP() << "no IPv6 loopback here";
    SmtpSocket direct;
    ASSERT_TRUE(direct.Create());
    EXPECT_TRUE(direct.Connect("::1", port, 2000)) << "errno " << direct.LastErrorNumber();

    // Nothing listens on 127.0.0.1 at that port: refused at once, and the
    // next address answers within the same time-out.
    SmtpSocket fallback;
    ASSERT_TRUE(fallback.Create());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(fallback.Connect(std::vector<std::string>{"127.0.0.1", "::1"}, port, 2000))
        << "errno " << fallback.LastErrorNumber();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
    close(listener);

    SmtpSocket nowhere;
    ASSERT_TRUE(nowhere.Create());
    // The listener is closed now, so both addresses refuse. The error left behind is that refusal,
    // and it must not be mistaken for a name that could not be looked up.
    EXPECT_FALSE(nowhere.Connect(std::vector<std::string>{"127.0.0.1", "::1"}, port, 2000));
    EXPECT_EQ(nowhere.LastErrorNumber(), ECONNREFUSED);
    EXPECT_FALSE(nowhere.NameNotResolved());
}

}  // namespace
}  // namespace arvenza
