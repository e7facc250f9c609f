// The car shop driven like a player: browsing by arrows and by the list, the purchase rules,
// choosing the car the garage keeps.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "garage/AlarmWindow.hpp"
#include "platform/core/Resources.hpp"
#include "playerdata/Coin.hpp"
#include "tests/garage/GarageSceneFixture.hpp"

using namespace kavrel;

namespace {

// Captions are compared as exact text with what the buttons and windows show, so rewording one in
// the game means changing it here too.
const char* const kBuy = "خرید";
const char* const kSelect = "انتخاب";
const char* const kChooseTitle = "انتخاب خودرو";
const char* const kChooseText = "لطفا خودروی خود را از فروشگاه انتخاب نمایید.";

class CarShop : public test::GarageSceneTest {
  protected:
    // A new player: dismiss the welcome (shown once a run) and open the shop on car 0.
    void EnterShopAsNewPlayer() {
        OpenGarage();
        if (Shown("AlarmWindow/Window")) Tap("AlarmWindow/Window/Box/ok");
        Tap("CarShopButton");
        WaitForCar();
    }
    // The list buttons that are not on their way out.
    std::vector<GameObject*> ListButtons() {
        std::vector<GameObject*> out;
        GameObject& list = Obj("carShopCanvas");
        for (size_t i = 0; i < list.childCount(); ++i)
            if (!list.child(i).destroyed()) out.push_back(&list.child(i));
        return out;
    }
    std::string Caption() { return TextOf("BuyCarButton"); }
};

TEST_F(CarShop, PurchaseRules) {
    struct Case {
        const char* what;
        int buyWith, price;
        int coins, diamonds;  // -1: the new player's defaults
        bool buys;
        const char* shortWindow;
    };
    const Case cases[] = {
        {"one coin short", 0, 4000, 3999, -1, false, "NoCoinWindow"},
        {"exactly enough coins", 0, 4000, 4000, -1, true, nullptr},
        {"4000 coins out of the starting 5000", 0, 4000, -1, -1, true, nullptr},
        {"dearer than the starting coins", 0, 9000, -1, -1, false, "NoCoinWindow"},
        {"10 diamonds with 9", 1, 10, -1, 9, false, "NoDiamondWindow"},
        {"10 diamonds with the starting 10", 1, 10, -1, -1, true, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PlayerStore::DeleteAll();
        if (c.coins >= 0) PlayerStore::SetInt(Keys::Coins, c.coins);
        if (c.diamonds >= 0) PlayerStore::SetInt(Keys::Diamonds, c.diamonds);
        EnterShopAsNewPlayer();
        ASSERT_EQ(shared().carGarageId, 0);
        CarManager& car = shared().Cars[0];
        car.buyWith = c.buyWith;
        car.car_Cost = c.price;
        hub().CheckLockCarAgain();
        EXPECT_EQ(Caption(), kBuy);
        EXPECT_TRUE(Shown("CarFeePanel"));
        EXPECT_EQ(TextOf("CarFeePanel/Price"), std::to_string(c.price));
        EXPECT_EQ(Obj("CarFeePanel/Currency").get<Image>()->sprite,
                  c.buyWith == 1 ? hub().Diamond_Sprite : hub().Coin_Sprite);

        const int coinsBefore = c.coins >= 0 ? c.coins : 5000;
        const int diamondsBefore = c.diamonds >= 0 ? c.diamonds : 10;
        Tap("BuyCarButton");
        if (!c.buys) {
            EXPECT_TRUE(Shown(c.shortWindow));
            EXPECT_FALSE(Shown("CarBuyWindow"));
            EXPECT_EQ(PlayerStore::HasKey(Keys::Coins), c.coins >= 0);
            EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, 5000), coinsBefore);
            EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds, 10), diamondsBefore);
            EXPECT_FALSE(PlayerStore::HasKey(Keys::YourCars(0)));
            EXPECT_EQ(Caption(), kBuy);
            continue;
        }
        ASSERT_TRUE(Shown("CarBuyWindow"));
        // The confirmation says what it costs, in which currency.
        EXPECT_EQ(TextOf("CarBuyWindow/Box/Price"), std::to_string(c.price));
        EXPECT_EQ(Obj("CarBuyWindow/Box/Currency").get<Image>()->sprite,
                  c.buyWith == 1 ? hub().Diamond_Sprite : hub().Coin_Sprite);
        Tap("CarBuyWindow/Box/Yes");
        EXPECT_FALSE(Shown("CarBuyWindow"));
        const int coinsAfter = coinsBefore - (c.buyWith == 0 ? c.price : 0);
        const int diamondsAfter = diamondsBefore - (c.buyWith == 1 ? c.price : 0);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, 5000), coinsAfter);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds, 10), diamondsAfter);
        EXPECT_EQ(Coin::Coins, coinsAfter);
        EXPECT_EQ(Coin::Diamonds, diamondsAfter);
        EXPECT_EQ(TextOf(c.buyWith == 0 ? "ShowCoin" : "ShowDiamonds"),
                  std::to_string(c.buyWith == 0 ? coinsAfter : diamondsAfter));
        EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(0)), 1);
        EXPECT_EQ(car.bought, 1);
        EXPECT_EQ(Caption(), kSelect);
        EXPECT_FALSE(Shown("CarFeePanel"));
        // Buying does not choose the car.
        EXPECT_FALSE(PlayerStore::HasKey(Keys::SavedCar));
    }
}

TEST_F(CarShop, SayingNoSpendsNothing) {
    EnterShopAsNewPlayer();
    Tap("BuyCarButton");
    ASSERT_TRUE(Shown("CarBuyWindow"));
    Tap("CarBuyWindow/Box/No");
    EXPECT_FALSE(Shown("CarBuyWindow"));
    // An absent key is stricter than an unchanged balance: it shows that declining wrote nothing
    // at all.
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Coins));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::YourCars(0)));
    EXPECT_EQ(Caption(), kBuy);
}

TEST_F(CarShop, AConfirmationLeftOpenWhileBrowsingBuysNothing) {
    EnterShopAsNewPlayer();
    Tap("BuyCarButton");
    ASSERT_TRUE(Shown("CarBuyWindow"));
    // Browsing on behind the open window to a car the player cannot afford.
    Tap("NextCarButton");
    WaitForCar();
    // Guards the point of the test: if browsing had not moved on, Yes would simply confirm car 0.
    ASSERT_NE(shared().carGarageId, 0);
    // Far above the 5000 starting coins, so the confirmation given for car 0 cannot turn into a
    // purchase of the car now shown.
    shared().shownEntry()->car_Cost = 999999;
    Tap("CarBuyWindow/Box/Yes");
    EXPECT_FALSE(Shown("CarBuyWindow"));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Coins));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::YourCars(0)));
    // Neither the car the window was opened for nor the car on screen may become owned.
    EXPECT_FALSE(PlayerStore::HasKey(Keys::YourCars(shared().carGarageId)));
}

TEST_F(CarShop, AConfirmationIsRefusedWhenTheBalanceFellMeanwhile) {
    struct Case {
        int buyWith, price;
        const char* shortWindow;
    };
    // The car costs 4000 coins or 10 diamonds; the starting balances (5000, 10) suffice.
    for (const Case& c : {Case{0, 4000, "NoCoinWindow"}, Case{1, 10, "NoDiamondWindow"}}) {
        SCOPED_TRACE(c.shortWindow);
        // The first pass spends coins, so the second needs a fresh player with 10 diamonds and the
        // welcome window again.
        PlayerStore::DeleteAll();
        EnterShopAsNewPlayer();
        CarManager& car = shared().Cars[0];
        car.buyWith = c.buyWith;
        car.car_Cost = c.price;
        hub().CheckLockCarAgain();
        Tap("BuyCarButton");
        ASSERT_TRUE(Shown("CarBuyWindow"));
        // Spent elsewhere while the window was open.
        if (c.buyWith == 1)
            Coin::AddDiamond(-1);
        else
            Coin::AddCoin(-1001);
        Tap("CarBuyWindow/Box/Yes");
        EXPECT_FALSE(Shown("CarBuyWindow"));
        // The player is told why nothing was bought.
        EXPECT_TRUE(Shown(c.shortWindow));
        // The balance ends one short of the price: 5000 - 1001 = 3999 against 4000 coins, or 10 -
        // 1 = 9 against 10 diamonds. That outside spending stays, and the refused purchase takes
        // nothing more.
        EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, 5000), c.buyWith == 1 ? 5000 : 3999);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds, 10), c.buyWith == 1 ? 9 : 10);
        EXPECT_FALSE(PlayerStore::HasKey(Keys::YourCars(0)));
        EXPECT_EQ(car.bought, 0);
        EXPECT_EQ(Caption(), kBuy);
    }
}

TEST_F(CarShop, ArrowsBrowseInTheSortOrderAndWaitForTheCar) {
    EnterShopAsNewPlayer();
    const std::vector<int> sort = shared().carSpawnSort;
    // The test visits the first car, the second and the last; with three or more, the second has a
    // neighbour on both sides.
    ASSERT_GE(sort.size(), 3u);
    // carSpawneSortId is a position in the browsing order, while carGarageId is the car found
    // there, sort[position]. The two numbers need not be equal.
    ASSERT_EQ(shared().carSpawneSortId, 0);
    EXPECT_TRUE(Pressable("NextCarButton"));
    EXPECT_TRUE(Pressable("BuyCarButton"));

    // Nothing before the first car.
    Tap("BackCarButton");
    // The first position is a hard end: going back does not wrap round to the last car.
    EXPECT_EQ(shared().carSpawneSortId, 0);
    EXPECT_EQ(shared().carGarageId, sort[0]);

    // Nothing waits for the car after this press, so the checks that follow see the shop while it
    // is still loading.
    ASSERT_TRUE(Press("NextCarButton"));
    EXPECT_FALSE(Pressable("NextCarButton"));
    EXPECT_FALSE(Pressable("BackCarButton"));
    EXPECT_FALSE(Pressable("BuyCarButton"));
    // Position and car id move at once with the press; lastCar and SelectedCar_Id are checked
    // after the wait, when the car has arrived.
    EXPECT_EQ(shared().carSpawneSortId, 1);
    EXPECT_EQ(shared().carGarageId, sort[1]);
    const CarManager& next = shared().Cars[sort[1]];
    EXPECT_TRUE(hub().loadingCars->activeNow);
    EXPECT_EQ(TextOf("LoadingCarName"), next.CarName);
    EXPECT_EQ(TextOf("LoadingCompanyName"), next.CompanyName);
    EXPECT_EQ(Shown("SpecialBadge"), next.specialCar);

    WaitForCar();
    EXPECT_TRUE(Pressable("NextCarButton"));
    EXPECT_TRUE(Pressable("BackCarButton"));
    EXPECT_TRUE(Pressable("BuyCarButton"));
    EXPECT_FALSE(hub().loadingCars->activeNow);
    // The loading names are emptied once the car stands there, and the details panel takes over
    // showing the name.
    EXPECT_EQ(TextOf("LoadingCarName"), "");
    EXPECT_EQ(shared().lastCar, sort[1]);
    EXPECT_EQ(shared().SelectedCar_Id, sort[1]);
    EXPECT_EQ(TextOf("CubeDetail/CarName"), next.CarName);
    EXPECT_EQ(TextOf("CarFeePanel/Price"), std::to_string(next.car_Cost));

    Tap("BackCarButton");
    WaitForCar();
    EXPECT_EQ(shared().carGarageId, sort[0]);
    EXPECT_EQ(shared().lastCar, sort[0]);

    // Nothing after the last car.
    hub().carShopCanvas->child(sort.size() - 1).get<Button>()->Press();
    WaitForCar();
    ASSERT_EQ(shared().carSpawneSortId, static_cast<int>(sort.size()) - 1);
    Tap("NextCarButton");
    // The last position does not wrap to the first. The arrow stays pressable because the refused
    // step starts no loading.
    EXPECT_EQ(shared().carSpawneSortId, static_cast<int>(sort.size()) - 1);
    EXPECT_TRUE(Pressable("NextCarButton"));
}

TEST_F(CarShop, TheListHasEveryCarAndLocksTheShownOne) {
    EnterShopAsNewPlayer();
    const std::vector<int> sort = shared().carSpawnSort;
    auto buttons = ListButtons();
    ASSERT_EQ(buttons.size(), shared().Cars.size());
    for (size_t i = 0; i < buttons.size(); ++i) {
        // Button i stands for Cars[sort[i]], not Cars[i], since the list follows the browsing
        // order.
        const CarManager& entry = shared().Cars[sort[i]];
        EXPECT_EQ(buttons[i]->name(), entry.CarName) << i;
        // The shown car is at position 0, so button 0 alone refuses a press.
        EXPECT_EQ(buttons[i]->get<Button>()->CanUse().ok(), i != 0) << i;
        auto* logo = buttons[i]->childAt(0)->get<Image>();
        // Logo files are named by car id, not by position in the list.
        EXPECT_EQ(logo->sprite, Resources::Load<Sprite>("CarsLogo/" + std::to_string(sort[i]))) << i;
    }

    ASSERT_TRUE(buttons[3]->get<Button>()->Press());
    EXPECT_EQ(shared().carGarageId, sort[3]);
    EXPECT_EQ(shared().carSpawneSortId, 3);
    EXPECT_TRUE(hub().loadingCars->activeNow);
    // One step lets the list settle before it is read again. The equal count afterwards shows that
    // no button was doubled or lost.
    engine->Step();
    buttons = ListButtons();
    ASSERT_EQ(buttons.size(), shared().Cars.size());
    EXPECT_FALSE(buttons[3]->get<Button>()->CanUse().ok());
    EXPECT_TRUE(buttons[0]->get<Button>()->CanUse().ok());

    WaitForCar();
    EXPECT_EQ(shared().lastCar, sort[3]);
    EXPECT_EQ(TextOf("CubeDetail/CarName"), shared().Cars[sort[3]].CarName);
    // Pressing a list button by the car's name, as the console does.
    Tap(shared().Cars[sort[1]].CarName);
    WaitForCar();
    EXPECT_EQ(shared().carGarageId, sort[1]);
}

TEST_F(CarShop, ANewPlayerWhoLeavesIsSentBackIn) {
    EnterShopAsNewPlayer();
    Tap("backButton/Button");
    EXPECT_TRUE(Shown("CarShop_Panel"));
    EXPECT_TRUE(Shown("AlarmWindow/Window"));
    EXPECT_EQ(TextOf("AlarmWindow/Window/Box/Title"), kChooseTitle);
    EXPECT_EQ(TextOf("AlarmWindow/Window/Box/text"), kChooseText);
    // Without a chosen car the player cannot start, and leaving the shop must not choose one
    // silently.
    EXPECT_FALSE(Pressable("StartButton"));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::SavedCar));
}

TEST_F(CarShop, SelectingAnOwnedCarKeepsItAndLeavesTheShop) {
    // Saved before the garage opens, so it starts with an owned and chosen car and there is no
    // welcome window to dismiss.
    PlayerStore::SetInt(Keys::YourCars(0), 1);
    PlayerStore::SetInt(Keys::YourCars(1), 1);
    PlayerStore::SetInt(Keys::SavedCar, 0);
    OpenGarage();
    Tap("CarShopButton");
    WaitForCar();
    EXPECT_EQ(Caption(), kSelect);

    // The saved car itself: leaves without reloading the model.
    GameObject* model = shared().CurrentCar.get();
    ASSERT_NE(model, nullptr);
    Tap("BuyCarButton");
    EXPECT_FALSE(Shown("CarShop_Panel"));
    WaitForCar();
    // The pointer itself is compared: a reload would have put another object in its place, even
    // for the same car.
    EXPECT_EQ(shared().CurrentCar.get(), model);

    // Another owned car: "SavedCar" follows and the hub shows it.
    Tap("CarShopButton");
    WaitForCar();
    Tap(shared().Cars[1].CarName);
    WaitForCar();
    Tap("BuyCarButton");
    WaitForCar();
    // Selecting an owned car is what writes SavedCar; browsing to it with the list button does not
    // count as a choice.
    EXPECT_EQ(PlayerStore::GetInt(Keys::SavedCar), 1);
    EXPECT_FALSE(Shown("CarShop_Panel"));
    EXPECT_FALSE(Shown("backButton"));
    EXPECT_TRUE(Shown("CarDetails"));
    EXPECT_TRUE(Pressable("StartButton"));
    EXPECT_TRUE(Pressable("CarShopButton"));
    EXPECT_TRUE(Pressable("SidePanelButton"));
    EXPECT_EQ(TextOf("CubeDetail/CarName"), shared().Cars[1].CarName);
    EXPECT_EQ(shared().lastCar, 1);
}

TEST_F(CarShop, LeavingForAnotherCarBringsTheSavedOneBack) {
    PlayerStore::SetInt(Keys::YourCars(0), 1);
    PlayerStore::SetInt(Keys::SavedCar, 0);
    OpenGarage();
    Tap("CarShopButton");
    WaitForCar();
    Tap("NextCarButton");
    WaitForCar();
    // Makes sure another car is really shown, otherwise the return to car 0 would prove nothing.
    ASSERT_NE(shared().carGarageId, 0);
    Tap("backButton/Button");
    WaitForCar();
    EXPECT_EQ(shared().carGarageId, 0);
    EXPECT_EQ(shared().lastCar, 0);
    EXPECT_EQ(TextOf("CubeDetail/CarName"), shared().Cars[0].CarName);
}

}  // namespace
