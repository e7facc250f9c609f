// The support-mail relay against a real SMTP server started by the test (aiosmtpd, STARTTLS).
#include <gtest/gtest.h>

#include "tests/server/ServerHarness.hpp"
#include "tests/server/SmtpHarness.hpp"

namespace kavrel::test {
namespace {

constexpr const char* kForm = "application/x-www-form-urlencoded";

std::map<std::string, std::string> MailSettings(const SmtpServer& smtp, const std::string& perHour = "10") {
    return {{"KAVREL_SERVER_SMTP_URL", smtp.Url()},
            {"KAVREL_SERVER_SMTP_CA_FILE", TestCerts::Get().ca.string()},
            {"KAVREL_SERVER_MAIL_FROM", "game@kavrel.test"},
            {"KAVREL_SERVER_SUPPORT_MAILBOX", "support@kavrel.test"},
            {"KAVREL_SERVER_MAIL_PER_HOUR", perHour},
            {"KAVREL_SERVER_MAIL_MAX_BYTES", "2000"}};
}

std::string Form(const std::string& message, const std::string& to = "support@kavrel.test") {
    return "name=It%27s+me%21&fromEmail=player%40example.com&toEmail=" + to + "&message=" + message;
}

TEST(MailRelay, SendsOnlyToTheSupportMailboxWhateverTheFormSays) {
    SmtpServer smtp;
    ServerProcess server(MailSettings(smtp));
    auto client = server.NewClient();
    Reply r =
        client->PostRaw("/Emailer.php", Form("Hello+support%0Asecond+line", "boss%40elsewhere.test"), kForm);
    EXPECT_EQ(r.status, 200) << r.body;
    EXPECT_EQ(r.body, "OK");
    ASSERT_TRUE(smtp.WaitFor("second line"));
    std::string inbox = smtp.Inbox();
    EXPECT_NE(inbox.find("RCPT TO support@kavrel.test"), std::string::npos) << inbox;
    EXPECT_EQ(inbox.find("elsewhere"), std::string::npos) << inbox;
    EXPECT_NE(inbox.find("MAIL FROM game@kavrel.test"), std::string::npos) << inbox;
    EXPECT_NE(inbox.find("Reply-To: <player@example.com>"), std::string::npos) << inbox;
    EXPECT_NE(inbox.find("Subject: Email Title"), std::string::npos) << inbox;

    // An empty message goes like any other; a header smuggled into the address goes nowhere.
    r = client->PostRaw("/Emailer.php",
                        "name=x&fromEmail=a%40b.test%0D%0ABcc%3A+all%40evil.test&toEmail=x&message=", kForm);
    EXPECT_EQ(r.body, "OK");
    EXPECT_TRUE(smtp.WaitFor("signed \"x\""));
    EXPECT_EQ(smtp.Inbox().find("evil"), std::string::npos);
    EXPECT_EQ(server.Log().find("Hello"), std::string::npos) << "the text is never logged";
}

TEST(MailRelay, LimitsSizeAndRateAndRefusesAnUncheckedServer) {
    SmtpServer smtp;
    ServerProcess server(MailSettings(smtp, "2"));
    auto client = server.NewClient();
    EXPECT_EQ(client->PostRaw("/Emailer.php", Form(std::string(2100, 'x')), kForm).status, 413);
    EXPECT_EQ(client->PostRaw("/Emailer.php", Form("one"), kForm).status, 200);
    EXPECT_EQ(client->PostRaw("/Emailer.php", Form("two"), kForm).status, 200);
    Reply third = client->PostRaw("/Emailer.php", Form("three"), kForm);
    EXPECT_EQ(third.status, 429);
    EXPECT_FALSE(smtp.WaitFor("three", 0.5));

    // A mail server whose certificate the relay cannot check gets nothing.
    auto settings = MailSettings(smtp);
    settings["KAVREL_SERVER_SMTP_CA_FILE"] = "/etc/ssl/certs/ca-certificates.crt";
    ServerProcess unchecked(settings);
    EXPECT_EQ(unchecked.NewClient()->PostRaw("/Emailer.php", Form("secret"), kForm).status, 502);
    EXPECT_FALSE(smtp.WaitFor("secret", 0.5));

    ServerProcess unconfigured;
    EXPECT_EQ(unconfigured.NewClient()->PostRaw("/Emailer.php", Form("x"), kForm).status, 503);
}

}  // namespace
}  // namespace kavrel::test
