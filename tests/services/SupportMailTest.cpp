// The settings panel's support form through the real relay to a real SMTP server.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "content/Content.hpp"  // the garage fixture opens the real scene
#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "services/Emailer.hpp"
#include "tests/garage/GarageSceneFixture.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/server/SmtpHarness.hpp"

namespace kavrel {
namespace {

class SupportMailTest : public test::GarageSceneTest {
  protected:
    void SetUp() override {
        GarageSceneTest::SetUp();
        Config::Reset();
        Config::Set("network", "on");
        Config::Set("ca_file", test::TestCerts::Get().ca.string());
        Config::Set("mail_from", "player@example.com");
        Config::Set("support_mail", "someone-else@example.com");
        logId = Log::AddListener([this](LogType, const std::string& l) {
            std::lock_guard lock(mutex);
            lines.push_back(l);
        });
    }
    void TearDown() override {
        Log::RemoveListener(logId);
        Config::Reset();
    }
    bool Logged(const std::string& start) {
        std::lock_guard lock(mutex);
        for (const auto& l : lines)
            if (l.rfind(start, 0) == 0) return true;
        return false;
    }
    bool StepUntilLogged(const std::string& start, double seconds = 15) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            if (Logged(start)) return true;
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }
    void Send(const std::string& text) {
        Tap("SettingButton");
        Obj("SupportText").get<InputField>()->setText(text);
        Tap("SupportSend");
    }

    std::mutex mutex;
    std::vector<std::string> lines;
    int logId = -1;
};

TEST_F(SupportMailTest, TheMessageReachesTheSupportMailboxOnly) {
    test::SmtpServer smtp;
    test::ServerProcess server({{"KAVREL_SERVER_SMTP_URL", smtp.Url()},
                                {"KAVREL_SERVER_SMTP_CA_FILE", test::TestCerts::Get().ca.string()},
                                {"KAVREL_SERVER_MAIL_FROM", "game@kavrel.test"},
                                {"KAVREL_SERVER_SUPPORT_MAILBOX", "support@kavrel.test"}});
    Config::Set("service_url", server.BaseUrl());
    OpenGarage();
    Send("ماشین من گم شد\nخط دوم");
    EXPECT_TRUE(Logged("Email sent!"));
    ASSERT_TRUE(StepUntilLogged("WWW Success!: OK"));
    ASSERT_TRUE(smtp.WaitFor("خط دوم"));
    std::string inbox = smtp.Inbox();
    EXPECT_NE(inbox.find("RCPT TO support@kavrel.test"), std::string::npos) << inbox;
    EXPECT_EQ(inbox.find("someone-else"), std::string::npos) << inbox;
}

TEST_F(SupportMailTest, ARelayThatCannotBeReachedIsLogged) {
    Config::Set("service_url", "https://127.0.0.1:1");
    OpenGarage();
    Send("");
    EXPECT_TRUE(StepUntilLogged("WWW Error: "));
    EXPECT_FALSE(Logged("WWW Success!"));
}

TEST_F(SupportMailTest, SentDirectlyItGoesToTheSupportMailboxOverStartTls) {
    test::SmtpServer smtp;
    Config::Set("mail_direct", "on");
    Config::Set("smtp_url", smtp.Url());
    OpenGarage();
    Send("پیام مستقیم");
    ASSERT_TRUE(StepUntilLogged("Email sent!"));
    EXPECT_FALSE(Logged("Email error: "));
    // Not through the relay (the garage's update check may log its own "WWW Error").
    EXPECT_FALSE(Logged("WWW Success!"));
    EXPECT_FALSE(Logged("WWW Error: the mail relay"));
    ASSERT_TRUE(smtp.WaitFor("پیام مستقیم"));
    std::string inbox = smtp.Inbox();
    EXPECT_NE(inbox.find("RCPT TO someone-else@example.com"), std::string::npos) << inbox;
    EXPECT_NE(inbox.find("Subject: Email Title"), std::string::npos) << inbox;
}

TEST_F(SupportMailTest, ADirectSendThatFailsIsLoggedAndItsPasswordNeverIs) {
    test::TempDir dir;
    test::WriteText(dir.path() / "smtp.pass", "s3cret-Pa55\n");
    struct Case {
        const char* what;
        std::string url;
    };
    test::SmtpServer smtp;  // takes no login: a password it cannot use fails the send
    for (const Case& c : {Case{"refused login", smtp.Url()}, Case{"no server", "smtp://127.0.0.1:1"},
                          Case{"not an smtp address", "http://127.0.0.1:1"}}) {
        SCOPED_TRACE(c.what);
        {
            std::lock_guard lock(mutex);
            lines.clear();
        }
        Config::Set("mail_direct", "on");
        Config::Set("smtp_url", c.url);
        Config::Set("smtp_password_file", (dir.path() / "smtp.pass").string());
        OpenGarage();
        Send("x");
        ASSERT_TRUE(StepUntilLogged("Email sent!"));
        EXPECT_TRUE(Logged("Email error: "));
        std::lock_guard lock(mutex);
        for (const auto& l : lines) EXPECT_EQ(l.find("s3cret"), std::string::npos) << l;
    }
}

}  // namespace
}  // namespace kavrel
