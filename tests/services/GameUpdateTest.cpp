// The update check against a loopback update service over TLS: the offer, the forced offer,
// equal versions and an answer too late.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "content/Content.hpp"  // the garage fixture opens the real scene
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "services/GameUpdate.hpp"
#include "tests/garage/GarageSceneFixture.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/LoopbackServer.hpp"

namespace kavrel {
namespace {

using test::Answer;
using test::LoopbackServer;
using test::SeenRequest;

TEST(UpdateVersions, ArePartByPartNumbers) {
    EXPECT_TRUE(IsOlderVersion("2.3", "2.4"));
    EXPECT_FALSE(IsOlderVersion("2.4", "2.4"));
    EXPECT_FALSE(IsOlderVersion("2.4", "2.4.0"));
    EXPECT_FALSE(IsOlderVersion("2.5", "2.4"));
    EXPECT_TRUE(IsOlderVersion("1.9", "1.10"));
    EXPECT_TRUE(IsOlderVersion("1.0.0", "1.0.1"));
    for (const char* bad : {"", "2.x", "2..4", "-1", "v2", "2.4 "})
        EXPECT_FALSE(IsOlderVersion("1.0", bad)) << bad;
}

// The application's version with its last part one higher.
std::string NextVersion() {
    std::string v = Application::version();
    auto dot = v.rfind('.');
    std::string last = dot == std::string::npos ? v : v.substr(dot + 1);
    return (dot == std::string::npos ? "" : v.substr(0, dot + 1)) + std::to_string(std::stol(last) + 1);
}

class UpdateCheckTest : public test::GarageSceneTest {
  protected:
    void SetUp() override {
        GarageSceneTest::SetUp();
        Config::Reset();
        Config::Set("network", "on");
        Config::Set("ca_file", test::TestCerts::Get().ca.string());
        const auto& certs = test::TestCerts::Get();
        service = std::make_unique<LoopbackServer>([this](const SeenRequest&) { return reply; },
                                                   certs.cert.string(), certs.key.string());
        Config::Set("service_url", service->url());
        // The garage would also ask this service for its ads; here it answers the update check only.
        Config::Set("ads_enabled", "off");
        GameUpdate::ForgetLaunchCheck();
    }
    void TearDown() override { Config::Reset(); }

    // Opens the garage and lets `seconds` of real time pass.
    void OpenAndWait(double seconds) {
        OpenGarage();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < end) {
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }
    std::string Offer(int force) {
        return R"({"gameVersion":")" + NextVersion() + R"(","forceUpdate":)" + std::to_string(force) +
               R"(,"changeLogs":"ماشین‌های تازه"})";
    }

    Answer reply;
    std::unique_ptr<LoopbackServer> service;
};

TEST_F(UpdateCheckTest, ANewerVersionIsOfferedWithItsNotesAndDismissButton) {
    reply = {200, Offer(0)};
    OpenAndWait(1.5);
    ASSERT_TRUE(Shown("UpdatePanel"));
    EXPECT_EQ(TextOf("ChangeLogs"), "ماشین‌های تازه");
    EXPECT_TRUE(Shown("UpdateLater"));
    ASSERT_EQ(service->requests().size(), 1u);
    EXPECT_EQ(service->requests()[0].target, "/kavrel/gameupdate.php");
    Tap("UpdateLater");
    EXPECT_FALSE(Shown("UpdatePanel"));
    // Once per launch: the garage opened again does not ask again.
    OpenAndWait(0.3);
    EXPECT_EQ(service->requests().size(), 1u);
    EXPECT_FALSE(Shown("UpdatePanel"));
}

TEST_F(UpdateCheckTest, AForcedUpdateHasNoWayToDismissIt) {
    reply = {200, Offer(1)};
    OpenAndWait(1.5);
    ASSERT_TRUE(Shown("UpdatePanel"));
    EXPECT_FALSE(Shown("UpdateLater"));
    EXPECT_TRUE(Shown("UpdateButton"));
}

TEST_F(UpdateCheckTest, EqualVersionsLateAnswersAndNoNetworkShowNothing) {
    reply = {200, R"({"gameVersion":")" + Application::version() + R"(","forceUpdate":1,"changeLogs":"x"})"};
    OpenAndWait(1.5);
    EXPECT_FALSE(Shown("UpdatePanel"));

    GameUpdate::ForgetLaunchCheck();
    reply = {200, Offer(0)};
    reply.delaySeconds = 4;
    OpenAndWait(5);
    EXPECT_FALSE(Shown("UpdatePanel")) << "an answer after 3 s is not waited for";

    GameUpdate::ForgetLaunchCheck();
    Config::Set("network", "off");
    reply.delaySeconds = 0;
    std::size_t asked = service->requests().size();
    OpenAndWait(1);
    EXPECT_FALSE(Shown("UpdatePanel"));
    EXPECT_EQ(service->requests().size(), asked);
}

}  // namespace
}  // namespace kavrel
