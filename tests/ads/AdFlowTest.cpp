// Ads as players meet them, through the shipped game's console against a real kavrel-server
// whose creatives the operators' command made: rewarded offers in the garage and the city, the
// billboards on the road, and a game with ads switched off.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/AdService.hpp"
#include "tests/support/RunProcess.hpp"
#include "tests/support/TestEngine.hpp"

namespace kavrel {
namespace {

namespace fs = std::filesystem;

// The welcome, then into the car shop's first car.
const std::vector<std::string> kToCarShop = {"until-scene Garage 60", "frames 30", "press ok",
                                             "press CarShopButton", "frames 90"};
// From the car shop into the city, by watching the test drive's ad to its end.
const std::vector<std::string> kTestDrive = {"ad wait testdrive 30", "press testDriveButton", "seconds 2.5",
                                             "press AdClose",        "until-scene map0 60",   "frames 30"};

class AdFlow : public ::testing::Test {
  protected:
    void SetUp() override {
        dir = test::MakeTempDir("ad-flow");
        ASSERT_EQ(ads.Command("add spring --image " + ads.Picture("spring.png", 64, 32) + " --headline " +
                              test::ShellQuote("جشنواره بهاره") + " --action " + test::ShellQuote("بیشتر") +
                              " --click https://example.com/spring"),
                  0);
    }
    void TearDown() override { fs::remove_all(dir); }

    // One game process plays `commands` after `before`; the answers to `commands`.
    std::vector<std::string> Play(const std::vector<std::string>& before,
                                  const std::vector<std::string>& commands,
                                  const std::vector<std::string>& settings = {}) {
        std::string script;
        for (const auto& c : before) script += c + "\n";
        for (const auto& c : commands) script += c + "\n";
        script += "quit\n";
        std::vector<std::string> argv = {KAVREL_BINARY_DIR "/kavrel", "--headless", "--data-dir",
                                         dir + "/data"};
        for (const auto& a : ads.GameArgs()) argv.push_back(a);
        for (const auto& s : settings) argv.insert(argv.end(), {"--set", s});
        argv.insert(argv.end(), {"--script", "-"});
        auto r = test::RunProcess(argv, script, dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto lines = test::AnswerLines(r.out);
        EXPECT_EQ(lines.size(), before.size() + commands.size() + 1) << r.out;
        if (lines.size() < before.size() + 1) return {};
        return std::vector<std::string>(lines.begin() + static_cast<long>(before.size()), lines.end() - 1);
    }

    test::AdService ads{2};
    std::string dir;
};

TEST_F(AdFlow, GarageOffersPayOnceOnAWatchedAdAndNothingOnAnEarlyClose) {
    auto a =
        Play({"until-scene Garage 60", "frames 30", "press ok"},
             {"get int Coins", "get int Diamonds", "ad wait coin 30", "press ShopButton",
              // Closed at once: nothing paid, no reward panel, and the offer waits for its next ad.
              "press coinAdButton", "ui AdPanel/AdHeadline", "press AdClose", "get int Coins",
              "ui coinGetRewardPanel/Box/Message", "press coinAdButton",
              // Watched: 100 coins once, however often the close is pressed.
              "ad wait coin 30", "press coinAdButton", "seconds 2.5", "press AdClose", "press AdClose",
              "get int Coins", "ui coinGetRewardPanel/Box/Message", "press coinGetRewardPanel/Box/Close",
              // The diamond likewise.
              "ad wait diamond 30", "press diamondAdButton", "seconds 2.5", "press AdClose",
              "get int Diamonds", "press diamondGetRewardPanel/Box/Close", "press CloseShop",
              "ad wait native 30", "ui nativeObject/Headline", "ad wait interstitial 30",
              "press interstitialBut", "ui AdPanel/AdHeadline", "press AdClose", "ui interstitialBut/Label"});
    ASSERT_EQ(a.size(), 32u);
    const int coins = std::stoi(a[0]), diamonds = std::stoi(a[1]);
    EXPECT_EQ(a[2], "loaded");
    EXPECT_EQ(a[4], "pressed");
    EXPECT_EQ(a[5], "AdHeadline shown=1 text=\"جشنواره بهاره\"");
    EXPECT_EQ(a[6], "pressed");
    EXPECT_EQ(std::stoi(a[7]), coins);
    EXPECT_NE(a[8].find("shown=0"), std::string::npos) << a[8];
    EXPECT_EQ(a[9], "not pressable");
    EXPECT_EQ(a[10], "loaded");
    EXPECT_EQ(a[11], "pressed");
    EXPECT_EQ(a[13], "pressed");
    EXPECT_EQ(a[14], "not shown");
    EXPECT_EQ(std::stoi(a[15]), coins + 100);
    EXPECT_EQ(a[16], "Message shown=1 text=\"۱۰۰ سکه دریافت شد\"");
    EXPECT_EQ(a[18], "loaded");
    EXPECT_EQ(std::stoi(a[22]), diamonds + 1);
    EXPECT_EQ(a[23], "pressed");
    EXPECT_EQ(a[25], "loaded");
    EXPECT_EQ(a[26], "Headline shown=1 text=\"جشنواره بهاره\"");
    EXPECT_EQ(a[27], "loaded");
    EXPECT_EQ(a[28], "pressed");
    EXPECT_EQ(a[29], "AdHeadline shown=1 text=\"جشنواره بهاره\"");
    EXPECT_EQ(a[31].rfind("Label shown=0", 0), 0u) << a[31];
}

TEST_F(AdFlow, InTheCityTheBillboardsShowTheirAdsAndTheSuspensionIsRefilled) {
    std::vector<std::string> before = kToCarShop;
    before.insert(before.end(), kTestDrive.begin(), kTestDrive.end());
    auto a =
        Play(before,
             {"get bool TimerPlaying", "ad wait billboard1 30", "ad billboard 1",
              // Driving up to the board opens its panel; leaving closes it.
              "place PlayerCar at Billboards/Billboard0 0 0.5 12 180", "frames 60", "ui ad1Object/Headline",
              "place PlayerCar at Billboards/Billboard0 0 0.5 60 180", "frames 60", "ui ad1Object/Headline",
              // The air suspension's charge from the pause menu's offer.
              "get int SelectedCarMulti", "ad wait penomatic 30", "press StopButon", "press PenomaticBut",
              "press penuAdBtn", "seconds 2.5", "press AdClose", "ui penumaticGetRewardPanel/Box/Message"});
    ASSERT_EQ(a.size(), 17u);
    EXPECT_EQ(a[0], "true") << "the watched test-drive ad started the timed drive";
    EXPECT_EQ(a[1], "loaded");
    EXPECT_EQ(a[2], "ad 64x32");
    EXPECT_EQ(a[5], "Headline shown=1 text=\"جشنواره بهاره\"");
    EXPECT_NE(a[8].find("shown=0"), std::string::npos) << a[8];
    EXPECT_EQ(a[10], "loaded");
    EXPECT_EQ(a[13], "pressed");
    EXPECT_EQ(a[15], "pressed");
    EXPECT_EQ(a[16], "Message shown=1 text=\"کمک فنر شارژ شد\"");
    auto charge = Play({"until-scene Garage 60"}, {"get float PenomaticCharge" + a[9]});
    ASSERT_EQ(charge.size(), 1u);
    EXPECT_EQ(charge[0], "1000");
}

TEST_F(AdFlow, ABillboardWithoutAnAdKeepsItsPictureAndNeverOpensItsPanel) {
    // The service serves no creative for the second billboard.
    ASSERT_EQ(ads.Command("remove spring"), 0);
    ASSERT_EQ(ads.Command("add drive --image " + ads.Picture("drive.png") +
                          " --headline Drive --action Go --click https://example.com/drive"
                          " --placements testdrive,billboard1,billboard3"),
              0);
    std::vector<std::string> before = kToCarShop;
    before.insert(before.end(), kTestDrive.begin(), kTestDrive.end());
    auto a = Play(before, {"ad wait billboard1 30", "ad wait billboard2 2", "ad billboard 2",
                           "place PlayerCar at Billboards/Billboard1 0 0.5 12 180", "frames 60",
                           "ui ad2Object/Headline"});
    ASSERT_EQ(a.size(), 6u);
    EXPECT_EQ(a[0], "loaded");
    EXPECT_EQ(a[1], "not loaded");
    EXPECT_EQ(a[2], "default");
    EXPECT_EQ(a[5].rfind("Headline shown=0", 0), 0u) << a[5];
}

TEST_F(AdFlow, WithAdsOffNoAdButtonShows) {
    auto a = Play({"until-scene Garage 60", "frames 30", "press ok"},
                  {"press ShopButton", "ui coinAdButton/Label", "ui diamondAdButton/Label", "press CloseShop",
                   "ui interstitialBut/Label", "ui nativeObject/Headline", "press CarShopButton", "frames 90",
                   "ui testDriveButton/Label", "ad wait coin 1"},
                  {"ads_enabled=off"});
    ASSERT_EQ(a.size(), 10u);
    EXPECT_EQ(a[0], "pressed");
    for (size_t i : {1u, 2u, 4u, 5u, 8u}) EXPECT_NE(a[i].find("shown=0"), std::string::npos) << a[i];
    EXPECT_EQ(a[9], "not loaded");
}

}  // namespace
}  // namespace kavrel
