// The upgrade window: ladder values, seeding, steps, the remap and the extras.
#include <gtest/gtest.h>

#include <array>
#include <string>

#include "catalogue/Catalogue.hpp"
#include "garage/SharedData.hpp"
#include "tests/customize/CustomizeFixture.hpp"

using namespace kavrel;

namespace {

// Opens the garage's upgrade window on an owned car with a chosen balance, buys through its
// confirmation windows and checks the stored values against the labels and bars. Engine and speed
// each climb a five-value ladder computed from the car's default and maximum, with the step number
// stored beside the value. The remap and the extras keep two facts apart, owned and switched on.
// Store entries that a test wants to find must be written before OpenUpgrade, as that loads the
// garage.
constexpr int kCar = 3;

class Upgrade : public test::CustomizeTest {
  protected:
    // The car is marked as owned and saved as the current one before the garage opens, so that the
    // garage shows it and its upgrade button can be used.
    void OpenUpgrade(int index, int coins, int diamonds = 10) {
        PlayerStore::SetInt(Keys::YourCars(index), 1);
        PlayerStore::SetInt(Keys::SavedCar, index);
        PlayerStore::SetInt(Keys::Coins, coins);
        PlayerStore::SetInt(Keys::Diamonds, diamonds);
        OpenGarage();
        Tap("UpgradeButton");
    }
    // Refers to the entry of the car now shown, so it needs an open garage.
    const CarManager& entry() { return *shared().shownEntry(); }
};

TEST(UpgradeSteps, LaddersSplitTheRangeInQuarters) {
    struct Case {
        int m, M;
        std::array<int, 5> steps;
    };
    // Each step adds a quarter of the range and the sum is cut towards zero. For 100 to 201 a
    // quarter is 25.25, giving 125.25, 150.5 and 175.75, stored as 125, 150 and 175. For -10 to 3
    // it is 3.25: -6.75 becomes -6 and -0.25 becomes 0, where rounding down would give -7 and -1.
    // The last step is the maximum itself.
    for (const Case& c :
         {Case{100, 201, {100, 125, 150, 175, 201}}, Case{5000, 7000, {5000, 5500, 6000, 6500, 7000}},
          Case{180, 180, {180, 180, 180, 180, 180}}, Case{-10, 3, {-10, -6, -3, 0, 3}}}) {
        SCOPED_TRACE(c.m);
        EXPECT_EQ(UpgradeManager::StepValues(c.m, c.M), c.steps);
    }
}

TEST_F(Upgrade, AShownCarGetsItsStockValuesWrittenBeforeItCanBeDriven) {
    // Guards the test's premise: with a value already stored, the seeding below would prove
    // nothing.
    ASSERT_FALSE(PlayerStore::HasKey(Keys::UpgradeRPM(kCar)));
    OpenUpgrade(kCar, 5000);
    EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeRPM(kCar), -1), entry().DefaultRPM);
    EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(kCar), -1), entry().DefaultSpeed);
    EXPECT_EQ(PlayerStore::GetInt(Keys::RPM_Step(kCar), -1), 0);
    EXPECT_EQ(PlayerStore::GetInt(Keys::SPEED_Step(kCar), -1), 0);
    auto steps = UpgradeManager::StepValues(entry().DefaultRPM, entry().MaxRPM);
    EXPECT_EQ(TextOf("RPMUpgrade/Step2"), std::to_string(steps[2]));
    // The fee shown at step 0 is RpmUpgradeCost[0], so the current step is the index of the next
    // price.
    EXPECT_EQ(TextOf("RpmUpgrade_Fee/Price"), std::to_string(um().RpmUpgradeCost[0]));
}

TEST_F(Upgrade, AnEngineStepBoughtWithExactlyThePriceMovesTheBars) {
    const int price = Catalogue::Get().upgrades.RpmUpgradeCost[0];
    OpenUpgrade(kCar, price);
    Tap("RPMUpgrade");
    ASSERT_TRUE(Shown("BuyRpmWindow"));
    Tap("BuyRpmWindow/Box/Yes");
    auto steps = UpgradeManager::StepValues(entry().DefaultRPM, entry().MaxRPM);
    EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeRPM(kCar)), steps[1]);
    EXPECT_EQ(PlayerStore::GetInt(Keys::RPM_Step(kCar)), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 0);
    EXPECT_EQ(TextOf("rpmText"), std::to_string(steps[1]));
    EXPECT_EQ(TextOf("rpmUpText"), "+" + std::to_string(entry().MaxRPM - steps[1]));
    EXPECT_FLOAT_EQ(Obj("RPMUpgrade/Bar/Fill").get<Image>()->fillAmount(), 0.25f);
    // The balance stays in sight, the spend shown; the top row's buttons make way.
    EXPECT_TRUE(Shown("Top_Panel/Wallet"));
    EXPECT_EQ(TextOf("Top_Panel/Wallet/ShowCoin"), "0");
    EXPECT_FALSE(Shown("Top_Panel/TopButtons"));
    // The next step is dearer than what is left.
    Tap("RPMUpgrade");
    EXPECT_TRUE(Shown("NoCoinWindow"));
    EXPECT_FALSE(Shown("BuyRpmWindow"));
}

TEST_F(Upgrade, AFullLadderWarnsAndSellsNothing) {
    PlayerStore::SetInt(Keys::UpgradeSpeed(kCar), 999);
    // Steps run from 0 to 4, so 4 means that nothing is left to sell. With 100000 coins at hand,
    // the refusal cannot be due to the balance.
    PlayerStore::SetInt(Keys::SPEED_Step(kCar), 4);
    OpenUpgrade(kCar, 100000);
    EXPECT_EQ(TextOf("SpeedUpgrade_Fee/Price"), "حداکثر ارتقا");
    Tap("SpeedUpgrade");
    EXPECT_FALSE(Shown("BuySpeedWindow"));
    EXPECT_EQ(TextOf("AlarmWindow/Window/Box/text"), "جعبه دنده این خودرو به حداکثر ارتقاء یافته است");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 100000);
}

TEST_F(Upgrade, TheRemapSwitchesBetweenItsSpeedAndTheLaddersTop) {
    PlayerStore::SetInt(Keys::RPM_Step(kCar), 4);
    PlayerStore::SetInt(Keys::SPEED_Step(kCar), 4);
    // The stored values are set to 1, which is not the top of the ladder. Finding MaxSpeed after
    // the remap is switched off therefore shows that it came from the car's entry.
    PlayerStore::SetInt(Keys::UpgradeRPM(kCar), 1);
    PlayerStore::SetInt(Keys::UpgradeSpeed(kCar), 1);
    OpenUpgrade(kCar, 0, 10);
    ASSERT_TRUE(entry().canRemap);
    EXPECT_TRUE(Pressable("RemapButton"));
    Tap("RemapButton");
    TapAndReload("BuyRemapWindow/Box/Yes");
    // The remap is paid in diamonds and takes all 10. The coin balance is 0 throughout.
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 0);
    EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(kCar)), entry().remapSpeed);
    EXPECT_EQ(TextOf("SpeedText"), std::to_string(entry().remapSpeed));
    EXPECT_EQ(TextOf("SpeedUpText"), "");
    EXPECT_EQ(TextOf("RemapButton/Face/Label"), "ریمپ شده");
    // Off stores the ladder's top, not what was current before the remap.
    Tap("RemapButton");
    EXPECT_FALSE(PlayerStore::GetBool(Keys::UseRemap(kCar)));
    EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(kCar)), entry().MaxSpeed);
    EXPECT_EQ(TextOf("RemapButton/Face/Label"), "ریمپ");
}

TEST_F(Upgrade, ACarThatCannotBeRemappedHasNoRemapButton) {
    const auto& cars = Catalogue::Get().Cars;
    int index = -1;
    // Stops at the first match, because the condition also tests index.
    for (size_t i = 0; i < cars.size() && index < 0; ++i)
        if (!cars[i].canRemap) index = static_cast<int>(i);
    ASSERT_GE(index, 0);
    OpenUpgrade(index, 5000);
    EXPECT_FALSE(Shown("RemapButton"));
}

TEST_F(Upgrade, ExtrasAreBoughtOnceAndThenSwitched) {
    struct Case {
        const char* button;
        const char* window;
        int price;
        std::string bought, on;
    };
    const Case cases[] = {
        {"nitroButton", "nitroBuyWindow", 1000, Keys::Nitro(kCar), Keys::UseNitro(kCar)},
        {"backFireButton", "backFireBuyWindow", 500, Keys::BackFire(kCar), Keys::UseBackFire(kCar)},
        {"SmokerButton", "SmokerBuyWindow", 1500, Keys::Smoker(kCar), Keys::UseSmoker(kCar)},
        {"TurboButton", "turboBuyWindow", 500, Keys::Turbo(kCar), Keys::UseTurbo(kCar)},
        {"penoButton", "penoBuyWindow", 2000, Keys::Peno(kCar), Keys::UsePeno(kCar)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        PlayerStore::DeleteAll();
        OpenUpgrade(kCar, c.price - 1);
        EXPECT_EQ(TextOf(std::string(c.button) + "/Face/Label"), std::to_string(c.price));
        Tap(c.button);
        EXPECT_TRUE(Shown("NoCoinWindow"));
        EXPECT_FALSE(Shown(c.window));

        PlayerStore::DeleteAll();
        OpenUpgrade(kCar, c.price);
        Tap(c.button);
        ASSERT_TRUE(Shown(c.window));
        Tap(std::string(c.window) + "/Box/Yes");
        EXPECT_TRUE(PlayerStore::GetBool(c.bought));
        EXPECT_TRUE(PlayerStore::GetBool(c.on));
        EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 0);
        EXPECT_EQ(TextOf(std::string(c.button) + "/Face/Label"), "نصب شده");
        Tap(c.button);
        EXPECT_FALSE(PlayerStore::GetBool(c.on));
        EXPECT_TRUE(PlayerStore::GetBool(c.bought));
        EXPECT_EQ(TextOf(std::string(c.button) + "/Face/Label"), "نصب");

        // A confirmation left open while the coins went elsewhere buys nothing.
        PlayerStore::DeleteAll();
        OpenUpgrade(kCar, c.price);
        Tap(c.button);
        ASSERT_TRUE(Shown(c.window));
        PlayerStore::SetInt(Keys::Coins, c.price - 1);
        Tap(std::string(c.window) + "/Box/Yes");
        EXPECT_FALSE(PlayerStore::HasKey(c.bought));
        EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), c.price - 1);
        EXPECT_TRUE(Shown("NoCoinWindow"));
        EXPECT_EQ(TextOf(std::string(c.button) + "/Face/Label"), std::to_string(c.price));
    }
}

}  // namespace
