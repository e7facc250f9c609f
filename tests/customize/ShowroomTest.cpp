// The showroom and its tuning screen: ownership, the name rule, global rim ownership, the
// free unchanged plate, a stance that settles back, and a fresh game's defaults.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "car/CarPlate.hpp"
#include "car/CarRig.hpp"
#include "city/SingleManager.hpp"
#include "customize/CarSelection.hpp"
#include "customize/CarTuning.hpp"
#include "garage/GarageCamera.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/window/Input.hpp"
#include "tests/customize/CustomizeFixture.hpp"

using namespace kavrel;

namespace {

// Drives the showroom through its widgets and reads the outcome from the player store, the visible
// panels and the live car. Ownership is normally seeded in the store first, then Open writes the
// coins and loads the scene, and taps by name or path do the rest. The selection screen and the
// tuning screen are looked up again on each call of sel and tune, so a test that opens the
// showroom twice talks to the newly loaded screens. Purchases are checked on both sides: what was
// charged and which keys were written.
class Showroom : public test::GarageSceneTest {
  protected:
    // The balance is stored before the scene loads, so whatever the scene reads at its start
    // already sees it. Three frames then pass before a test touches a widget. A test that changes
    // the balance after this point sets Coin::Coins as well as the store.
    void Open(int coins = 5000) {
        PlayerStore::SetInt(Keys::Coins, coins);
        SceneManager::LoadScene("Showroom");
        engine->StepFrames(3);
    }
    // The result is dereferenced at once, so this may be called only after Open has loaded the
    // scene. Don't keep the reference across a second Open.
    CarSelection& sel() { return *FindObjectOfType<CarSelection>(true); }
    CarTuning& tune() { return *FindObjectOfType<CarTuning>(true); }
    // Follows Selected, so after a car change it returns a wheel of the newly shown car. The
    // stance test uses it to see the suspension itself move, apart from the slider and the stored
    // value.
    WheelCollider& frontLeft() {
        return *sel().Cars[static_cast<size_t>(sel().Selected)]->get<CarController>()->wheelColliders[0];
    }
};

TEST_F(Showroom, AFreshGameStartsOnTheFirstCarInTheDriftPresetWithoutAPlate) {
    // Starts from a preset other than Drift, so the check below proves that opening the showroom
    // changed it and did not just find it that way.
    CarControllerSettings::setBehaviorType(DrivingBehavior::Custom);
    Open();
    EXPECT_EQ(sel().Selected, 0);
    // The default of -1 separates a stored 0 from a key that was never written.
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::FirstCar, -1), 0);
    EXPECT_EQ(CarControllerSettings::behaviorType(), DrivingBehavior::Drift);
    EXPECT_FALSE(Interactable("DriftButon"));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::GameMode));
    EXPECT_EQ(tune().pelakF[0]->text, "Zendra Game");
    EXPECT_FLOAT_EQ(tune().f_height, 0.25f);
    EXPECT_FLOAT_EQ(tune().f_camber, 0);
    // Only the shown car stands on the floor.
    for (size_t i = 0; i < sel().Cars.size(); ++i) EXPECT_EQ(sel().Cars[i]->activeSelf(), i == 0) << i;
}

// Each stat row shows the car's figure beside its bar, and both follow the shown car.
TEST_F(Showroom, TheInfoPanelShowsTheShownCarsFigures) {
    Open();
    struct Row {
        const char* name;
        const std::vector<float>& figures;
        float scale;
    };
    for (int step = 0; step < 2; ++step) {
        const int i = sel().Selected;
        for (const Row& r : {Row{"Speed", sel().speedCar, 220}, Row{"Torqe", sel().torqeCar, 2000},
                             Row{"Brake", sel().brakeCar, 3000}, Row{"Steer", sel().steerCar, 100}}) {
            SCOPED_TRACE(std::string(r.name) + " of car " + std::to_string(i));
            const float figure = r.figures[static_cast<size_t>(i)];
            ASSERT_GT(figure, 0);
            EXPECT_EQ(TextOf(std::string("InfoPanel/") + r.name + "/Value"),
                      std::to_string(static_cast<int>(std::lround(figure))));
            EXPECT_FLOAT_EQ(Obj(std::string("InfoPanel/") + r.name + "/Bar").get<Image>()->fillAmount(),
                            std::min(1.0f, figure / r.scale));
        }
        sel().NextCar();
        engine->StepFrames(2);
        ASSERT_EQ(sel().Selected, step + 1);
    }
}

TEST_F(Showroom, AnUnownedCarIsSoldBeforeItCanBeTuned) {
    Open(1000);
    const int price = sel().FeeCars[0];
    // The test needs a price above its 1000 coins. If the first car became cheaper, the refusal
    // below could not happen, so stop here.
    ASSERT_GT(price, 1000);
    EXPECT_TRUE(Shown("Buy"));
    EXPECT_EQ(TextOf("Buy/Fee"), std::to_string(price));
    EXPECT_FALSE(Interactable("CustomizeBut"));
    EXPECT_FALSE(Interactable("PlayButton"));
    Tap("BuyButton");
    EXPECT_TRUE(Shown("NoCoinWindow"));
    EXPECT_FALSE(Shown("BuyCarPanel"));

    // The balance lives in the store and in Coin::Coins, and both are raised together so that they
    // agree. It is set to exactly the price, the smallest amount that must be accepted, which
    // leaves 0 after the sale.
    PlayerStore::SetInt(Keys::Coins, price);
    Coin::Coins = price;
    Tap("BuyButton");
    ASSERT_TRUE(Shown("BuyCarPanel"));
    EXPECT_EQ(TextOf("BuyCarPanel/Box/Text"),
              "از خرید این خودرو به قیمت " + std::to_string(price) + " اطمینان دارید؟");
    Tap("BuyCarPanel/Box/Yes");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 0);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(0)), 1);
    EXPECT_FALSE(Shown("Buy"));
    EXPECT_TRUE(Interactable("CustomizeBut"));
}

TEST_F(Showroom, ANameOfMoreThanTenCharactersIsRefused) {
    Open();
    // The window is opened directly, so the name rule is tested without depending on what normally
    // brings it up.
    Obj("RegisterWindow").SetActive(true);
    struct Case {
        std::string name;
        bool kept;
    };
    // The second name has 11 characters counting its space, the third exactly 10. Those ten
    // letters take two bytes each in UTF-8, 20 in all, so a limit that counted bytes would wrongly
    // refuse the third name. The accepted case must come last: it closes the window and stores a
    // name, while the refused cases expect an open window and no stored name.
    for (const Case& c : {Case{"", false}, Case{"یازده حرفیی", false}, Case{"دهحرفیاسمم", true}}) {
        SCOPED_TRACE(c.name);
        Obj("NameInput").get<InputField>()->setText(c.name);
        Tap("RegisterWindow/Box/Ok");
        // With "-" as the default, an empty name that was stored anyway would read back as "" and
        // fail here.
        EXPECT_EQ(PlayerStore::GetString(Keys::Showroom::Name, "-"), c.kept ? c.name : "-");
        EXPECT_EQ(Shown("RegisterWindow"), !c.kept);
    }
}

TEST_F(Showroom, ARimBoughtForOneCarIsOwnedByEveryCar) {
    // Cars must be owned before tuning, since CustomizeBut stays disabled for a car that is still
    // for sale.
    for (int i = 0; i < 3; ++i) PlayerStore::SetInt(Keys::YourCars(i), 1);
    Open(100000);
    Tap("CustomizeBut");
    Tap("RingButton");
    EXPECT_FALSE(Shown("RingColorSwatches/RingColor0"));  // rim 0 is never coloured
    Tap("Ring3");
    EXPECT_TRUE(Shown("RingColor0"));
    EXPECT_EQ(TextOf("buyKey/Text"), "خرید");
    // The colour is picked before the purchase, so a single confirmation has to store the rim, its
    // fitting and its colour together.
    Tap("RingColor3");
    Tap("buyKey");
    ASSERT_TRUE(Shown("BuyPanel"));
    Tap("BuyPanel/Box/Yes");
    // The ownership key is built from the rim number alone, with no car in it, which is why
    // another car finds the rim already bought. RimCar below takes the car number instead and
    // holds the rim fitted to that car.
    EXPECT_TRUE(PlayerStore::GetBool(Keys::Showroom::RingBuyed(3)));
    EXPECT_EQ(PlayerStore::GetInt(Keys::RimCar(0)), 3);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::RimColorInt(3)), 3);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 100000 - tune().ringFee[3]);
    EXPECT_TRUE(PlayerStore::HasKey(Keys::Showroom::RimColor(3)));

    // The arrows are put away while tuning.
    EXPECT_FALSE(Shown("NextCar"));
    // Tuning has to be left first, because NextCar is hidden while it is open.
    Tap("backToMenuBut");
    Tap("NextCar");
    EXPECT_EQ(sel().Selected, 1);
    Tap("CustomizeBut");
    Tap("RingButton");
    Tap("Ring3");
    // The label has changed from buy to select, so the next tap fits the rim at once. The balance
    // checked at the end still shows one deduction of ringFee[3], not two.
    EXPECT_EQ(TextOf("buyKey/Text"), "انتخاب");
    Tap("buyKey");
    EXPECT_FALSE(Shown("BuyPanel"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::RimCar(1)), 3);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 100000 - tune().ringFee[3]);
}

TEST_F(Showroom, AnUnchangedPlateCostsNothingAndAChangedOneTwoHundred) {
    PlayerStore::SetInt(Keys::YourCars(0), 1);
    Open(1000);
    Tap("CustomizeBut");
    Tap("PelakButton");
    EXPECT_EQ(Obj("PelakText").get<InputField>()->text(), "Zendra Game");
    // The text is still the one the car shows by default, so there is no confirmation and no key
    // is written. The car goes on using the default text.
    Tap("BuyPelak");
    EXPECT_FALSE(Shown("PelakBuyPanel"));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Showroom::Pelak(0)));

    Tap("PelakButton");
    Obj("PelakText").get<InputField>()->setText("KAVREL 1");
    // One frame lets the typed text reach the car before anything is bought.
    engine->Step();
    EXPECT_EQ(tune().pelakF[0]->text, "KAVREL 1");  // shown on the car while typed
    Tap("BuyPelak");
    ASSERT_TRUE(Shown("PelakBuyPanel"));
    Tap("PelakBuyPanel/Box/Yes");
    EXPECT_EQ(PlayerStore::GetString(Keys::Showroom::Pelak(0)), "KAVREL 1");
    // 1000 coins less the plate's 200.
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 800);
    EXPECT_EQ(tune().pelakR[0]->text, "KAVREL 1");
}

TEST_F(Showroom, AStanceMovedAwayAndBackIsStoredWithoutACharge) {
    PlayerStore::SetInt(Keys::YourCars(0), 1);
    Open(1000);
    Tap("CustomizeBut");
    Tap("HeightPanel");
    ASSERT_TRUE(Obj("fSlider").get<Slider>()->Slide(0.4f).ok());
    // Thirty frames are enough to leave 0.25 but need not reach 0.4, so only the direction is
    // checked.
    engine->StepFrames(30);
    EXPECT_GT(frontLeft().suspensionDistance, 0.25f);
    ASSERT_TRUE(Obj("fSlider").get<Slider>()->Slide(0.25f).ok());
    // The exact comparison is deliberate: the stance must land on 0.25f itself and not merely come
    // close, or the change would still count as one to be sold. The limit of 2000 steps keeps a
    // stance that never settles from hanging the test.
    for (int i = 0; i < 2000 && frontLeft().suspensionDistance != 0.25f; ++i) engine->Step();
    Tap("BuyHeight");
    EXPECT_FALSE(Shown("HeightBuyPanel"));
    // Unlike the unchanged plate, an unchanged stance is written to the store, though it costs
    // nothing.
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::Showroom::FHeight(0), -1), 0.25f);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 1000);

    // A real change is sold for 500, even before the wheels have moved.
    Tap("HeightPanel");
    // No frame is stepped between this slide and the purchase, so the decision to charge must come
    // from the requested height and not from where the wheels are.
    ASSERT_TRUE(Obj("rSlider").get<Slider>()->Slide(0.3f).ok());
    Tap("BuyHeight");
    ASSERT_TRUE(Shown("HeightBuyPanel"));
    Tap("HeightBuyPanel/Box/Yes");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 500);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::Showroom::RHeight(0)), 0.3f);
}

TEST_F(Showroom, ARefusedOrDeclinedItemSpendsAndStoresNothing) {
    PlayerStore::SetInt(Keys::YourCars(0), 1);
    // One loop body serves three item screens. fees points to the price list member in CarTuning.
    // owned builds a key from an item number, while fitted builds one from a car number, so the
    // checks call owned(n) but fitted(0).
    struct Case {
        const char *open, *item, *key, *confirm, *noun;
        std::vector<int> CarTuning::*fees;
        std::string (*owned)(int);
        std::string (*fitted)(int);
    };
    for (const Case& c : {
             Case{"RingButton", "Ring", "buyKey", "BuyPanel", "رينگ", &CarTuning::ringFee,
                  Keys::Showroom::RingBuyed, Keys::RimCar},
             Case{"SpoilerButton", "Bale", "SpoilerbuyKey", "BuyPanelSpoiler", "باله", &CarTuning::baleFee,
                  Keys::Showroom::SpoilerBuyed, Keys::SpoilerCar},
             Case{"PoostehButton", "Poosteh", "PoostehbuyKey", "BuyPanelPoosteh", "پوسته",
                  &CarTuning::poostehFee, Keys::Showroom::PoostehBuyed, Keys::Poosteh},
         }) {
        SCOPED_TRACE(c.open);
        Open(0);
        // Bound after Open, because the list belongs to the screen of the scene just loaded.
        const std::vector<int>& fees = tune().*c.fees;
        // Looks for the first item from 1 upwards with a positive fee, as a free item cannot be
        // refused for lack of coins. With fees {0, 0, 300} it gives n = 2, and the balances tried
        // below are 299 and 300.
        int n = 1;
        while (n < static_cast<int>(fees.size()) && fees[static_cast<size_t>(n)] <= 0) ++n;
        ASSERT_LT(n, static_cast<int>(fees.size()));
        const int price = fees[static_cast<size_t>(n)];
        Tap("CustomizeBut");
        for (int coins : {price - 1, price}) {
            PlayerStore::SetInt(Keys::Coins, coins);
            Coin::Coins = coins;
            Tap(c.open);
            Tap(std::string(c.item) + std::to_string(n));
            Tap(c.key);
            if (coins < price) {
                // Too few coins: the window says so and the panel stays open.
                EXPECT_TRUE(Shown("NoCoinWindow"));
                EXPECT_FALSE(Shown(c.confirm));
                // Closed by hand, so that the next round starts without it.
                Obj("NoCoinWindow").SetActive(false);
            } else {
                ASSERT_TRUE(Shown(c.confirm));
                EXPECT_EQ(TextOf(std::string(c.confirm) + "/Box/Text"),
                          "از خريد " + std::string(c.noun) + " به قيمت " + std::to_string(price) +
                              " اطمینان دارید؟");
                Tap(std::string(c.confirm) + "/Box/No");
                EXPECT_FALSE(Shown(c.confirm));
            }
            EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), coins);
            EXPECT_FALSE(PlayerStore::GetBool(c.owned(n)));
            EXPECT_FALSE(PlayerStore::HasKey(c.fitted(0)));
            // Leaves the item panel but stays in tuning, so the second balance can tap the same
            // tab without pressing CustomizeBut again.
            tune().BackMenu();
        }
    }
    // Stance and plate with too few coins: the window opens, the screen returns, nothing is kept.
    Open(199);
    // 199 coins are one short of the plate's 200 and well below the stance's 500, so both
    // purchases must be refused.
    Tap("CustomizeBut");
    Tap("HeightPanel");
    ASSERT_TRUE(Obj("fSlider").get<Slider>()->Slide(0.4f).ok());
    Tap("BuyHeight");
    EXPECT_TRUE(Shown("NoCoinWindow"));
    EXPECT_FALSE(Shown("HeightSelectPanel"));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Showroom::FHeight(0)));
    // The preview is undone as well: the height tried on the car returns to the value it had
    // before the slide.
    EXPECT_FLOAT_EQ(tune().f_height, 0.25f);
    Obj("NoCoinWindow").SetActive(false);
    Tap("PelakButton");
    Obj("PelakText").get<InputField>()->setText("KAVREL 2");
    Tap("BuyPelak");
    EXPECT_TRUE(Shown("NoCoinWindow"));
    EXPECT_FALSE(Shown("PelakBuyPanel"));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Showroom::Pelak(0)));
    EXPECT_EQ(tune().pelakF[0]->text, "Zendra Game");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 199);
}

TEST_F(Showroom, TuningAndPhotoModePutTheShowroomAwayAndBackToMainBringsItBack) {
    PlayerStore::SetInt(Keys::YourCars(0), 1);
    Open();
    // On arrival: the showroom, without the tuning row or its back button.
    EXPECT_TRUE(Shown("MainPanel"));
    EXPECT_EQ(Obj("MainPanel").get<Animator>()->currentState(), "OpenPanel");  // drawn, not slid away
    EXPECT_TRUE(Shown("NextCar"));
    EXPECT_FALSE(Shown("PanelCustom"));
    EXPECT_FALSE(Shown("backToMenuBut"));
    struct Case {
        const char* enter;
        bool row, shot;
    };
    // Both entries hide the same showroom panels. They differ only in what replaces them: the
    // tuning row or the shot button.
    for (const Case& c : {Case{"CustomizeBut", true, false}, Case{"CaptureButton", false, true}}) {
        SCOPED_TRACE(c.enter);
        Tap(c.enter);
        EXPECT_FALSE(Shown("MainPanel"));
        EXPECT_FALSE(Shown("Hidens"));
        EXPECT_EQ(Shown("PanelCustom"), c.row);
        EXPECT_EQ(Shown("ShotButton"), c.shot);
        EXPECT_TRUE(Shown("backToMenuBut"));
        Tap("backToMenuBut");
        EXPECT_TRUE(Shown("MainPanel"));
        EXPECT_TRUE(Shown("Hidens"));
        EXPECT_FALSE(Shown("PanelCustom"));
        EXPECT_FALSE(Shown("ShotButton"));
        EXPECT_FALSE(Shown("backToMenuBut"));
    }
    // A car change resets the tuning screen without raising its row.
    PlayerStore::SetInt(Keys::YourCars(1), 1);
    Tap("NextCar");
    EXPECT_FALSE(Shown("PanelCustom"));
    EXPECT_FALSE(Shown("backToMenuBut"));
}

TEST_F(Showroom, CloseUpsFlyTheCameraToTheShownCarsOwnParts) {
    PlayerStore::SetInt(Keys::YourCars(0), 1);
    PlayerStore::SetInt(Keys::YourCars(1), 1);
    Open();
    struct Case {
        const char* button;
        const char* panel;
        GameObject* (*part)(CarRig&);
    };
    const Case cases[] = {
        {"RingButton", "RingSelectPanel", [](CarRig& r) { return r.wheels[0].model.get(); }},
        {"SpoilerButton", "BaleSelectPanel",
         [](CarRig& r) { return r.spoilers.empty() ? nullptr : r.spoilers[0].get(); }},
        {"PelakButton", "PelakSelectPanel",
         [](CarRig& r) {
             GameObject* front = nullptr;
             for (auto& p : r.plates)
                 if (p && (!front || p->transform().localPosition().z > front->transform().localPosition().z))
                     front = &p->object();
             return front;
         }},
    };
    // On two cars, so a point that belongs to the showroom rather than the car shows.
    for (int car = 0; car < 2; ++car) {
        if (car == 1) Tap("NextCar");
        Tap("CustomizeBut");
        GameObject& shown = *sel().Cars[static_cast<size_t>(sel().Selected)];
        CarRig* rig = CarRig::Of(shown);
        ASSERT_NE(rig, nullptr);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.button) + " on car " + std::to_string(car));
            GameObject* part = c.part(*rig);
            ASSERT_NE(part, nullptr);
            Tap(c.button);
            engine->StepFrames(300);
            const Transform& cam = tune().follower->transform();
            ASSERT_TRUE(tune().follower->target);
            EXPECT_EQ(tune().follower->target->transform().parent(), &shown.transform());
            const Vector3 to = part->transform().position() - cam.position();
            EXPECT_LT(to.magnitude(), 3.0f);
            EXPECT_GT(Vector3::Dot(cam.forward(), to.normalized()), 0.98f) << "the part is not in the middle";
            Tap(std::string(c.panel) + "/Close");
        }
        Tap("backToMenuBut");
    }
}

TEST_F(Showroom, SettingsAndAboutCloseAMomentAfterTheirButtonsAndTheControlChoiceIsKept) {
    Open();
    Tap("SettingButton");
    EXPECT_TRUE(Shown("SettingPanel"));
    EXPECT_EQ(Obj("SettingPanel").get<Animator>()->currentState(), "OpenPanel");
    // Touch is marked as the current choice without being written, so a store without this key
    // stands for touch.
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Showroom::Controll));
    EXPECT_FALSE(Interactable("TouchControll"));  // touch until chosen otherwise
    Tap("TiltControll");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::Controll, -1), 1);
    // The chosen way is shown by disabling its own button, so exactly one of the two can be
    // tapped.
    EXPECT_FALSE(Interactable("TiltControll"));
    EXPECT_TRUE(Interactable("TouchControll"));
    Tap("SettingPanel/Box/Close");
    // Closing hides the panel after a delay between 1.0 and 1.6 seconds, so it must still be there
    // now.
    engine->StepSeconds(1.0);
    EXPECT_TRUE(Shown("SettingPanel"));
    // Reopened before it went: it stays.
    sel().SettingActive(true);
    // Two seconds have passed since the first Close, longer than the delay. The panel is still
    // shown only if reopening it cancelled the pending hide.
    engine->StepSeconds(1.0);
    EXPECT_TRUE(Shown("SettingPanel"));
    Tap("SettingPanel/Box/Close");
    engine->StepSeconds(1.6);
    EXPECT_FALSE(Shown("SettingPanel"));

    Tap("AboutButton");
    EXPECT_TRUE(Shown("AboutPanel"));
    EXPECT_EQ(TextOf("AboutPanel/Box/Version"), "نسخه " + Application::version());
    Tap("AboutPanel/Box/Close");
    engine->StepSeconds(1.6);
    EXPECT_FALSE(Shown("AboutPanel"));

    // The choice comes back on the next visit; an unknown stored value marks neither way.
    Open();
    EXPECT_FALSE(Interactable("TiltControll"));
    EXPECT_TRUE(Interactable("TouchControll"));
    // Stored values are 0 for touch and 1 for tilt. With 7 neither button is disabled, so the
    // player can still pick either one.
    PlayerStore::SetInt(Keys::Showroom::Controll, 7);
    Open();
    EXPECT_TRUE(Interactable("TiltControll"));
    EXPECT_TRUE(Interactable("TouchControll"));
    Tap("SettingButton");
    Tap("TouchControll");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::Controll, -1), 0);
}

TEST_F(Showroom, StartingSinglePlayerDrivesTheChosenCarInTheCity) {
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    CarControllerSettings::setControllerType(ControllerType::Mobile);  // the test holds the throttle
    struct Restore {
        ~Restore() { CarControllerSettings::setControllerType(ControllerType::Keyboard); }
    } restore;
    PlayerStore::SetInt(Keys::YourCars(1), 1);
    Open();
    Tap("NextCar");
    Tap("PlayButton");
    ASSERT_TRUE(Shown("selectGameType"));
    Tap("selectGameType/Close");  // changed their mind
    EXPECT_FALSE(Shown("selectGameType"));
    Tap("PlayButton");
    Tap("StartSinglePlayer");
    EXPECT_EQ(PlayerStore::GetInt(Keys::SelectedCar, -1), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::FirstCar, -1), 1);
    // Through the loading screen into the city, bounded in frames.
    CarController* car = nullptr;
    for (int i = 0; i < 600 && !car; ++i) {
        engine->Step();
        Scene* active = SceneManager::GetActiveScene();
        if (active && active->name() == "SinglePlayer") car = CarSceneManager::activePlayerVehicle();
    }
    ASSERT_TRUE(car) << "no drivable car in the city";
    ASSERT_TRUE(SingleManager::instance);
    EXPECT_EQ(SingleManager::instance->Car_Id, 1);
    EXPECT_TRUE(car->canControl);
    engine->StepFrames(30);  // settle on the road
    const Vector3 from = car->transform().position();
    for (int i = 0; i < 120; ++i) {
        Input::SetAxis("Throttle", 1);
        engine->Step();
    }
    Input::SetAxis("Throttle", 0);
    EXPECT_GT((car->transform().position() - from).magnitude(), 1.0f);
}

}  // namespace
