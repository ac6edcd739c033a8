// What a mail server says reaches the event log and a terminal: both get it
// as one clean line (no control character, C0 or C1, no line or paragraph
// separator, nothing that is not UTF-8), cleaned the same way.
#include <gtest/gtest.h>

#include <string>

#include "mail/send_mail.h"
#include "scripted_smtp_peer.h"
#include "temp_folder.h"
#include "util/utf8_text.h"

namespace arvenza::testing {
namespace {

TEST(PrintableLine, ControlsBecomeSpacesAndOtherTextStays) {
    const struct {
        std::string raw, line;
    } cases[] = {
        {"550 plain", "550 plain"},
        {"a\tb\r\nc\x1b[2J\x7f", "a b  c [2J "},
        {"csi\xc2\x9b" "31m nel\xc2\x85 c1\xc2\x80\xc2\x9f", "csi 31m nel  c1  "},
        {"ls\xe2\x80\xa8ps\xe2\x80\xa9", "ls ps "},
        {"caf\xc3\xa9 nb\xc2\xa0sp \xe2\x80\xa7", "caf\xc3\xa9 nb\xc2\xa0sp \xe2\x80\xa7"},
        // A lone 0x85 or 0x9b is no UTF-8: replaced, not taken for C1.
        {"x\x85y\x9b", "x\xef\xbf\xbdy\xef\xbf\xbd"},
    };
    for (const auto& c : cases) EXPECT_EQ(PrintableLine(c.raw), c.line) << c.raw;
}

TEST(ServerReply, MailTestPrintsTheReplyCleanedAsTheLogHasIt) {
    ASSERT_TRUE(ArvenzactlBuilt());
    const std::string reply = "550 no\x1b[2J such\xc2\x9b" "31m user\xe2\x80\xa8" "forged\x85";
    ScriptedSmtpPeer peer({Say("220 ready\r\n"), Hear(), Say("250 hello\r\n"), Hear(), Say("250 ok\r\n"), Hear(),
                           Say(reply + "\r\n"), Hear(), Say("221 bye\r\n")});
    TempFolder folder;
    const std::string settings = folder.File("settings.ini");
    for (const auto& [name, value] : {std::pair{"Server", peer.server()}, {"Direction", "root@example"}})
        ASSERT_EQ(RunArvenzactl(folder, {"--settings", settings, "settings", "set", name, value}).exitCode, 0);
    const ProgramRun run = RunArvenzactl(folder, {"--settings", settings, "mail-test"});
    EXPECT_EQ(run.exitCode, 1) << run.err;
    const std::string clean = PrintableLine(reply);
    EXPECT_NE(run.err.find("arvenzactl: the server's last reply: " + clean + "\n"), std::string::npos) << run.err;
    EXPECT_TRUE(IsUtf8(run.err));
    for (const std::string& raw : {std::string("\x1b"), std::string("\xc2\x9b"), std::string("\xe2\x80\xa8")})
        EXPECT_EQ(run.err.find(raw), std::string::npos) << run.err;

    // The log's line of the same reply.
    MailDelivery delivery;
    delivery.failure = "the server refused the recipient";
    delivery.lastReply = reply;
    EXPECT_NE(MailFailureReason(delivery).find("\"" + clean + "\""), std::string::npos) << MailFailureReason(delivery);
}

}  // namespace
}  // namespace arvenza::testing
