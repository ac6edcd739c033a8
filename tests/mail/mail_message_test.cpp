// The alert message: dot-stuffing and the header block.
#include <cstdlib>
#include <ctime>

#include <gtest/gtest.h>

#include "mail/mail_message.h"

namespace arvenza {
namespace {

TEST(MailMessage, DotStuffsOnlyAfterLineFeeds) {
    const struct {
        const char* body;
        const char* stored;
    } cases[] = {
        {"first\n.second\n..third", "first\n..second\n...third"},
        {".first stays single\n.", ".first stays single\n.."},
        {"a.b\r\n.\r\nMAIL FROM:<x>", "a.b\r\n..\r\nMAIL FROM:<x>"},
        {"no dots\n", "no dots\n"},
        {"", ""},
    };
    for (const auto& c : cases) {
        MailMessage message;
        message.SetBody(c.body);
        EXPECT_EQ(message.BodyText(), c.stored) << c.body;
    }
}

class MailHeaderTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* tz = std::getenv("TZ")) savedTz_ = tz;
        setenv("TZ", "UTC", 1);
        tzset();
        const std::time_t when = 1769932984;  // Sun, 01 Feb 2026 08:03:04 UTC
        gmtime_r(&when, &time_);
        localtime_r(&when, &time_);
    }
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
