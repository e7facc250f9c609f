// Gift codes as players redeem them: the shipped game's console in the garage's settings panel,
// against a real kavrel-server on loopback over TLS with codes made by the operators' command.
#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/server/ServerHarness.hpp"
#include "tests/support/RunProcess.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel {
namespace {

namespace fs = std::filesystem;

constexpr const char* kReceived = "هدایا دریافت شد .";
constexpr const char* kUsed = "این کد قبلا استفاده شده";
constexpr const char* kWrongLocal = "کد اشتباه می باشد";
constexpr const char* kWrongService = "کد اشتباه میباشد";

class GiftRedeemFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::MakeTempDir("gift-flow");
        test::WriteText(fs::path(dir) / "api.key", server.apiKey() + "\n");
    }
    void TearDown() override { fs::remove_all(dir); }

    void Gift(const std::string& args) {
        const test::TestCerts& certs = test::TestCerts::Get();
        std::string cmd = "KAVREL_SERVER_API_KEY=" + test::ShellQuote(server.apiKey()) +
                          " KAVREL_SERVER_DB=" + test::ShellQuote((server.workDir() / "saves.db").string()) +
                          " KAVREL_SERVER_TLS_CERT=" + test::ShellQuote(certs.cert.string()) +
                          " KAVREL_SERVER_TLS_KEY=" + test::ShellQuote(certs.key.string()) +
                          " " KAVREL_BINARY_DIR "/server/kavrel-server gift " + args + " >/dev/null 2>&1";
        ASSERT_EQ(std::system(cmd.c_str()), 0) << args;
    }

    // One device (its own data folder) plays `steps` after opening the settings panel.
    std::vector<std::string> Play(const std::string& device, const std::vector<std::string>& commands,
                                  std::string* log = nullptr) {
        std::string script = "until-scene Garage 60\nframes 30\npress ok\nseconds 1\npress SettingButton\n";
        for (const auto& c : commands) script += c + "\n";
        script += "quit\n";
        std::string data = dir + "/" + device;
        fs::create_directories(data);
        std::vector<std::string> argv = {KAVREL_BINARY_DIR "/kavrel",
                                         "--headless",
                                         "--data-dir",
                                         data,
                                         "--set",
                                         "network=on",
                                         "--set",
                                         "service_url=" + server.BaseUrl(),
                                         "--set",
                                         "api_key_file=" + dir + "/api.key",
                                         "--set",
                                         "ca_file=" + test::TestCerts::Get().ca.string(),
                                         "--set",
                                         "instagram_url=https://instagram.com/kavrel",
                                         "--set",
                                         "telegram_support_url=https://t.me/kavrel"};
        argv.insert(argv.end(), extra.begin(), extra.end());
        argv.insert(argv.end(), {"--script", "-"});
        auto r = test::RunProcess(argv, script, data);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        if (log) *log = r.err;
        auto lines = test::AnswerLines(r.out);
        EXPECT_GE(lines.size(), 5u) << r.out;
        // The panel is open before the device's own commands.
        if (lines.size() >= 5) {
            EXPECT_EQ(lines[4], "pressed") << r.out;
        }
        return lines.size() >= 5 ? std::vector<std::string>(lines.begin() + 5, lines.end() - 1)
                                 : std::vector<std::string>{};
    }

    test::ServerProcess server;
    std::string dir;
    std::vector<std::string> extra;  // more arguments for the game
};

TEST_F(GiftRedeemFlow, ASingleUseCodePaysOneDeviceAndTheNextIsToldItIsUsed) {
    Gift("add WELCOME1 --coins 100 --diamonds 3 --cars 3,7");
    std::string log;
    auto first = Play("phone-a",
                      {"get int Coins", "get int Diamonds", "redeem WELCOME1", "get int Coins",
                       "get int Diamonds", "get int YourCars3", "get int YourCars7", "get int YourCars4",
                       "get int numberKeyUseds", "get string stringKeyUseds0"},
                      &log);
    ASSERT_EQ(first.size(), 10u);
    int coins = std::stoi(first[0]), diamonds = std::stoi(first[1]);
    EXPECT_EQ(first[2], kReceived);
    EXPECT_EQ(std::stoi(first[3]), coins + 100);
    EXPECT_EQ(std::stoi(first[4]), diamonds + 3);
    EXPECT_EQ(first[5], "1");
    EXPECT_EQ(first[6], "1");
    EXPECT_NE(first[7], "1");
    EXPECT_EQ(first[8], "1");
    EXPECT_EQ(first[9], "WELCOME1");
    EXPECT_NE(log.find("CodeRemoved"), std::string::npos) << log;
    EXPECT_EQ(log.find(server.apiKey()), std::string::npos) << "the key is never logged";

    auto second =
        Play("phone-b", {"get int Coins", "redeem WELCOME1", "get int Coins", "get int numberKeyUseds"});
    ASSERT_EQ(second.size(), 4u);
    EXPECT_EQ(second[1], kUsed);
    EXPECT_EQ(second[2], second[0]);
    EXPECT_NE(second[3], "1");
}

TEST_F(GiftRedeemFlow, AnUnlimitedCodePaysEachDeviceOnce) {
    Gift("add OPENDAY --diamonds 5 --unlimited");
    for (const char* phone : {"phone-a", "phone-b"}) {
        SCOPED_TRACE(phone);
        auto a = Play(phone, {"get int Diamonds", "redeem OPENDAY", "get int Diamonds", "seconds 1",
                              "redeem OPENDAY", "get int Diamonds"});
        ASSERT_EQ(a.size(), 6u);
        EXPECT_EQ(a[1], kReceived);
        EXPECT_EQ(std::stoi(a[2]), std::stoi(a[0]) + 5);
        // The second time the device knows the gift's name and asks nobody.
        EXPECT_EQ(a[4], kUsed);
        EXPECT_EQ(a[5], a[2]);
    }
}

TEST_F(GiftRedeemFlow, ShortUnknownAndUnreachableCodesEndWithTheButtonUsable) {
    std::string log;
    auto a = Play(
        "phone-a",
        {"redeem abc", "press CheckKeyButton", "seconds 1", "redeem ABCD", "seconds 1", "redeem NOSUCHCODE"},
        &log);
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0], kWrongLocal);
    EXPECT_EQ(a[1], "pressed") << "a code refused on the device leaves the button usable";
    EXPECT_EQ(a[3], kWrongService) << "four characters are sent to the service";
    EXPECT_EQ(a[5], kWrongService);
    EXPECT_EQ(log.find("WWW Error"), std::string::npos) << log;
    // Only the two long enough were asked about.
    EXPECT_NE(server.Log().find("/kavrel/gifts.php"), std::string::npos);

    // A gift service that cannot be reached: nothing shown, the button usable again, the failure
    // logged.
    extra = {"--set", "gift_service_url=https://127.0.0.1:1"};
    auto b = Play("phone-b", {"redeem WELCOME1", "press CheckKeyButton"}, &log);
    ASSERT_EQ(b.size(), 2u);
    EXPECT_EQ(b[0], "no answer");
    EXPECT_EQ(b[1], "pressed");
    EXPECT_NE(log.find("WWW Error: "), std::string::npos) << log;
}

TEST_F(GiftRedeemFlow, SocialLinksOpenAndPayOnce) {
    auto a = Play("phone-a", {"get int Coins", "press InstaButton", "get int Coins", "press InstaButton",
                              "get int Coins", "press TelegramButton", "get int Coins",
                              "get bool InstaGetCoin", "get bool TelegGetCoin", "links"});
    ASSERT_EQ(a.size(), 10u);
    int coins = std::stoi(a[0]);
    EXPECT_EQ(std::stoi(a[2]), coins + 100);
    EXPECT_EQ(std::stoi(a[4]), coins + 100);
    EXPECT_EQ(std::stoi(a[6]), coins + 200);
    EXPECT_EQ(a[7], "true");
    EXPECT_EQ(a[8], "true");
    EXPECT_EQ(a[9], "https://instagram.com/kavrel https://instagram.com/kavrel https://t.me/kavrel");
}

// Every setter writes its key, and the garage applies it again when it opens.
TEST_F(GiftRedeemFlow, SettersAreStoredAndShownAgainWhenTheGarageOpens) {
    auto a = Play("phone-a",
                  {"get float CarSound", "press SensorSteer", "press GamepadController", "press highGraphic",
                   "press manuGear", "press gradlePedal", "slider steerSensSlider 1.4",
                   "slider CarVolumeSlider 0.25", "slider UiVolumeSlider 0.5", "get int Controller",
                   "get int DeviceController", "get int Graphic", "get bool GearboxType", "get bool GasPedal",
                   "get float SteerSens", "get float CarSound", "get float UiSound", "get bool Music0"});
    ASSERT_EQ(a.size(), 18u);
    EXPECT_EQ(a[0], "1") << "an absent volume is written as full";
    EXPECT_EQ(a[9], "2");
    EXPECT_EQ(a[10], "2");
    EXPECT_EQ(a[11], "2");
    EXPECT_EQ(a[12], "true");
    EXPECT_EQ(a[13], "true");
    EXPECT_EQ(a[14], "0.7");
    EXPECT_EQ(a[15], "0.25");
    EXPECT_EQ(a[16], "0.5");
    EXPECT_EQ(a[17], "true");

    // The chosen button of each row is the one not pressable.
    auto b = Play("phone-a",
                  {"ui steerSensSlider", "ui CarVolumeSlider", "press SensorSteer", "press GamepadController",
                   "press highGraphic", "press manuGear", "press gradlePedal"});
    ASSERT_EQ(b.size(), 7u);
    EXPECT_NE(b[0].find("value=1.4"), std::string::npos) << b[0];
    EXPECT_NE(b[1].find("value=0.25"), std::string::npos) << b[1];
    for (std::size_t i = 2; i < b.size(); ++i) EXPECT_EQ(b[i], "not pressable") << i;
}

}  // namespace
}  // namespace kavrel
