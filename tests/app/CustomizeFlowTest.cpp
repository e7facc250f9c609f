// A player dresses and tunes a car through the shipped executable's console: a rim bought on
// one car, paint with the stock spoiler, a stance tried and cancelled, a plate bought and then
// left off, the sticker pack and two stickers, a body-kit part, an engine step, a refused
// purchase and a cancelled paint. A restart shows everything kept and nothing cancelled.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "customize/UpgradeManager.hpp"
#include "tests/app/HeadlessGame.hpp"
#include "tests/support/RunProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

struct Step {
    std::string command;
    std::optional<std::string> answer;  // unchecked when empty
};

constexpr int kCar = 3;

class CustomizeFlowApp : public ::testing::Test {
  protected:
    void SetUp() override { dir = test::MakeTempDir("customize-flow"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    std::vector<std::string> Play(const std::vector<Step>& steps, const std::string& tag) {
        std::string script;
        for (const auto& s : steps) script += s.command + "\n";
        script += "quit\n";
        const std::string file = dir + "/" + tag + ".txt";
        std::FILE* f = std::fopen(file.c_str(), "w");
        EXPECT_NE(f, nullptr);
        if (!f) return {};
        std::fputs(script.c_str(), f);
        std::fclose(f);
        auto r = test::RunProcess(test::HeadlessGame(dir, file), "", dir);
        EXPECT_EQ(r.exitCode, 0) << r.out;
        auto lines = test::AnswerLines(r.out);
        EXPECT_EQ(lines.size(), steps.size() + 1) << r.out;
        for (size_t i = 0; i < steps.size() && i < lines.size(); ++i)
            if (steps[i].answer) {
                EXPECT_EQ(lines[i], *steps[i].answer) << tag << ": " << steps[i].command;
            }
        return lines;
    }

    std::string dir;
};

TEST_F(CustomizeFlowApp, KeptChangesSurviveARestartAndCancelledOnesNever) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    const CarManager& entry = cat.Cars[kCar];
    const int rimCost = cat.Rims[5].rim_Cost;
    ASSERT_EQ(cat.Rims[5].buyWith, 0);
    const int rpmCost = cat.upgrades.RpmUpgradeCost[0];
    const int rpmStep1 = UpgradeManager::StepValues(entry.DefaultRPM, entry.MaxRPM)[1];
    const int coinsLeft = 5000 - rimCost - rpmCost;
    // A spoiler dearer than what is left, for the refusal.
    int dearSpoiler = -1;
    for (size_t i = 1; i < cat.Spoilers.size() && dearSpoiler < 0; ++i)
        if (cat.Spoilers[i].spoiler_Cost > coinsLeft) dearSpoiler = static_cast<int>(i);
    ASSERT_GE(dearSpoiler, 0);
    const std::string red = "FF0000FF";

    const std::vector<Step> first = {
        {"set int SavedCar 3", "ok"},
        {"set int YourCars3 1", "ok"},
        {"until-scene Garage 60", "Garage"},
        {"frames 90", "ok"},
        {"get int UpgradeRPM3", std::to_string(entry.DefaultRPM)},  // seeded before any drive
        {"press CustomizeButton", "pressed"},
        // A rim bought on this car, unowned on the next.
        {"press HotSpots/Rim", "pressed"},
        {"press RimList/Rim5", "pressed"},
        {"press RimBuyButton", "pressed"},
        {"press RimBuyWindow/Box/Yes", "pressed"},
        {"frames 30", "ok"},
        {"get int RimCar3", "5"},
        {"get int Car3RingBuyed5", "1"},
        {"get int Car4RingBuyed5", "absent"},
        {"get int Coins", std::to_string(5000 - rimCost)},
        // Paint with the stock spoiler fitted.
        {"press HotSpots/Color", "pressed"},
        {"pick BodyColorPicker " + red, "ok " + red},
        {"press BuyBodyColor", "pressed"},
        {"frames 30", "ok"},
        {"get color Car3Color", red},
        {"get color Car3SpoilerColor0", red},
        // A stance tried and cancelled.
        {"get float FrontHeight3", std::nullopt},
        {"press HotSpots/Spring", "pressed"},
        {"slider Front_Height_Slider -0.25", "ok -0.25"},
        {"press PenomaticPanel/Cancel", "pressed"},
        {"frames 30", "ok"},
        {"get float FrontHeight3", std::nullopt},
        // A plate bought, then driven without.
        {"press HotSpots/Pelak", "pressed"},
        {"press BuyPelakButton", "pressed"},
        {"press PlateBuyWindow/Box/Yes", "pressed"},
        {"frames 30", "ok"},
        {"get string IranPelak3", "12D34542"},
        {"get int Diamonds", "9"},
        {"press HotSpots/Pelak", "pressed"},
        {"press BuyWithoutPelak", "pressed"},
        {"frames 30", "ok"},
        {"get bool NullPelak3", "true"},
        {"get string IranPelak3", "12D34542"},
        // The sticker pack and two stickers.
        {"press HotSpots/Sticker", "pressed"},
        {"press StickerArrow1", "pressed"},
        {"press BuyStickerPack", "pressed"},
        {"press stickerBuyPanel/Box/DiamondButton", "pressed"},
        {"get int Diamonds", "3"},
        {"press StickerArrow1", "pressed"},
        {"press NextSticker", "pressed"},
        {"press SelectSticker", "pressed"},
        {"press StickerArrow4", "pressed"},
        {"press BackSticker", "pressed"},
        {"press SelectSticker", "pressed"},
        {"get string Stickers3", "0,1,0,0,79,0,0,0,0,0"},
        {"press BackToCustom", "pressed"},
        {"frames 30", "ok"},
        // A body-kit part.
        {"press HotSpots/FBumper", "pressed"},
        {"press customizePanel/Next", "pressed"},
        {"press customizePanel/Select", "pressed"},
        {"get string CustomData3", "1:0:0:0:0"},
        // A paint tried and cancelled.
        {"press HotSpots/Color", "pressed"},
        {"pick BodyColorPicker 0000FFFF", "ok 0000FFFF"},
        {"press ColorPanel/Cancel", "pressed"},
        {"frames 30", "ok"},
        {"get color Car3Color", red},
        // Back to the hub; an engine step moves the bars.
        {"press backButton/Button", "pressed"},
        {"press UpgradeButton", "pressed"},
        {"ui rpmText", "rpmText shown=1 text=\"" + std::to_string(entry.DefaultRPM) + "\""},
        {"press RPMUpgrade", "pressed"},
        {"press BuyRpmWindow/Box/Yes", "pressed"},
        {"get int RPM_Step3", "1"},
        {"get int UpgradeRPM3", std::to_string(rpmStep1)},
        {"get int Coins", std::to_string(coinsLeft)},
        {"ui rpmText", "rpmText shown=1 text=\"" + std::to_string(rpmStep1) + "\""},
        // A purchase the wallet cannot pay: refused, said so, nothing spent.
        {"press backButton/Button", "pressed"},
        {"press CustomizeButton", "pressed"},
        {"press HotSpots/Spoiler", "pressed"},
        {"press SpoilerList/Spoiler" + std::to_string(dearSpoiler), "pressed"},
        {"press SpoilerBuyButton", "pressed"},
        {"press SpoilerBuyWindow/Box/Yes", "not shown"},
        {"press NoCoinWindow/Box/Close", "pressed"},
        {"frames 30", "ok"},
        {"get int Coins", std::to_string(coinsLeft)},
        {"get int SpoilerCar3", "absent"},
        {"get int Car3SpoilerBuyed" + std::to_string(dearSpoiler), "absent"},
    };
    auto answers = Play(first, "first");
    ASSERT_GE(answers.size(), 27u);
    const std::string height = answers[21];
    EXPECT_EQ(answers[26], height) << "the cancelled stance was stored";

    const std::vector<Step> second = {
        {"until-scene Garage 60", "Garage"},
        {"frames 90", "ok"},
        {"get int RimCar3", "5"},
        {"get color Car3Color", red},
        {"get float FrontHeight3", height},
        {"get string IranPelak3", "12D34542"},
        {"get bool NullPelak3", "true"},
        {"get string Stickers3", "0,1,0,0,79,0,0,0,0,0"},
        {"get bool BuyedStickers3", "true"},
        {"get string CustomData3", "1:0:0:0:0"},
        {"get int UpgradeRPM3", std::to_string(rpmStep1)},
        {"get int Coins", std::to_string(coinsLeft)},
        {"get int Diamonds", "3"},
        {"get int SpoilerCar3", "absent"},
        // What the model shows is what is stored.
        {"ui rpmText", "rpmText shown=1 text=\"" + std::to_string(rpmStep1) + "\""},
        {"ui FrontPlate/Base", "Base shown=0"},
        {"press CustomizeButton", "pressed"},
        {"press HotSpots/Rim", "pressed"},
        {"ui RimBuyButton/Label", "Label shown=1 text=\"انتخاب\""},
    };
    Play(second, "second");
}

// The showroom through the console: a rim bought once for every car, the rim tuner's choice,
// the control choice, and the start into the city with the shown car; a restart keeps them.
TEST_F(CustomizeFlowApp, TheShowroomKeepsItsPurchasesAndStartsTheCityWithTheShownCar) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    ASSERT_GT(cat.Rims.size(), 3u);
    const int rimFee = cat.Rims[3].rim_Cost;
    const std::vector<Step> first = {
        {"until-scene Garage 60", "Garage"},
        {"set int Coins 100000", "ok"},
        {"set int YourCars0 1", "ok"},
        {"set int YourCars1 1", "ok"},
        {"showroom", "ok"},
        {"frames 5", "ok"},
        {"scene", "Showroom"},
        {"press CustomizeBut", "pressed"},
        {"press RingButton", "pressed"},
        {"press Ring3", "pressed"},
        {"press buyKey", "pressed"},
        {"press BuyPanel/Box/Yes", "pressed"},
        {"get bool RingBuyed3", "true"},
        {"get int RimCar0", "3"},
        {"press RimBut", "pressed"},
        {"press RimKey2", "pressed"},
        {"press RimColorKey5", "pressed"},
        {"press RimPanel/Close", "pressed"},
        {"press backToMenuBut", "pressed"},
        {"press SettingButton", "pressed"},
        {"press TiltControll", "pressed"},
        {"press SettingPanel/Box/Close", "pressed"},
        {"seconds 2", "ok"},
        {"press NextCar", "pressed"},
        {"press PlayButton", "pressed"},
        {"press StartSinglePlayer", "pressed"},
        {"until-scene SinglePlayer 60", "SinglePlayer"},
        {"get int SelectedCar", "1"},
    };
    Play(first, "showroom-first");

    const std::vector<Step> second = {
        {"until-scene Garage 60", "Garage"},
        {"showroom", "ok"},
        {"frames 5", "ok"},
        {"get int Coins", std::to_string(100000 - rimFee)},
        {"get int Car0Rim", "1"},
        {"get int RimColors1", "5"},
        {"get int Controll", "1"},
        {"get int FirstCar", "1"},
        // The showroom opens on the car the game last started with, and the rim is its own.
        {"press CustomizeBut", "pressed"},
        {"press RingButton", "pressed"},
        {"press Ring3", "pressed"},
        {"ui buyKey/Text", "Text shown=1 text=\"انتخاب\""},
    };
    Play(second, "showroom-second");
}

}  // namespace
