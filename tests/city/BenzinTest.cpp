// Fuel in the city: the periodic save, the litre slider's price, buying at a station, and the
// station's rules for a car standing in it.
#include <gtest/gtest.h>

#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "tests/city/CityFixture.hpp"

using namespace kavrel;

namespace {

class BenzinTest : public test::CityTest {
  protected:
    BenzinTrigger& Station() {
        auto* t = Obj("FuelStation").get<BenzinTrigger>();
        EXPECT_TRUE(t);
        return *t;
    }
    Slider& Litres() { return *Obj("slid").get<Slider>(); }
};

TEST_F(BenzinTest, FuelIsSavedEveryFiveSecondsFromTwo) {
    OpenCity(1);
    // The engine off, so the tank holds still between saves.
    car_()->KillEngine();
    car_()->fuelTank = 20;
    PlayerStore::DeleteKey(Keys::Benzin_Car_(1));
    engine->StepSeconds(2.2 - Time::time());
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::Benzin_Car_(1), -1), 20);
    EXPECT_FLOAT_EQ(fuel()->fuelNeed, car_()->fuelTankCapacity - 20);
    EXPECT_FLOAT_EQ(Litres().maxValue(), car_()->fuelTankCapacity - 20);
    car_()->fuelTank = 12;
    engine->StepSeconds(4.5);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::Benzin_Car_(1)), 20);
    engine->StepSeconds(0.7);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::Benzin_Car_(1)), 12);
}

TEST_F(BenzinTest, TheSliderPricesWholeLitresAndBuysWhatItShows) {
    PlayerStore::SetInt(Keys::Coins, 1000);
    OpenCity(1);
    car_()->fuelTank = 10;
    fuel()->benzinSave();
    Obj("FuelWindow").SetActive(true);
    Litres().setValue(3.7f);
    EXPECT_EQ(fuel()->cost, 60);
    EXPECT_EQ(TextOf("helpLitr"), "3.7 لیتر / 60 سکه");
    Press("buyBenzin");
    EXPECT_FLOAT_EQ(car_()->fuelTank, 13.7f);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::Benzin_Car_(1)), 13.7f);
    EXPECT_EQ(Coin::Coins, 940);
    EXPECT_FALSE(Shown("FuelWindow"));
    EXPECT_TRUE(Station().fuelGeted);
    // At 0 it costs nothing, adds nothing and closes.
    Obj("FuelWindow").SetActive(true);
    Litres().setValue(0);
    EXPECT_EQ(fuel()->cost, 0);
    fuel()->buyBenzin();
    EXPECT_FLOAT_EQ(car_()->fuelTank, 13.7f);
    EXPECT_EQ(Coin::Coins, 940);
    EXPECT_FALSE(Shown("FuelWindow"));
}

TEST_F(BenzinTest, TooFewCoinsBuyNothing) {
    PlayerStore::SetInt(Keys::Coins, 30);
    OpenCity(1);
    car_()->fuelTank = 10;
    fuel()->benzinSave();
    Obj("FuelWindow").SetActive(true);
    Litres().setValue(2);
    fuel()->buyBenzin();
    EXPECT_TRUE(Shown("NoCoinWin"));
    EXPECT_EQ(TextOf("NoCoinWin"), "سکه نداری !");
    EXPECT_FLOAT_EQ(car_()->fuelTank, 10);
    EXPECT_EQ(Coin::Coins, 30);
    engine->StepSeconds(2.1);
    EXPECT_FALSE(Shown("NoCoinWin"));
}

TEST_F(BenzinTest, TheStationsRulesForACarStandingInIt) {
    OpenCity(1);
    CarController& car = *car_();
    BenzinTrigger& station = Station();
    struct Case {
        const char* what;
        float speed, fuelNeed;
        bool engine;
        bool buyWindow;
        const char* problem;  // null: no message window
    };
    for (Case c :
         {Case{"rolling", 2.5f, 30, false, false, nullptr},
          Case{"nearly still, engine off", 1.5f, 30, false, true, nullptr},
          Case{"engine running", 0, 30, true, false, "خودرو را خاموش نمایید."},
          Case{"under a litre of room, engine running", 0, 0.5f, true, false, "باک بنزین پر است."}}) {
        SCOPED_TRACE(c.what);
        Obj("FuelWindow").SetActive(false);
        Obj("ProblemWindow").SetActive(false);
        fuel()->fuelNeed = c.fuelNeed;
        car.engineRunning = c.engine;
        station.Serve(car, c.speed);
        EXPECT_EQ(Shown("FuelWindow"), c.buyWindow);
        EXPECT_EQ(Shown("ProblemWindow"), c.problem != nullptr);
        if (c.problem) {
            EXPECT_EQ(TextOf("ProblemWindow"), c.problem);
        }
    }
    // Switching the engine off while staying replaces the message by the buy window.
    car.engineRunning = true;
    station.Serve(car, 0);
    car.engineRunning = false;
    fuel()->fuelNeed = 30;
    station.Serve(car, 0);
    EXPECT_TRUE(Shown("FuelWindow"));
    EXPECT_FALSE(Shown("ProblemWindow"));
}

TEST_F(BenzinTest, AfterAPurchaseNoStationOffersUntilTheCarLeaves) {
    PlayerStore::SetInt(Keys::Coins, 1000);
    OpenCity(1);
    CarController& car = *car_();
    car.engineRunning = false;
    car.fuelTank = 5;
    fuel()->benzinSave();
    BenzinTrigger& station = Station();
    station.Serve(car, 0);
    ASSERT_TRUE(Shown("FuelWindow"));
    Litres().setValue(5);
    Press("buyBenzin");
    station.Serve(car, 0);
    EXPECT_FALSE(Shown("FuelWindow"));
    // Leaving the volume clears the station; a collider that is not the player's does nothing.
    GameObject& other = SceneManager::GetActiveScene()->add("Stranger");
    auto& strangerBox = other.add<BoxCollider>();
    station.OnTriggerExit(strangerBox);
    EXPECT_TRUE(station.fuelGeted);
    Collider* body = car.object().getInChildren<Collider>(true);
    ASSERT_TRUE(body);
    station.OnTriggerExit(*body);
    EXPECT_FALSE(station.fuelGeted);
    station.Serve(car, 0);
    EXPECT_TRUE(Shown("FuelWindow"));
}

}  // namespace

namespace {

// Under the real simulation: the car driven into the station and stopped there with the engine
// off gets the window from the station's own volume, buys, and leaving clears the station.
TEST_F(BenzinTest, ACarStoppedInTheStationBuysFuelThere) {
    PlayerStore::SetInt(Keys::Coins, 500);
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    OpenCity(1);
    CarController& car = *car_();
    car.fuelTank = 30;
    fuel()->benzinSave();
    Vector3 station = Obj("FuelStation").transform().position();
    // Rolled in: the window waits until the car is nearly still.
    car.transform().setPosition({station.x, 0.6f, station.z - 12});
    car.KillEngine();
    if (auto* body = car.body()) body->velocity = {0, 0, 8};
    engine->StepSeconds(0.4);
    EXPECT_FALSE(Shown("FuelWindow"));
    // On the brakes, as a driver stopping at the pump (held like the computer driver holds it).
    car.object().add<HeldDriver>().held.brake = 1;
    engine->StepSeconds(4);
    EXPECT_LT(car.speed, 2 * 3.6f);
    ASSERT_TRUE(Shown("FuelWindow"));
    Litres().setValue(5);
    Press("buyBenzin");
    EXPECT_NEAR(car.fuelTank, 35, 0.01f);
    EXPECT_EQ(Coin::Coins, 400);
    engine->StepSeconds(0.5);
    EXPECT_FALSE(Shown("FuelWindow"));
    // Out of the volume, the station offers again next time.
    car.transform().setPosition({station.x + 40, 0.6f, station.z});
    engine->StepSeconds(0.5);
    EXPECT_FALSE(Station().fuelGeted);
}

}  // namespace
