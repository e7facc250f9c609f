// The settings panel's gift box against replies the real service never gives (a loopback
// server over TLS answers what each case needs), and the reply checks on their own.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "content/Content.hpp"  // the garage fixture opens the real scene
#include "garage/GarageMusic.hpp"
#include "garage/SharedData.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Config.hpp"
#include "platform/files/Device.hpp"
#include "platform/render/Render.hpp"
#include "playerdata/Coin.hpp"
#include "services/GarageSetting.hpp"
#include "services/GiftCode.hpp"
#include "tests/garage/GarageSceneFixture.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/LoopbackServer.hpp"

namespace kavrel {
namespace {

using test::Answer;
using test::LoopbackServer;
using test::SeenRequest;

TEST(GiftCodeReply, ReadsTheServiceObjectAndRefusesWhatCannotBeTrusted) {
    std::string why;
    auto g = ParseGiftCode(
        R"({"giftName":"Nowruz","coins":500,"diamonds":20,"unlimited":1,"used":1,"usedBy":"x","carId":"3,7"})",
        why);
    ASSERT_TRUE(g) << why;
    EXPECT_EQ(g->giftName, "Nowruz");
    EXPECT_EQ(g->coins, 500);
    EXPECT_EQ(g->diamonds, 20);
    EXPECT_EQ(g->unlimited, 1);
    EXPECT_EQ(g->used, 1);
    EXPECT_EQ(g->carId, "3,7");
    auto sparse = ParseGiftCode(R"({"giftName":"A"})", why);
    ASSERT_TRUE(sparse);
    EXPECT_EQ(sparse->coins, 0);
    EXPECT_EQ(sparse->carId, "");

    for (const std::string& bad :
         std::vector<std::string>{std::string("0"), std::string("[1]"), std::string("{\"giftName\":\"A\""),
                                  std::string(R"({"giftName":"A","coins":"100"})"),
                                  std::string(R"({"giftName":"A","coins":99999999999})"),
                                  std::string(R"({"giftName":"A","diamonds":-20000000})"),
                                  std::string(R"({"giftName":"A","carId":3})"), std::string(R"({"coins":5})"),
                                  R"({"giftName":"A","x":")" + std::string(5000, 'x') + "\"}"})
        EXPECT_FALSE(ParseGiftCode(bad, why)) << bad;

    EXPECT_EQ(GiftCars("3,7", 10), (std::vector<int>{3, 7}));
    EXPECT_EQ(GiftCars("", 10), std::vector<int>{});
    EXPECT_EQ(GiftCars("3,x,99,-1,7,3, 4", 10), (std::vector<int>{3, 7}));
}

class GiftBoxTest : public test::GarageSceneTest {
  protected:
    void SetUp() override {
        GarageSceneTest::SetUp();
        Config::Reset();
        Config::Set("network", "on");
        Config::Set("api_key", "game-key");
        Config::Set("ca_file", test::TestCerts::Get().ca.string());
        const auto& certs = test::TestCerts::Get();
        service = std::make_unique<LoopbackServer>(
            [this](const SeenRequest& req) {
                if (req.body.find("setGift=") != std::string::npos) return Answer{200, "OK"};
                return reply;
            },
            certs.cert.string(), certs.key.string());
        Config::Set("service_url", service->url());
        OpenGarage();
        gs = FindObjectOfType<GarageSetting>(true);
        ASSERT_NE(gs, nullptr);
    }
    void TearDown() override { Config::Reset(); }

    // Types the code, presses the check and waits for the button to come back.
    std::string Redeem(const std::string& code) {
        engine->StepFrames(70);  // past the second between checks
        gs->KeyInputField->setText(code);
        gs->ChekFreeKey();
        auto end = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!gs->CheckKeyButton->interactable && std::chrono::steady_clock::now() < end) {
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return gs->Error_Window->text;
    }
    int GiftRequests() const {
        int n = 0;
        for (const auto& r : service->requests())
            if (r.body.find("readGift=") != std::string::npos) ++n;
        return n;
    }

    Answer reply{200, "0"};
    std::unique_ptr<LoopbackServer> service;
    GarageSetting* gs = nullptr;
};

TEST_F(GiftBoxTest, PaysWhatTheReplyGrantsAndNothingItMustNot) {
    engine->StepFrames(70);  // the first visit's welcome coins are in
    int coins = PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins),
        diamonds = PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds);
    reply = {200, R"({"giftName":"Cars","coins":-50,"diamonds":0,"unlimited":0,"used":0,"carId":"3,7"})"};
    EXPECT_EQ(Redeem("CARS"), GarageSetting::kReceived);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins), coins) << "negative coins add nothing";
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds), diamonds);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(3)), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(7)), 1);
    EXPECT_EQ(shared().Cars[3].bought, 1);
    EXPECT_EQ(shared().Cars[7].bought, 1);
    EXPECT_NE(PlayerStore::GetInt(Keys::YourCars(4)), 1);
    // The single-use code was marked with this device.
    bool marked = false;
    for (const auto& r : service->requests())
        marked |= r.body.find("setGift=CARS&setDevice=" + Device::uniqueIdentifier()) != std::string::npos;
    EXPECT_TRUE(marked);

    // An unlimited code the service calls used is still paid; no mark is sent for it.
    std::size_t before = service->requests().size();
    reply = {200, R"({"giftName":"Open","coins":10,"unlimited":1,"used":1,"carId":""})"};
    EXPECT_EQ(Redeem("OPEN1"), GarageSetting::kReceived);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins), coins + 10);
    EXPECT_EQ(service->requests().size(), before + 1);

    // Its name is now known on the device: typed again, nobody is asked.
    int asked = GiftRequests();
    EXPECT_EQ(Redeem("Open"), GarageSetting::kUsedCode);
    EXPECT_EQ(GiftRequests(), asked);

    // A used single-use code and a reply that cannot be trusted pay nothing.
    reply = {200, R"({"giftName":"Gone","coins":10,"unlimited":0,"used":1})"};
    EXPECT_EQ(Redeem("GONE"), GarageSetting::kUsedCode);
    reply = {200, R"({"giftName":"Huge","coins":2000000000,"unlimited":0,"used":0})"};
    EXPECT_EQ(Redeem("HUGE"), "");
    reply = {200, std::string(5000, ' ') + "{}"};
    EXPECT_EQ(Redeem("LONG"), "");
    reply = {500, "oops"};
    EXPECT_EQ(Redeem("FAIL"), "");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins), coins + 10);
    EXPECT_EQ(PlayerStore::GetInt(Keys::numberKeyUseds), 2);
}

TEST_F(GiftBoxTest, ShortCodesAndNoNetworkAreRefusedWithoutARequest) {
    EXPECT_EQ(Redeem("abc"), GarageSetting::kWrongCode);
    EXPECT_EQ(GiftRequests(), 0);
    EXPECT_EQ(Redeem("abcd"), GarageSetting::kWrongCodeService) << "four characters are asked about";
    EXPECT_EQ(GiftRequests(), 1);
    Config::Set("network", "off");
    EXPECT_EQ(Redeem("abcde"), GarageSetting::kNoInternet);
    EXPECT_EQ(GiftRequests(), 1);
    // The gift service is reached over https only: the key travels in the form.
    Config::Set("network", "on");
    Config::Set("service_url", "http://127.0.0.1:" + std::to_string(service->port()));
    SceneManager::LoadScene("Garage");
    engine->StepFrames(3);
    gs = FindObjectOfType<GarageSetting>(true);
    ASSERT_NE(gs, nullptr);
    EXPECT_EQ(Redeem("abcdef"), "");
    EXPECT_EQ(GiftRequests(), 1);
}

TEST_F(GiftBoxTest, SettersApplyAtOnce) {
    gs->Controller(2);
    EXPECT_EQ(CarControllerSettings::mobileSteering(), MobileSteering::Tilt);
    gs->DeviceControllerSet(2);
    EXPECT_EQ(CarControllerSettings::controllerType(), ControllerType::Custom);
    gs->DeviceControllerSet(1);
    EXPECT_EQ(CarControllerSettings::controllerType(), ControllerType::Keyboard);
    gs->GraphicSet(1);
    EXPECT_EQ(QualitySettings::GetQualityLevel(), 1);
    gs->SelectGearboxType(1);
    EXPECT_FALSE(CarControllerSettings::automaticGear());
    gs->SelectGearboxType(0);
    EXPECT_TRUE(CarControllerSettings::automaticGear());
    gs->Change_Steer_Sensivity(1.4f);
    EXPECT_FLOAT_EQ(CarControllerSettings::tiltSensitivity(), 0.7f);
    // Ids outside 0-2 are stored only.
    gs->Controller(7);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Controller), 7);
    EXPECT_EQ(CarControllerSettings::mobileSteering(), MobileSteering::Tilt);
    // The interface volume is what the garage's sources play at.
    gs->change_Ui_Sound(0.2f);
    ASSERT_TRUE(gs->GM && gs->GM->Garage_Music);
    EXPECT_FLOAT_EQ(gs->GM->Garage_Music->volume(), 0.2f);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::CarSound), 1.0f);
}

}  // namespace
}  // namespace kavrel
