// The alert message: dot-stuffing and the header block.
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "mail/mail_message.h"

namespace arvenza {
namespace {

// CR LF, a lone CR and a lone LF each become one CR LF, and a line that begins with a dot gets a
// second one. Dots further along a line stay as they are, and no line end is added to a body that
// lacks one.
TEST(MailMessage, BodyGoesOutInCrLfLinesDotStuffed) {
    const struct {
        const char* body;
        const char* stored;
    } cases[] = {
        {"first\n.second\n..third", "first\r\n..second\r\n...third"},
        {".first is stuffed too\n.", "..first is stuffed too\r\n.."},
        {".", ".."},
        {"a.b\r\n.\r\nMAIL FROM:<x>", "a.b\r\n..\r\nMAIL FROM:<x>"},
        {"bare\rcarriage return", "bare\r\ncarriage return"},
        {"no dots\n", "no dots\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        MailMessage message;
        message.SetBody(c.body);
        EXPECT_EQ(message.BodyText(), c.stored) << c.body;
    }
}

// Splits wire text at CR LF; a bare CR or LF left inside a line is an error.
std::vector<std::string> WireLines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2)
        lines.push_back(text.substr(start, end - start));
    // The piece after the last CR LF is kept even when empty, so "a\r\n" gives "a" and "".
    lines.push_back(text.substr(start));
    return lines;
}

// The limit holds for the line as sent, stuffed dot included. A line of exactly the limit is not
// folded; one character more starts a new line.
TEST(MailMessage, LongLinesAreFoldedAtTheMailLimit) {
    // With N as the limit, N dots gain one by stuffing, so the first line has room for N-1 of
    // them. The one left over starts a folded line and is stuffed in turn, giving "..".
    const std::string dots(kMaxMailLineChars, '.');
    const struct {
        const char* what;
        std::string body;
        std::vector<std::string> lines;  // empty: only the limits are checked
    } cases[] = {
        {"exactly the limit", std::string(kMaxMailLineChars, 'a') + "\nb", {std::string(kMaxMailLineChars, 'a'), "b"}},
        {"one past", std::string(kMaxMailLineChars + 1, 'a'), {std::string(kMaxMailLineChars, 'a'), "a"}},
        {"a fold that starts with a dot is stuffed",
         std::string(kMaxMailLineChars, 'a') + ".\nz",
         {std::string(kMaxMailLineChars, 'a'), "..", "z"}},
        {"the stuffed dot counts", "x\n" + dots, {"x", ".." + dots.substr(0, kMaxMailLineChars - 2), ".."}},
        {"2000 characters", std::string(2000, 'b') + "\n", {}},
        {"120000 characters", std::string(120000, 'c'), {}},
    };
    for (const auto& c : cases) {
        MailMessage message;
        message.SetBody(c.body);
        const auto lines = WireLines(message.BodyText());
        if (!c.lines.empty()) {
            EXPECT_EQ(lines, c.lines) << c.what;
        }
        std::string joined;
        for (const auto& line : lines) {
            EXPECT_LE(line.size(), kMaxMailLineChars) << c.what;
            EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << c.what;
            joined += line;
        }
        // Folding only adds line ends: no character is lost.
        std::string expected = c.body;
        // The joined lines carry no line ends, so the body must lose its own before the two are
        // compared.
        std::erase(expected, '\n');
        // Only the cases without listed lines can be compared this way: in the others a stuffed
        // dot may make the joined text longer than the body.
        if (c.lines.empty()) {
            EXPECT_EQ(joined, expected) << c.what;
        }
    }
}

// Fixes the zone and the moment so that the Date line is the same on every machine.
class MailHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        // The order matters: TZ is set first, tzset makes the C library take it up, and only then
        // is the local time worked out.
        setenv("TZ", "UTC", 1);
        tzset();
        const std::time_t when = 1769932984;  // Sun, 01 Feb 2026 08:03:04 UTC
        gmtime_r(&when, &time_);
        localtime_r(&when, &time_);
    }
    // TZ belongs to the whole process, so tests that run later would otherwise see UTC. The second
    // tzset makes the restored value take effect.
    void TearDown() override {
        if (savedTz_.empty())
            unsetenv("TZ");
        else
            setenv("TZ", savedTz_.c_str(), 1);
        tzset();
    }
    std::tm time_{};
    std::string savedTz_;
};

TEST_F(MailHeaderTest, AlertHeaderBlock) {
    MailMessage message;
    message.SetFrom({"Vantrel Arvenza Console", "Vantrel Arvenza Console"});
    message.AddRecipient({"root@example", "root@example"});
    message.SetSubject("Critical RAID Error");
    // A display name is written before the address in angle brackets even when both are the same
    // text. The block ends with the empty line that parts headers from body.
    EXPECT_EQ(message.HeaderText(time_),
              "From: Vantrel Arvenza Console <Vantrel Arvenza Console>\r\n"
              "To: root@example <root@example>\r\n"
              "Subject: Critical RAID Error\r\n"
              "Date: Sun, 01 Feb 2026 08:03:04 UTC\r\n"
              "X-Mailer: CSMTPConnection v1.21\r\n"
              "\r\n");
}

TEST_F(MailHeaderTest, BareAddressesTwoRecipientsAndEmptySubject) {
    MailMessage message;
    message.SetFrom({"", "console@example"});
    message.AddRecipient({"Ann", "ann@example"});
    message.AddRecipient({"", "bob@example"});
    ASSERT_EQ(message.RecipientCount(), 2u);
    EXPECT_EQ(message.Recipient(1).address, "bob@example");
    // Without a display name the address stands bare. Recipients share one To line, joined by a
    // comma without a space, and an empty subject still gets its header line.
    EXPECT_EQ(message.HeaderText(time_),
              "From: console@example\r\n"
              "To: Ann <ann@example>,bob@example\r\n"
              "Subject: \r\n"
              "Date: Sun, 01 Feb 2026 08:03:04 UTC\r\n"
              "X-Mailer: CSMTPConnection v1.21\r\n"
              "\r\n");
}

}  // namespace
}  // namespace arvenza
