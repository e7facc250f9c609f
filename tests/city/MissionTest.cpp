// The city's missions on the city scene: what each pays, checked in the store, and what each
// does with a place the map leaves out.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "ads/AdSettings.hpp"
#include "ads/InGameAds.hpp"
#include "car/CarAdditions.hpp"
#include "city/BarManager.hpp"
#include "city/CarMoverManager.hpp"
#include "city/ChallangeManager.hpp"
#include "city/Challanges.hpp"
#include "city/CityMap.hpp"
#include "city/MissionCommon.hpp"
#include "city/MoeiManager.hpp"
#include "city/MoeiTriggers.hpp"
#include "city/PlayerControls.hpp"
#include "city/PoliceManager.hpp"
#include "content/MissionPanels.hpp"
#include "kits/Analytics.hpp"
#include "kits/vehicle/PlayerDriver.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "tests/city/CityFixture.hpp"
#include "tests/support/Drivers.hpp"

using namespace kavrel;

namespace {

// Shared ground for the mission tests, to be used after OpenCity(). Place() puts a volume into the
// open scene and lets FitMissionPlaces() attach the mission's component to it; the tests then hand
// Body() to that component's trigger handlers directly, which needs no physics step, and compare
// StoredCoins() before and after.
class MissionTest : public test::CityTest {
  protected:
    // Reads the store and not the running total, so a reward counts here once it has been saved.
    // The default covers a store with no coins entry yet.
    static int StoredCoins() { return PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins); }
    // The chassis collider is the one the mission triggers take as the car itself; other colliders
    // on the same car are passed over, so tests must send this one.
    Collider& Body() { return *car_()->chassis->get<Collider>(); }
    // A trigger box named `name` under the group `group`, made when the scene lacks it.
    GameObject& Place(std::string_view group, std::string name, Vector3 at = {}) {
        Scene& scene = *SceneManager::GetActiveScene();
        // An existing group is reused, so several calls with one group name add siblings under a
        // single parent.
        GameObject* g = scene.findDeep(group);
        if (!g) g = &scene.add(std::string(group));
        GameObject& o = g->add(std::move(name));
        o.transform().setPosition(at);
        auto& box = o.add<BoxCollider>();
        box.size = Vector3{10, 4, 10};
        box.isTrigger = true;
        // Fitting comes last because it looks at the finished object: a drift zone that has no
        // volume at that moment gets no MoeiTriggers, and zone.get<MoeiTriggers>() would be null
        // in the tests.
        FitMissionPlaces(scene);
        return o;
    }
};

// Each case places a new zone, sets the car's speed and drift flag by hand and reports the car
// leaving. The store shows the payment and the three MoeiManager counters show which part earned
// it.
TEST_F(MissionTest, DriftZonesPayBySpeedDriftAndSide) {
    OpenCity();
    struct Case {
        const char* zone;
        float speed;
        bool drifting;
        int paid, drift, left, right;
    };
    // The threshold is 50: 49.9 pays nothing and 50 does. A drift is worth 100 and a named side
    // 50, so drifting through ZoneLeft at 90 pays 100 + 50 = 150, while ZoneRight at 60 without a
    // drift pays 50.
    const Case cases[] = {
        {"ZoneLeft", 49.9f, true, 0, 0, 0, 0},                                    // too slow, drifting or not
        {"ZoneRight", 49, false, 0, 0, 0, 0},  {"Zone", 50, true, 100, 1, 0, 0},  // no side: the drift alone
        {"Zone", 80, false, 0, 0, 0, 0},       {"ZoneRight", 60, false, 50, 0, 0, 1},
        {"ZoneLeft", 90, true, 150, 1, 1, 0},  // drift and side add up
    };
    MoeiManager& m = *MoeiManager::instance;
    int n = 0;
    for (const Case& c : cases) {
        // The running index keeps the names distinct while the zones are being fitted; the plain
        // name is put back before the car passes.
        GameObject& zone = Place(mapnames::kDriftZones, c.zone + std::to_string(n++));
        zone.setName(c.zone);
        // The counters add up over passes, so they start each case at 0 and can be compared with
        // absolute numbers.
        m.DriftMoei = m.MoeiLeft = m.MoeiRight = 0;
        int before = StoredCoins();
        // No frame runs between these two assignments and the exit, so the handler sees exactly
        // these values.
        car_()->speed = c.speed;
        car_()->drifting = c.drifting;
        zone.get<MoeiTriggers>()->OnTriggerExit(Body());
        EXPECT_EQ(StoredCoins() - before, c.paid) << c.zone << " " << c.speed;
        EXPECT_EQ(m.DriftMoei, c.drift) << c.zone << " " << c.speed;
        EXPECT_EQ(m.MoeiLeft, c.left) << c.zone;
        EXPECT_EQ(m.MoeiRight, c.right) << c.zone;
        // Every popup call closes it again.
        EXPECT_FALSE(m.instaniatedPush);
    }
}

// The car is set up to earn the full 150 throughout. The two refused exits therefore fail on the
// collider or the tag alone, and the last exit, with the Player tag back, proves that the setup
// would have paid.
TEST_F(MissionTest, DriftZonesIgnoreComputerCarsAndOtherColliders) {
    OpenCity();
    GameObject& zone = Place(mapnames::kDriftZones, "ZoneLeft");
    int before = StoredCoins();
    car_()->speed = 120;
    car_()->drifting = true;
    // A wheel or any other collider of the car is not its body.
    GameObject& extra = car_()->object().add("Bumper");
    // The extra box hangs on the player's own car, so the root tag is right and just the collider
    // differs from Body().
    auto& bumper = extra.add<BoxCollider>();
    zone.get<MoeiTriggers>()->OnTriggerExit(bumper);
    EXPECT_EQ(StoredCoins(), before);
    car_()->object().setTag("Opponent");
    zone.get<MoeiTriggers>()->OnTriggerExit(Body());
    EXPECT_EQ(StoredCoins(), before);
    car_()->object().setTag("Player");
    zone.get<MoeiTriggers>()->OnTriggerExit(Body());
    EXPECT_EQ(StoredCoins(), before + 150);
}

TEST_F(MissionTest, ADriftZoneWithoutAVolumeIsSkippedAndTheOthersPlay) {
    OpenCity();
    Scene& scene = *SceneManager::GetActiveScene();
    // Reuses the group if the scene already has one, so that the bare zone and the good one end up
    // under the same parent and go through the same fitting pass.
    GameObject& bare = scene.findDeep(mapnames::kDriftZones) ? *scene.findDeep(mapnames::kDriftZones)
                                                             : scene.add(mapnames::kDriftZones);
    bare.add("NoVolume");
    // Place() runs FitMissionPlaces() over the whole scene, which also visits NoVolume added just
    // above. The bare zone must be passed over without stopping the pass before it reaches this
    // one.
    GameObject& good = Place(mapnames::kDriftZones, "Good");
    EXPECT_FALSE(bare.findChild("NoVolume")->get<MoeiTriggers>());
    EXPECT_TRUE(good.get<MoeiTriggers>());
}

}  // namespace

namespace {

// The car's speed is set by hand and each pass goes through SpeedCamera's exit handler, so the
// banner and the payment come from the same reading.
TEST_F(MissionTest, SpeedCamerasPayHalfTheSpeedFromOneHundred) {
    OpenCity();
    GameObject& cam = Place(mapnames::kSpeedCameras, "SpeedCamera0");
    struct Case {
        float kmh;
        int paid;
        const char* shown;
    };
    // Both the label and the payment drop fractions: 99.9 shows 99 and stays below the limit of
    // 100, and 151 shows 151 and pays 75, not 75.5. A speed that is not a number is shown as 0 and
    // pays nothing.
    for (Case c : {Case{99.9f, 0, "99"}, Case{100, 50, "100"}, Case{151, 75, "151"}, Case{0, 0, "0"},
                   Case{std::nanf(""), 0, "0"}}) {
        int before = StoredCoins();
        car_()->speed = c.kmh;
        cam.get<SpeedCamera>()->OnTriggerExit(Body());
        EXPECT_EQ(StoredCoins() - before, c.paid) << c.kmh;
        EXPECT_TRUE(Shown("TrapAnimator"));
        // The expected text is built with the camera's own SpeedLabel(), so this checks the number
        // shown and not the wording around it.
        EXPECT_EQ(TextOf("TrapRtl"), SpeedCamera::SpeedLabel(std::stoi(c.shown))) << c.kmh;
        // The speed goes to TrapRtl alone; the other text must be left empty or the banner would
        // carry two lines.
        EXPECT_EQ(TextOf("TrapText"), "");
    }
    // The banner closes itself three seconds after the last pass.
    engine->StepSeconds(3.5f);
    EXPECT_FALSE(Shown("TrapAnimator"));
    // Only the player's car is measured.
    car_()->object().setTag("Untagged");
    // At 200 a counted pass would pay 100, so unchanged coins can come from the missing Player tag
    // alone. The banner staying closed shows that the tag is tested before anything is displayed.
    car_()->speed = 200;
    int before = StoredCoins();
    cam.get<SpeedCamera>()->OnTriggerExit(Body());
    EXPECT_EQ(StoredCoins(), before);
    EXPECT_FALSE(Shown("TrapAnimator"));
}

// Covers the choice of recovery point, the state left behind for the next fall, and which cars are
// recovered. The car is put into place by hand and the enter handler called directly, so no
// physics step moves it between the call and the checks.
TEST_F(MissionTest, WaterPutsTheCarOnTheNearestRecoveryPoint) {
    OpenCity();
    Scene& scene = *SceneManager::GetActiveScene();
    GameObject& water = Place("Sea", mapnames::kWater, {0, -5, 0});
    EXPECT_FALSE(water.get<WaterTrigger>());  // no recovery points: left off
    // The recovery points belong under the water object itself, where the second fitting pass
    // below finds them and adds the WaterTrigger that the first pass refused.
    GameObject& points = water.add(mapnames::kRecoveryPoints);
    // Equally far from the car's spot: the earlier one wins.
    points.add("A").transform().setPosition({-100, 0.5f, 0});
    // B gets a heading of 90 degrees further down, which lets the second fall check that a car
    // takes over the point's direction as well as its position.
    points.add("B").transform().setPosition({100, 0.5f, 0});
    points.add("C").transform().setPosition({0, 0.5f, 300});
    points.child(size_t{1}).transform().setEulerAngles({0, 90, 0});
    FitMissionPlaces(scene);
    auto* w = water.get<WaterTrigger>();
    ASSERT_TRUE(w);
    ASSERT_EQ(w->SpawnPoints.size(), 3u);
    GameObject& car = car_()->object();
    // From x = 0 both A and B lie 100 m off to the side and C 300 m ahead, so this is a tie
    // between the first two.
    car.transform().setPosition({0, -3, 0});
    w->OnTriggerEnter(Body());
    EXPECT_LT(Vector3::Distance(car.transform().position(), {-100, 0.5f, 0}), 0.01f);
    // The field outlives the call, so it has to be back at kFar before another search. The second
    // fall ends about 14.6 m from B and the last one about 20.3 m from C; a leftover 14.6 would
    // stand in the way of C.
    EXPECT_FLOAT_EQ(w->bestDistance, WaterTrigger::kFar);  // ready for the next fall
    car.transform().setPosition({90, -3, 10});
    w->OnTriggerEnter(Body());
    EXPECT_LT(Vector3::Distance(car.transform().position(), {100, 0.5f, 0}), 0.01f);
    EXPECT_NEAR(car.transform().eulerAngles().y, 90, 0.5f);
    // An exact zero is fair here, since the recovery stops the car and no simulation step has run
    // since.
    EXPECT_EQ(car.get<Rigidbody>()->velocity.magnitude(), 0);
    // The police zone's collider and untagged cars stay where they are.
    car.transform().setPosition({0, -3, 280});
    // This tag sits on the chassis object that carries the collider, while the tags set further
    // down sit on the car's root. The chassis tag is cleared again before the root's is tested, so
    // each refusal has one cause.
    Body().object().setTag("PoliceEnter");
    w->OnTriggerEnter(Body());
    // All the points lie at a height of 0.5, so a height below 0 means the car was left where it
    // was put.
    EXPECT_LT(car.transform().position().y, 0);
    Body().object().setTag("Untagged");
    car.setTag("Traffic");
    w->OnTriggerEnter(Body());
    EXPECT_LT(car.transform().position().y, 0);
    // Police cars are recovered like the player's. From z = 280 the nearest point is C at z = 300.
    car.setTag("Police");
    w->OnTriggerEnter(Body());
    EXPECT_LT(Vector3::Distance(car.transform().position(), {0, 0.5f, 300}), 0.01f);
    // Without points nothing moves.
    w->SpawnPoints.clear();
    car.transform().setPosition({0, -3, 0});
    w->OnTriggerEnter(Body());
    EXPECT_LT(car.transform().position().y, 0);
}

}  // namespace

namespace {

// Adds deliveries to an open city. OpenCity() must come first, then Offer(), then Begin(), which
// needs the offer's start panel. Neither helper drives a car into a marker; they call what the
// markers lead to.
class DeliveryTest : public MissionTest {
  protected:
    // Two delivery places along the stand-in map's ground, then the first offer.
    CarMoverManager& Offer() {
        Scene& scene = *SceneManager::GetActiveScene();
        GameObject& group = scene.add(mapnames::kDeliveries);
        // The two places stand at x = -30 and x = 30, both at z = -60. Each gets four named
        // children, and fitting waits until all of them exist.
        for (int i = 0; i < 2; ++i) {
            GameObject& place = group.add("Place" + std::to_string(i));
            place.transform().setPosition({i * 60.0f - 30, 0, -60});
            place.add("Place");
            place.add("Car").transform().setLocalPosition({0, 0.6f, 0});
            place.add("Start").transform().setLocalPosition({0, 0, 8});
            place.add("End").transform().setLocalPosition({0, 0, -8});
        }
        FitMissionPlaces(scene);
        CarMoverManager& cm = *CarMoverManager::instance;
        // Seeding before the draw makes the reward and the speed limit the same on every run.
        cm.Seed(7);
        cm.CreateLvl();
        return cm;
    }
    void Begin(CarMoverManager& cm) {
        // Opens the start panel as the marker would, then accepts through the panel's own button.
        // The assertion stops a test from going on quietly with an offer that was not taken; it
        // returns from this helper alone.
        cm.StartLevelStatus();
        Press("CarShopStart");
        ASSERT_TRUE(cm.inLevel);
    }
};

TEST_F(DeliveryTest, AnOfferTakesTheFirstPlaceAndDrawsItsTerms) {
    OpenCity();
    CarMoverManager& cm = Offer();
    // With two places the pickup is always the first.
    EXPECT_EQ(cm.carSpawnPosition, 0);
    // With places 0 and 1, a pickup at 0 leaves 1 as the destination.
    EXPECT_EQ(cm.carSpawnPositionReach, 1);
    ASSERT_TRUE(cm.carShopSpawned);
    ASSERT_TRUE(cm.triggerStartLevel);
    // The terms are checked as ranges, not as the values that seed 7 happens to draw, so a change
    // in the order of random draws does not break this test.
    EXPECT_GE(cm.rewardCoins, 400);
    EXPECT_LE(cm.rewardCoins, 799);
    EXPECT_TRUE(cm.maxSpeedLimited == 40 || cm.maxSpeedLimited == 60 || cm.maxSpeedLimited == 80);
    EXPECT_LT(Vector3::Distance(cm.carShopSpawned->transform().position(),
                                Obj("Place0/Car").transform().position()),
              0.5f);
    cm.StartLevelStatus();
    EXPECT_TRUE(Shown("CarShopStartPanel"));
    EXPECT_EQ(TextOf("CarShopStartPanel/Reward"), "پاداش : " + std::to_string(cm.rewardCoins));
    EXPECT_EQ(TextOf("CarShopStartPanel/SpeedLimit"),
              "حداکثر سرعت مجاز : " + std::to_string(cm.maxSpeedLimited));
}

// Penalised() takes 50 off and stops at 0, whatever the cause. So 120 goes 70, 20, 0 and not -30,
// 51 goes to 1, and one tick with two collisions turns 600 into 450.
TEST_F(DeliveryTest, TheRewardShrinksBySpeedingAndCollisionsAndNeverBelowZero) {
    struct Case {
        int reward;
        int ticks;  // over-speed ticks
        int collisions;
        int left;
    };
    for (Case c : {Case{120, 3, 0, 0}, Case{120, 2, 0, 20}, Case{50, 1, 0, 0}, Case{50, 0, 1, 0},
                   Case{51, 0, 1, 1}, Case{600, 1, 2, 450}}) {
        int r = c.reward;
        // Ticks and collisions can share one loop because both cost the same amount; their order
        // makes no difference to the result.
        for (int i = 0; i < c.ticks + c.collisions; ++i) r = CarMoverManager::Penalised(r);
        EXPECT_EQ(r, c.left) << c.reward;
    }
}

TEST_F(DeliveryTest, ADeliveryDrivenWithinTheLimitPaysItsWholeReward) {
    OpenCity();
    CarMoverManager& cm = Offer();
    CarController* mine = car_();
    CarController* customer = cm.carShopSpawned.get();
    Analytics::Clear();
    Begin(cm);
    EXPECT_FALSE(Shown("CarShopStartPanel"));
    EXPECT_FALSE(cm.triggerStartLevel);
    ASSERT_TRUE(cm.triggerEndLevel);
    EXPECT_EQ(car_(), customer);
    EXPECT_EQ(FindObjectOfType<ChaseCamera>(true)->target.get(), customer);
    EXPECT_EQ(FindObjectOfType<PlayerControls>(true)->car.get(), customer);
    EXPECT_FALSE(mine->canControl);
    EXPECT_FALSE(mine->engineRunning);
    // The player's hands go with the player: the customer's car is theirs, their own has none.
    EXPECT_TRUE(test::DrivenOnlyBy<PlayerDriver>(*customer));
    EXPECT_TRUE(test::EnabledDrivers(*mine).empty());
    int reward = cm.rewardCoins;
    // Before 20 s after the scene start no check runs; after it, a car at the limit is not speeding.
    customer->speed = 200;
    cm.CheckSpeed();
    EXPECT_EQ(cm.rewardCoins, reward);
    engine->StepSeconds(21);
    customer->speed = static_cast<float>(cm.maxSpeedLimited);
    cm.CheckSpeed();
    EXPECT_EQ(cm.rewardCoins, reward);
    EXPECT_TRUE(Shown("CarShopRewardPanel"));
    cm.EndLevelStatus();
    EXPECT_EQ(TextOf("CarShopEndPanel/Received"), std::to_string(reward) + " سکه دریافت شد. ");
    int before = StoredCoins();
    Press("CarShopCollect");
    EXPECT_EQ(StoredCoins() - before, reward);
    EXPECT_FALSE(cm.inLevel);
    EXPECT_EQ(car_(), mine);
    EXPECT_EQ(FindObjectOfType<ChaseCamera>(true)->target.get(), mine);
    EXPECT_TRUE(mine->canControl);
    EXPECT_TRUE(test::DrivenOnlyBy<PlayerDriver>(*mine));
    EXPECT_FALSE(cm.carShopSpawned);
    EXPECT_FALSE(Shown("CarShopRewardPanel"));
    bool started = false, completed = false;
    for (const auto& e : Analytics::Recorded()) {
        started |= e.kind == "progression" && e.name == "CarShopLevel" && e.detail == "Start";
        completed |= e.kind == "progression" && e.name == "CarShopLevel" && e.detail == "Complete";
    }
    EXPECT_TRUE(started && completed);
    // A new offer comes 10 s later.
    engine->StepSeconds(10.5);
    EXPECT_TRUE(cm.carShopSpawned);
}

TEST_F(DeliveryTest, ARewardSpeededAwayFailsTheDeliveryAndPaysNothing) {
    OpenCity();
    CarMoverManager& cm = Offer();
    Begin(cm);
    engine->StepSeconds(20.5);
    // A collision of the customer's car costs the same as a second over the limit.
    cm.rewardCoins = 170;
    auto* customer = cm.carShopSpawned->object().get<CarAdditions>();
    ASSERT_TRUE(customer);
    customer->OnCollisionEnter(Collision{});
    EXPECT_EQ(cm.rewardCoins, 120);
    // Another car's collision is not the delivery's.
    if (CarController* player = CarSceneManager::activePlayerVehicle();
        player && player != cm.carShopSpawned.get())
        if (auto* other = player->object().get<CarAdditions>()) other->OnCollisionEnter(Collision{});
    EXPECT_EQ(cm.rewardCoins, 120);
    int before = StoredCoins();
    for (int left : {70, 20, 0}) {
        cm.carShopSpawned->speed = static_cast<float>(cm.maxSpeedLimited) + 1;
        cm.CheckSpeed();
        EXPECT_EQ(cm.rewardCoins, left);
        EXPECT_TRUE(Shown("CarShopSpeedLimit"));
    }
    EXPECT_TRUE(cm.inLevel);
    cm.CheckSpeed();  // the tick after the reward reached 0
    EXPECT_FALSE(cm.inLevel);
    EXPECT_TRUE(Shown("CarShopFailPanel"));
    engine->StepSeconds(3.5);
    EXPECT_FALSE(Shown("CarShopFailPanel"));
    EXPECT_FALSE(cm.carShopSpawned);
    EXPECT_EQ(StoredCoins(), before);
    EXPECT_TRUE(car_()->canControl);
}

TEST_F(DeliveryTest, TooFewPlacesLeaveDeliveriesOffAndHidingWithoutAMarkerIsHarmless) {
    OpenCity();
    CarMoverManager& cm = *CarMoverManager::instance;
    cm.CreateLvl();  // the stand-in map has no delivery places
    EXPECT_FALSE(cm.carShopSpawned);
    EXPECT_FALSE(cm.triggerStartLevel);
    // There is neither a customer's car nor a marker at this point, so all three calls have to
    // cope with empty pointers. StartLevel() must also refuse to begin.
    cm.HideLevel();
    cm.ShowLevel();
    cm.StartLevel();
    EXPECT_FALSE(cm.inLevel);
}

}  // namespace

namespace {

// Cargo runs between three places. Run() needs an open city and leaves a drawn run with its start
// marker; tests then start it with PlayerSetStart(), which skips driving to the marker.
class CargoTest : public MissionTest {
  protected:
    // Two places 650 m apart and one near both, then a run drawn between the far two.
    BarManager& Run() {
        Scene& scene = *SceneManager::GetActiveScene();
        GameObject& group = scene.add(mapnames::kCargoPlaces);
        // Only one pair is far enough apart: Far0 to Far1 is 650 m, while Near is about 304 m from
        // the first and 354 m from the second. Moving a place can therefore change which runs are
        // possible.
        group.add("Far0").transform().setPosition({-300, 0.3f, 0});
        group.add("Far1").transform().setPosition({350, 0.3f, 0});
        group.add("Near").transform().setPosition({0, 0.3f, 50});
        FitMissionPlaces(scene);
        BarManager& bm = *BarManager::instance;
        bm.Seed(3);
        bm.FindLocations();
        return bm;
    }
    static int StoredDiamonds() { return PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds); }
    // Searches the recorded BarLevel progress events for a result such as "Complete" or "Fail".
    // The record is cumulative, so call Analytics::Clear() before the part under test.
    static bool Logged(const std::string& kind, const std::string& detail) {
        for (const auto& e : Analytics::Recorded())
            if (e.kind == "progression" && e.name == "BarLevel" && e.detail == detail)
                return kind == "progression";
        return false;
    }
};

TEST_F(CargoTest, RunsGoOnlyBetweenPlacesMoreThan600MetresApart) {
    OpenCity();
    BarManager& bm = Run();
    // Repeated draws matter here because one lucky draw could hide a pair that is too close. Each
    // draw also replaces the start marker, which the count after the loop relies on.
    for (int i = 0; i < 30; ++i) {
        bm.FindLocations();
        ASSERT_TRUE(bm.StartLocation && bm.EndLocation);
        EXPECT_GT(Vector3::Distance(bm.StartLocation->transform().position(),
                                    bm.EndLocation->transform().position()),
                  600);
        EXPECT_TRUE(bm.startTriggerSpawned);
    }
    engine->StepFrames(1);                                      // removed objects go at the end of the frame
    EXPECT_EQ(FindObjectsOfType<BarTrigger>(true).size(), 1u);  // one start marker, never piled up
    bm.ShowStartMenu();
    EXPECT_EQ(TextOf("BarStartPanel/Distance"), "فاصله تا مقصد 650 متر");
    // Without a far pair the mission stays off instead of drawing for ever.
    bm.Locations.resize(1);
    // Whichever place was first in the list, it is at most 354 m from Near, so no pair passes 600
    // m. The draw has to give up.
    bm.Locations.push_back(Obj("Near"));
    // Forgets the marker of the earlier draws; otherwise the last check would see that one and not
    // the outcome of this draw.
    bm.startTriggerSpawned.reset();
    bm.FindLocations();
    EXPECT_FALSE(bm.startTriggerSpawned);
}

// MyUpdate() stands for a fifth of a second, so five coins a second are one coin a call: 500 calls
// take 2000 to 1500. Another 1500 would reach 0, but the reward stops at 200. No frames are
// stepped, so the calls made here are the whole count.
TEST_F(CargoTest, TheRewardFallsFiveCoinsASecondToItsFloor) {
    OpenCity();
    BarManager& bm = Run();
    bm.PlayerSetStart();
    ASSERT_TRUE(bm.inLevel);
    EXPECT_EQ(bm.CoinWin, 2000);
    for (int i = 0; i < 500; ++i) bm.MyUpdate();  // 100 s
    EXPECT_EQ(bm.CoinWin, 1500);
    EXPECT_EQ(TextOf("BarTimerWindow"), "1500");
    for (int i = 0; i < 1500; ++i) bm.MyUpdate();  // 400 s in all
    EXPECT_EQ(bm.CoinWin, 200);
}

TEST_F(CargoTest, CollectPaysTheRewardAndTwoDiamondsFrom400) {
    struct Case {
        int coinWin, diamonds;
    };
    OpenCity();
    BarManager& bm = Run();
    // 400 is the lowest reward that brings the diamonds and 399 just misses them. The cases share
    // one scene, so each also checks that the one before left the manager ready for a new run.
    for (Case c : {Case{400, 2}, Case{399, 0}, Case{1500, 2}, Case{200, 0}}) {
        Analytics::Clear();
        bm.PlayerSetStart();
        ASSERT_TRUE(bm.inLevel);
        EXPECT_FALSE(bm.polices.empty());
        // Starting a run sets the reward to 2000, so the case's value has to be written after
        // PlayerSetStart().
        bm.CoinWin = c.coinWin;
        // Arriving ends the run and sends the police away, before anything is collected.
        bm.ShowEndMenu();
        EXPECT_FALSE(bm.inLevel);
        EXPECT_TRUE(bm.polices.empty());
        EXPECT_EQ(TextOf("BarEndPanel/Received"), BarManager::ResultLine(c.coinWin));
        // Leaving the marker without collecting shows the same numbers again.
        bm.ShowEndMenu();
        EXPECT_EQ(TextOf("BarEndPanel/Received"), BarManager::ResultLine(c.coinWin));
        int coins = StoredCoins(), diamonds = StoredDiamonds();
        Press("BarCollect");
        EXPECT_EQ(StoredCoins() - coins, c.coinWin);
        EXPECT_EQ(StoredDiamonds() - diamonds, c.diamonds);
        EXPECT_TRUE(Logged("progression", "Complete"));
        // The marker is needed by the next case as much as by the player, since it shows that
        // collecting has drawn the next run.
        EXPECT_TRUE(bm.startTriggerSpawned);  // a new run is drawn
        // Collecting twice pays once.
        Press("BarCollect");
        EXPECT_EQ(StoredCoins() - coins, c.coinWin);
    }
    EXPECT_EQ(BarManager::ResultLine(400), "400 سکه + 2 الماس دریافت کردید ");
    EXPECT_EQ(BarManager::ResultLine(399), "399 سکه دریافت کردید .");
}

TEST_F(CargoTest, TheLoadLowersALowRearAndArrivalPutsItBack) {
    OpenCity();
    BarManager& bm = Run();
    auto wheelY = [&](int w) {
        return car_()->wheelColliders[static_cast<size_t>(w)]->transform().localPosition().y;
    };
    // Writes the height alone and keeps the wheel's x and z, so the case changes nothing else
    // about the car's stance.
    auto setY = [&](int w, float y) {
        Transform& t = car_()->wheelColliders[static_cast<size_t>(w)]->transform();
        Vector3 p = t.localPosition();
        p.y = y;
        t.setLocalPosition(p);
    };
    struct Case {
        float rear, loaded;
    };
    // A rear at -0.3 is brought to -0.2 and one already at -0.2 stays. After arrival each must
    // return to its own starting height, so the second case also catches a height remembered from
    // the first run.
    for (Case c : {Case{-0.3f, -0.2f}, Case{-0.2f, -0.2f}}) {
        setY(CarController::RearLeft, c.rear);
        setY(CarController::RearRight, c.rear);
        bm.PlayerSetStart();
        EXPECT_NEAR(wheelY(CarController::RearRight), c.loaded, 1e-4f) << c.rear;
        EXPECT_NEAR(wheelY(CarController::RearLeft), c.loaded, 1e-4f) << c.rear;
        bm.ShowEndMenu();
        EXPECT_NEAR(wheelY(CarController::RearRight), c.rear, 1e-4f) << c.rear;
        // Collecting finishes this run and draws the one that the next case starts.
        Press("BarCollect");
    }
}

// First the zone around the player is tried with real colliders, then the catch is timed with the
// flag set by hand. The two parts are separate because the timing needs exact control over when
// the police are close.
TEST_F(CargoTest, ThePoliceCatchAPlayerTheyKeepCloseTo) {
    OpenCity();
    BarManager& bm = Run();
    Analytics::Clear();
    bm.PlayerSetStart();
    engine->StepFrames(2);  // the police cars start their chase
    PoliceManager& pm = *PoliceManager::instance;
    ASSERT_TRUE(pm.inLevel);
    ASSERT_EQ(bm.polices.size(), 2u);
    // As with the player, the zone is given each police car's chassis collider.
    Collider& police0 = *bm.polices[0]->get<CarController>()->chassis->get<Collider>();
    Collider& police1 = *bm.polices[1]->get<CarController>()->chassis->get<Collider>();
    auto* zone = car_()->object().findChild("PoliceZone")->get<PoliceEntered>();
    ASSERT_TRUE(zone);
    // Two inside and one leaving: the zone reads empty.
    zone->OnTriggerEnter(police0);
    zone->OnTriggerEnter(police1);
    EXPECT_TRUE(pm.inZone);
    // A police car inside the zone loses its target and so stops pushing on; one that leaves, like
    // the second car below, takes up the chase again.
    EXPECT_FALSE(bm.polices[0]->get<policeComponen>()->chaseTarget);  // it stops chasing
    zone->OnTriggerExit(police1);
    EXPECT_FALSE(pm.inZone);
    EXPECT_TRUE(bm.polices[1]->get<policeComponen>()->chaseTarget);
    // Close for 3 s, away for 2 s, close again: caught after another 3.5 s.
    pm.timeToWanted = PoliceManager::kFull;
    // Sets whether the police are close and feeds the timer steps of 0.01 s without stepping
    // frames, so the manager gets no other time. Adding 0.5 before the cast rounds to the nearest
    // step: 3.4 s becomes 340 ticks even if the product falls slightly short.
    auto run = [&](bool close, float seconds) {
        pm.inZone = close;
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5f); ++i) pm.Tick(0.01f);
    };
    run(true, 3);
    run(false, 2);
    // Together with the first 3 s this makes 6.4 s close to the police without a catch, because
    // the break in between counts for the player. The catch must then fall within the next 0.15 s.
    run(true, 3.4f);
    EXPECT_TRUE(pm.inLevel);
    int coins = StoredCoins();
    run(true, 0.15f);
    EXPECT_FALSE(pm.inLevel);
    EXPECT_FALSE(bm.inLevel);
    // The timer is filled up again at the catch, so the next run does not start half used.
    EXPECT_FLOAT_EQ(pm.timeToWanted, PoliceManager::kFull);
    EXPECT_TRUE(Shown("WantedText"));
    EXPECT_TRUE(Logged("progression", "Fail"));
    // A lost run is cleared away completely: no police, no end marker, no payment, and a new start
    // marker in place.
    EXPECT_TRUE(bm.polices.empty());
    EXPECT_FALSE(bm.endTriggerSpawned);
    EXPECT_TRUE(bm.startTriggerSpawned);
    EXPECT_EQ(StoredCoins(), coins);
    engine->StepSeconds(1.2);
    EXPECT_FALSE(Shown("WantedText"));
    EXPECT_FLOAT_EQ(Obj("WantedFill").get<Image>()->fillAmount(), 0);
}

TEST_F(CargoTest, ARunningMissionHidesTheOthersStartMarkers) {
    OpenCity();
    BarManager& bm = Run();
    GameObject& group = SceneManager::GetActiveScene()->add(mapnames::kDeliveries);
    for (int i = 0; i < 2; ++i) {
        GameObject& place = group.add("P" + std::to_string(i));
        place.transform().setPosition({i * 60.0f - 30, 0, -60});
        // A delivery place consists of these four children; their exact positions do not matter
        // for a test about markers.
        for (const char* n : {"Place", "Car", "Start", "End"}) place.add(n);
    }
    FitMissionPlaces(*SceneManager::GetActiveScene());
    CarMoverManager& cm = *CarMoverManager::instance;
    cm.CreateLvl();
    // The marker must exist before the cargo run starts, as the checks below read through this
    // pointer.
    ASSERT_TRUE(cm.triggerStartLevel);
    bm.PlayerSetStart();
    EXPECT_FALSE(cm.triggerStartLevel->activeSelf());
    bm.ShowEndMenu();
    Press("BarCollect");
    EXPECT_TRUE(cm.triggerStartLevel->activeSelf());
}

}  // namespace

namespace {

// Parking levels on the open city's ground. Levels() builds and draws one, Open() enters its start
// point with the player's car, and Hold() plays time with the bay's two ends set as wanted.
class ParkingTest : public MissionTest {
  protected:
    // `n` parking levels on the stand-in ground, each a start point and a bay with two ends.
    Challanges& Levels(int n) {
        Scene& scene = *SceneManager::GetActiveScene();
        GameObject& group = scene.add(mapnames::kParking);
        for (int i = 0; i < n; ++i) {
            GameObject& level = group.add("ParkingLevel" + std::to_string(i));
            // The levels stand 40 m apart at z = 100, at x = -60, -20, 20 and so on, so their
            // volumes do not overlap.
            level.transform().setPosition({40.0f * static_cast<float>(i) - 60, 0, 100});
            auto trigger = [](GameObject& parent, const char* name) -> GameObject& {
                GameObject& o = parent.add(name);
                auto& box = o.add<BoxCollider>();
                box.isTrigger = true;
                return o;
            };
            trigger(level, "Start");
            GameObject& bay = level.add("Bay");
            trigger(bay, "Front");
            trigger(bay, "Rear");
        }
        FitMissionPlaces(scene);
        Challanges& ch = *Challanges::instance;
        // Seeded before the draw, so that the chosen level and the later prizes repeat from run to
        // run.
        ch.Seed(11);
        ch.Startlevel();
        return ch;
    }
    // Follows ch.Level, which changes with each draw. Fetch the bay again after a new level has
    // been drawn instead of keeping the reference.
    ParkingManager& Bay(Challanges& ch) {
        return *ch.LevelElements[static_cast<size_t>(ch.Level)].ParkTrigger->get<ParkingManager>();
    }
    void Open(Challanges& ch) {
        ch.LevelElements[static_cast<size_t>(ch.Level)].Point->get<TriggerStartLevel>()->OnTriggerEnter(
            Body());
        ASSERT_TRUE(ch.inLevel);
    }
    // Sets the two flags that the ends' own triggers would set and then ticks the bay in steps of
    // 0.01 s, rounded to the nearest step: 4.7 s are 470 ticks.
    static void Hold(ParkingManager& pm, bool front, bool rear, float seconds) {
        pm.Front->inTrigger = front;
        pm.Rear->inTrigger = rear;
        for (int i = 0; i < static_cast<int>(seconds * 100 + 0.5f); ++i) pm.Tick(0.01f);
    }
};

// With three levels only 0 and 1 come up. It follows that Levels(2) leaves level 0 as the sole
// choice, and that a map needs one level more than it means to offer.
TEST_F(ParkingTest, TheLastLevelOfTheListIsNeverDrawn) {
    OpenCity();
    Challanges& ch = Levels(3);
    std::set<int> drawn;
    for (int i = 0; i < 60; ++i) {
        ch.Startlevel();
        drawn.insert(ch.Level);
        // Only the drawn level's start point shows.
        for (int l = 0; l < 3; ++l)
            EXPECT_EQ(ch.LevelElements[static_cast<size_t>(l)].Point->activeSelf(), l == ch.Level);
    }
    // Comparing the whole set checks both sides at once: level 2 must be absent, and both of the
    // others must have turned up in the 60 draws.
    EXPECT_EQ(drawn, (std::set<int>{0, 1}));
}

TEST_F(ParkingTest, BothEndsInsideWithoutABreakCompleteTheLevel) {
    OpenCity();
    Challanges& ch = Levels(3);
    Open(ch);
    ParkingManager& pm = Bay(ch);
    EXPECT_TRUE(pm.object().activeSelf());  // the bay opened
    // Front in, rear out: no progress and no bar.
    Hold(pm, true, false, 3);
    EXPECT_FALSE(Shown("ParkingProgress"));
    EXPECT_FLOAT_EQ(ch.fil1->fillAmount(), 0);
    // 4.7 s, then one end leaves: back to 0.
    Hold(pm, true, true, 4.7f);
    EXPECT_TRUE(ch.inLevel);
    EXPECT_TRUE(Shown("ParkingProgress"));
    // A single tick with the front outside is enough to throw away the 4.7 s gathered so far.
    Hold(pm, false, true, 0.01f);
    EXPECT_FLOAT_EQ(ch.fil1->fillAmount(), 0);
    // The next full 4.75 s completes it.
    Hold(pm, true, true, 4.7f);
    EXPECT_TRUE(ch.inLevel);
    // 4.7 s and 0.06 s make 4.76 s, just past the 4.75 s needed. Had the earlier attempt still
    // counted, the level would have completed during the 4.7 s above.
    Hold(pm, true, true, 0.06f);
    EXPECT_FALSE(ch.inLevel);
    EXPECT_TRUE(Shown("ParkingEndWindow"));
    EXPECT_TRUE(Shown("Star1") && Shown("Star2") && Shown("Star3"));
    EXPECT_FALSE(Shown("ParkingAdBonus"));
}

TEST_F(MissionTest, EveryMissionsResultPanelOffersTheLevelBonusOnceAnAdIsLoaded) {
    OpenCity();
    auto* ads = FindObjectOfType<InGameAds>();
    ASSERT_NE(ads, nullptr);
    const char* panels[] = {"ParkingEndWindow", "CarShopEndPanel", "BarEndPanel"};
    for (const char* panel : panels) {
        const Ref<Button>* on = nullptr;
        for (const Ref<Button>& b : ads->levelRewardBtns)
            if (b && b->transform().parent() == &Obj(panel).transform()) on = &b;
        ASSERT_NE(on, nullptr) << panel << " has no level-bonus button";
        EXPECT_FALSE((*on)->object().activeSelf()) << panel;
    }
    ads->OnRewardedLoaded(ads::Placement("levelbonus"));
    for (const Ref<Button>& b : ads->levelRewardBtns)
        EXPECT_TRUE(b->object().activeSelf()) << b->object().name();
}

TEST_F(ParkingTest, TheCollectedPrizeIsOneDiamondOrTheLevelsCoins) {
    OpenCity();
    Challanges& ch = Levels(3);
    bool sawDiamond = false, sawCoins = false;
    // The prize is drawn at random, so rounds go on until both kinds have been seen, with 40 as
    // the bound that keeps a missing kind from looping for ever.
    for (int round = 0; round < 40 && !(sawDiamond && sawCoins); ++round) {
        Analytics::Clear();
        Open(ch);
        // 5 s is past the 4.75 s that a level needs.
        Hold(Bay(ch), true, true, 5);
        ASSERT_TRUE(Shown("ParkingEndWindow"));
        int coins = StoredCoins(), diamonds = PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds);
        // The prize is copied before the button is pressed, because collecting clears diamondWin.
        // The level's coins are read here for the same reason: they belong to the level just
        // finished.
        bool diamond = ch.diamondWin;
        int levelCoins = ch.LevelElements[static_cast<size_t>(ch.Level)].reward_Star3;
        EXPECT_EQ(TextOf("ParkingPrize"), diamond ? "1" : std::to_string(levelCoins));
        Press("ParkingCollect");
        EXPECT_EQ(StoredCoins() - coins, diamond ? 0 : levelCoins);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds) - diamonds, diamond ? 1 : 0);
        EXPECT_FALSE(Shown("ParkingEndWindow"));
        EXPECT_FALSE(ch.diamondWin);
        sawDiamond |= diamond;
        sawCoins |= !diamond;
        // Collecting again pays nothing more.
        Press("ParkingCollect");
        // The window is closed and the prize already handed over, so the second press must leave
        // the total as the first one did.
        EXPECT_EQ(StoredCoins() - coins, diamond ? 0 : levelCoins);
    }
    EXPECT_TRUE(sawDiamond && sawCoins);
}

TEST_F(ParkingTest, TheFourthCollisionWhileParkingFailsTheAttempt) {
    OpenCity();
    Challanges& ch = Levels(2);
    // Before the bay opens collisions count for nothing.
    ch.Collided();
    EXPECT_EQ(ch.DamageCount, 3);
    Open(ch);
    auto* damage = car_()->object().get<CarAdditions>();
    ASSERT_TRUE(damage);
    for (int i = 0; i < 3; ++i) damage->OnCollisionEnter(Collision{});
    EXPECT_EQ(ch.DamageCount, 0);
    EXPECT_FALSE(Shown("ParkingFailWindow"));
    damage->OnCollisionEnter(Collision{});
    EXPECT_TRUE(Shown("ParkingFailWindow"));
    int coins = StoredCoins();
    Press("ParkingContinue");
    EXPECT_FALSE(Shown("ParkingFailWindow"));
    EXPECT_FALSE(ch.inLevel);
    EXPECT_EQ(StoredCoins(), coins);
    EXPECT_EQ(ch.DamageCount, 3);
}

// Other missions hide the parking while they run. Hiding must switch off the bay without ending
// the attempt, and showing must bring back the bay, since that is what was open.
TEST_F(ParkingTest, HidingAnOpenBayKeepsItOpen) {
    OpenCity();
    Challanges& ch = Levels(3);
    Open(ch);
    ch.HideLevel();
    EXPECT_FALSE(Bay(ch).object().activeSelf());
    EXPECT_TRUE(ch.inLevel);
    ch.ShowLevel();
    EXPECT_TRUE(Bay(ch).object().activeSelf());
    EXPECT_TRUE(ch.inLevel);
    // Only the player's car opens a bay, and only one at a time.
    ch.FailLevelContniue();
    // The attempt has just been closed, so inLevel can become true again only through this entry,
    // which the missing Player tag has to stop.
    car_()->object().setTag("Untagged");
    ch.LevelElements[static_cast<size_t>(ch.Level)].Point->get<TriggerStartLevel>()->OnTriggerEnter(Body());
    EXPECT_FALSE(ch.inLevel);
}

TEST_F(ParkingTest, TheBaysEndsWaitForTheirOwnTag) {
    OpenCity();
    Challanges& ch = Levels(2);
    Open(ch);
    ParkingManager& pm = Bay(ch);
    // The car carries one small collider at each end, both under the chassis. Each half of the bay
    // reacts to its matching one, so a car parked the wrong way round does not count.
    GameObject* front = car_()->chassis->findChild("ParkFront");
    GameObject* rear = car_()->chassis->findChild("ParkRear");
    ASSERT_TRUE(front && rear);
    pm.Front->OnTriggerEnter(*rear->get<Collider>());
    EXPECT_FALSE(pm.Front->inTrigger);
    pm.Front->OnTriggerEnter(*front->get<Collider>());
    pm.Rear->OnTriggerEnter(*rear->get<Collider>());
    EXPECT_TRUE(pm.Front->inTrigger && pm.Rear->inTrigger);
    pm.Rear->OnTriggerExit(*rear->get<Collider>());
    EXPECT_FALSE(pm.Rear->inTrigger);
}

}  // namespace

namespace {

using ChallengeListTest = MissionTest;

TEST_F(ChallengeListTest, StepsCompleteAChallengeOnceAndCountTheCompleted) {
    OpenCity();
    ChallangeManager& cm = *ChallangeManager::instance;
    ASSERT_GE(cm.Challange.size(), 12u);
    cm.Challange[0].allStep = 3;
    cm.StepAdd(0, 1);
    cm.StepAdd(0, 1);
    EXPECT_FALSE(cm.Challange[0].passed);
    EXPECT_EQ(cm.Challange[ChallangeManager::kCompletedCounter].nowStep, 0);
    cm.StepAdd(0, 1);
    EXPECT_TRUE(cm.Challange[0].passed);
    EXPECT_EQ(cm.Challange[ChallangeManager::kCompletedCounter].nowStep, 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::NewChallangeStep(0)), 3);
    EXPECT_TRUE(Shown("TrapAnimator"));
    EXPECT_EQ(TextOf("TrapRtl"), "چالش کامل شد");
    // A passed challenge takes no more steps.
    cm.StepAdd(0, 1);
    EXPECT_EQ(cm.Challange[0].nowStep, 3);
    EXPECT_EQ(cm.Challange[ChallangeManager::kCompletedCounter].nowStep, 1);
    // Bad numbers are ignored.
    cm.StepAdd(-1, 1);
    cm.StepAdd(500, 1);
    // The row: passed and unpaid can be collected, once.
    cm.Active(true);
    EXPECT_TRUE(Shown("Challange_Window"));
    auto* give = Obj("Challange_Content_UI/Row0/GiveCoins").get<Button>();
    EXPECT_TRUE(give->interactable);
    EXPECT_EQ(TextOf("Challange_Content_UI/Row0/GiveCoins"), std::to_string(cm.Challange[0].reward));
    int coins = StoredCoins();
    give->Press();
    give->Press();
    EXPECT_EQ(StoredCoins() - coins, cm.Challange[0].reward);
    EXPECT_EQ(TextOf("Challange_Content_UI/Row0/GiveCoins"), "دریافت شد");
    EXPECT_FALSE(Obj("Challange_Content_UI/Row1/GiveCoins").get<Button>()->interactable);
    // Each row shows how far along it is, in digits and as a bar.
    EXPECT_EQ(TextOf("Challange_Content_UI/Row0/Progress"), "3 / 3");
    EXPECT_FLOAT_EQ(Obj("Row0/ProgressBar/ProgressFill").get<Image>()->fillAmount(), 1);
    cm.StepAdd(1, 2);
    cm.Active(true);
    EXPECT_EQ(TextOf("Challange_Content_UI/Row1/Progress"), "2 / " + std::to_string(cm.Challange[1].allStep));
    EXPECT_FLOAT_EQ(Obj("Row1/ProgressBar/ProgressFill").get<Image>()->fillAmount(),
                    2.0f / static_cast<float>(cm.Challange[1].allStep));
    EXPECT_EQ(ChallangeManager::ProgressLabel(9, 5), "5 / 5");
    EXPECT_EQ(ChallangeManager::ProgressLabel(-1, 0), "0 / 1");
}

TEST_F(ChallengeListTest, TheListReadsTheStoreAndOutlivesTheCity) {
    // The store is filled before the city opens because the manager takes its values from there
    // when it starts.
    PlayerStore::SetInt(Keys::NewChallangeStep(2), 7);
    PlayerStore::SetBool(Keys::NewChallange(3), true);
    PlayerStore::SetBool(Keys::NewChallangeGetReward(3), true);
    OpenCity();
    ChallangeManager* cm = ChallangeManager::instance.get();
    ASSERT_TRUE(cm);
    EXPECT_EQ(cm->Challange[2].nowStep, 7);
    EXPECT_TRUE(cm->Challange[2].passed);  // 7 of 5 steps
    // Stored steps beyond the goal complete the challenge on loading, and the result is written
    // back to the store.
    EXPECT_TRUE(PlayerStore::GetBool(Keys::NewChallange(2)));
    EXPECT_TRUE(cm->Challange[3].passed && cm->Challange[3].coinGived);
    // A drift pass counts for the drift challenges, even across a new city visit.
    car_()->speed = 80;
    car_()->drifting = true;
    Place(mapnames::kDriftZones, "Zone").get<MoeiTriggers>()->OnTriggerExit(Body());
    EXPECT_EQ(cm->Challange[4].nowStep, 1);
    OpenCity();
    // Comparing pointers is what proves that the manager survived the scene change. A new one
    // reading the store could show the same step count.
    EXPECT_EQ(ChallangeManager::instance.get(), cm);
    EXPECT_EQ(cm->Challange[4].nowStep, 1);
    cm->Active(true);
    // The window belongs to the newly loaded scene, so the surviving manager must use the new one
    // and not hold on to that of the city before.
    EXPECT_TRUE(Shown("Challange_Window"));
}

}  // namespace

namespace {

// The shipped city: every mission finds its places, and a broken entry turns off only its own
// mission.
TEST_F(MissionTest, EveryMissionFitsTheShippedCity) {
    std::vector<std::string> off;
    int id = Log::AddListener([&off](LogType, std::string_view line) {
        if (line.find(" is off: ") != std::string_view::npos) off.emplace_back(line);
    });
    PlayerStore::SetInt(Keys::SelectedCar, 1);
    SceneManager::LoadScene("map0");
    engine->StepFrames(3);
    // The listener writes into the local `off`, so it has to be removed before the test ends and
    // that vector disappears.
    Log::RemoveListener(id);
    for (const std::string& line : off) ADD_FAILURE() << line;
    EXPECT_FALSE(FindObjectsOfType<MoeiTriggers>(true).empty());
    EXPECT_FALSE(FindObjectsOfType<SpeedCamera>(true).empty());
    ASSERT_TRUE(FindObjectOfType<WaterTrigger>(true));
    EXPECT_FALSE(FindObjectOfType<WaterTrigger>(true)->SpawnPoints.empty());
    ASSERT_TRUE(CarMoverManager::instance && BarManager::instance && Challanges::instance);
    EXPECT_TRUE(CarMoverManager::instance->usable());
    EXPECT_TRUE(BarManager::instance->usable());
    EXPECT_FALSE(Challanges::instance->LevelElements.empty());
    EXPECT_TRUE(BarManager::instance->startTriggerSpawned);
    // Without its bays' ends a parking level drops out; the rest of the city plays on.
    GameObject* level = SceneManager::GetActiveScene()->findDeep("ParkingLevel0");
    ASSERT_TRUE(level);
    Destroy(*level->findChild("Bay"));
    // Destroyed objects leave at the end of the frame. Without this step the fitting below would
    // still find the bay.
    engine->StepFrames(1);
    size_t before = Challanges::instance->LevelElements.size();
    FitMissionPlaces(*SceneManager::GetActiveScene());
    // Fitting a second time must rebuild the list and not add to it: the same levels are found
    // again, less the one that lost its bay.
    EXPECT_EQ(Challanges::instance->LevelElements.size(), before - 1);
    EXPECT_TRUE(CarMoverManager::instance->usable());
}

}  // namespace

namespace {

// Through the console under the real simulation: the markers' own volumes open the panels.
TEST_F(DeliveryTest, ADeliveryThroughTheConsoleIsPaidInTheStore) {
    // Set before the scene loads, so that the city and its markers come up under Bullet and the
    // panels are opened by real contacts.
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    OpenCity();
    CarMoverManager& cm = Offer();
    Automation console(*engine);
    // rfind() with position 0 tests whether the answer starts with "error".
    EXPECT_EQ(console.Execute("mission goto cargo").rfind("error", 0), 0u);  // no run on the stand-in map
    EXPECT_EQ(console.Execute("mission goto delivery"), "ok delivery");
    console.Execute("seconds 0.5");
    ASSERT_TRUE(Shown("CarShopStartPanel"));
    console.Execute("press CarShopStart");
    EXPECT_NE(console.Execute("mission").find("delivery driving"), std::string::npos);
    // Once the checks run, speeding costs the reward: a limit below a standing car's speed.
    console.Execute("seconds 20.5");
    int reward = cm.rewardCoins;
    // A standing car has speed 0, which is over a limit of -1, so it counts as speeding without
    // having to be driven.
    cm.maxSpeedLimited = -1;
    console.Execute("seconds 1.05");
    EXPECT_EQ(cm.rewardCoins, reward - 50);
    EXPECT_EQ(console.Execute("mission goto delivery-end"), "ok delivery-end");
    console.Execute("seconds 0.5");
    ASSERT_TRUE(Shown("CarShopEndPanel"));
    int before = StoredCoins();
    // Read at the end panel, because with this limit the reward has gone on falling until the
    // arrival.
    int paid = cm.rewardCoins;
    console.Execute("press CarShopCollect");
    EXPECT_EQ(StoredCoins() - before, paid);
    EXPECT_EQ(console.Execute("mission goto nowhere").rfind("error", 0), 0u);
}

}  // namespace

namespace {

// The cargo run, the parking level and a speed camera through the console under the real
// simulation: the markers' and zones' own volumes drive the missions.
TEST_F(CargoTest, ACargoRunWonAndOneLostThroughTheConsole) {
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    OpenCity();
    BarManager& bm = Run();
    Automation console(*engine);
    EXPECT_EQ(console.Execute("mission goto cargo"), "ok cargo");
    console.Execute("seconds 0.5");
    ASSERT_TRUE(Shown("BarStartPanel"));
    console.Execute("press BarStart");
    ASSERT_TRUE(bm.inLevel);
    console.Execute("seconds 2");
    EXPECT_EQ(console.Execute("mission goto cargo-end"), "ok cargo-end");
    console.Execute("seconds 0.5");
    ASSERT_TRUE(Shown("BarEndPanel"));
    int coins = StoredCoins(), diamonds = StoredDiamonds(), won = bm.CoinWin;
    // The run lasts a few seconds at five coins each: 2.5 s cost about 12 of the 2000, so 1980
    // leaves room for the steps around them.
    EXPECT_GE(won, 1980);
    console.Execute("press BarCollect");
    EXPECT_EQ(StoredCoins() - coins, won);
    EXPECT_EQ(StoredDiamonds() - diamonds, 2);

    // The next run: the police cars kept beside the player catch them. Every one is kept there,
    // since one that drives out of the zone clears it for all.
    EXPECT_EQ(console.Execute("mission goto cargo"), "ok cargo");
    console.Execute("seconds 0.5");
    console.Execute("press BarStart");
    ASSERT_TRUE(bm.inLevel);
    ASSERT_FALSE(bm.polices.empty());
    coins = StoredCoins();
    Analytics::Clear();
    // Up to 14 rounds of half a second give the police 7 s beside the player, and the loop stops
    // as soon as the run is lost.
    for (int i = 0; i < 14 && bm.inLevel; ++i) {
        float side = 4;
        for (auto& police : bm.polices) {
            // An entry can be empty once its car has been removed, so it is tested before use.
            if (!police) continue;
            Vector3 p = car_()->transform().position() + car_()->transform().right() * side;
            // The cars are set down again each half second, as they would otherwise drive away.
            // The alternating sign puts them 4 m to the right and left, so they do not land inside
            // each other.
            SetCarDown(*police, p, car_()->transform().rotation());
            side = -side;
        }
        console.Execute("seconds 0.5");
    }
    EXPECT_FALSE(bm.inLevel);
    EXPECT_TRUE(Logged("progression", "Fail"));
    EXPECT_EQ(StoredCoins(), coins);
    EXPECT_NE(console.Execute("mission").find("police off"), std::string::npos);
}

TEST_F(ParkingTest, AParkingLevelAndASpeedCameraThroughTheConsole) {
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    OpenCity();
    Challanges& ch = Levels(2);
    Automation console(*engine);
    EXPECT_EQ(console.Execute("mission goto parking"), "ok parking");
    // A parking level opens on contact with its start point; no button has to be pressed.
    console.Execute("seconds 0.5");
    ASSERT_TRUE(ch.inLevel);
    // The bay's ends sized to the car, and the car set down between them.
    ParkingManager& pm = Bay(ch);
    for (ParkingMiniTrigger* end : {pm.Front.get(), pm.Rear.get()}) {
        auto* box = end->object().get<BoxCollider>();
        box->size = Vector3{2, 2, 1.5f};
        box->center = Vector3{0, 0.8f, 0};
    }
    // Half the body's length less 0.3 m places the ends just inside the car's own. For a body 4.2
    // m long that is 1.8 m to the front and to the rear of the bay's middle.
    float half = car_()->chassis->get<BoxCollider>()->size().z * 0.5f - 0.3f;
    GameObject& bay = pm.object();
    pm.Front->object().transform().setLocalPosition({0, 0, half});
    pm.Rear->object().transform().setLocalPosition({0, 0, -half});
    EXPECT_EQ(console.Execute("mission goto parking-bay"), "ok parking-bay");
    (void)bay;
    int coins = StoredCoins(), diamonds = PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds);
    // Leaves more than a second beyond the required 4.75 s for the car to settle in the bay.
    console.Execute("seconds 6");
    ASSERT_TRUE(Shown("ParkingEndWindow"));
    bool diamond = ch.diamondWin;
    int prize = ch.LevelElements[static_cast<size_t>(ch.Level)].reward_Star3;
    console.Execute("press ParkingCollect");
    EXPECT_EQ(StoredCoins() - coins, diamond ? 0 : prize);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds) - diamonds, diamond ? 1 : 0);

    // A camera across the road, passed fast.
    GameObject& cam = Place(mapnames::kSpeedCameras, "SpeedCamera0", {0, 2, -150});
    cam.get<BoxCollider>()->size = Vector3{30, 4, 2};
    // Turned by 180 degrees the car faces negative z, with the camera 50 m ahead of it.
    SetCarDown(car_()->object(), {0, 1, -100}, Quaternion::Euler({0, 180, 0}));
    console.Execute("frames 4");
    // 130 km/h is about 36 m/s, so the 50 m take under two seconds of the 2.5 s stepped, even with
    // some loss of speed on the way.
    car_()->body()->velocity = car_()->transform().forward() * (130 / 3.6f);
    coins = StoredCoins();
    console.Execute("seconds 2.5");
    std::string shown = TextOf("TrapRtl");
    ASSERT_FALSE(shown.empty());
    // The car has slowed down by the time it is measured, so the payment is checked against the
    // speed on the banner and not against 130. A reading of 121, for example, must have paid 60.
    int kmh = std::stoi(shown);
    EXPECT_GE(kmh, 100);
    EXPECT_EQ(StoredCoins() - coins, kmh / 2);
}

}  // namespace

namespace {

TEST_F(MissionTest, ADriftZonePassedFastPaysThroughTheSimulation) {
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    OpenCity();
    // The side is recognised from "Left" within a longer name, since the pass counts in MoeiLeft
    // below.
    GameObject& zone = Place(mapnames::kDriftZones, "DriftZoneLeft", {0, 2, -150});
    zone.get<BoxCollider>()->size = Vector3{30, 4, 10};
    SetCarDown(car_()->object(), {0, 1, -100}, Quaternion::Euler({0, 180, 0}));
    engine->StepFrames(4);
    // At 25 m/s the car covers up to 62 m in the 2.5 s that follow, enough to leave the zone's far
    // edge at z = -155, where the payment is made.
    car_()->body()->velocity = car_()->transform().forward() * (90 / 3.6f);
    int coins = StoredCoins();
    engine->StepSeconds(2.5);
    // A side zone pays 50, and 100 more when the car went through it sideways.
    int paid = StoredCoins() - coins;
    EXPECT_TRUE(paid == 50 || paid == 150) << paid;
    EXPECT_EQ(MoeiManager::instance->MoeiLeft, 1);
}

}  // namespace

namespace {

// The shipped city under the real simulation: the player's car driven off the southern shore
// and a police car dropped into the sea are each put back on the shore road at the recovery
// point nearest to where they fell, on their wheels and at rest, and stay there.
TEST_F(MissionTest, CarsThatFallIntoTheSeaArePutBackOnTheShoreRoad) {
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    PlayerStore::SetInt(Keys::SelectedCar, 1);
    SceneManager::LoadScene("map0");
    engine->StepFrames(2);
    test::StepUntilPlayerCarDressed(*engine);
    ASSERT_TRUE(car_());
    auto* water = FindObjectOfType<WaterTrigger>(true);
    ASSERT_TRUE(water);
    // Uses at(), so a map with too few points ends the test with an exception instead of reading
    // past the list.
    auto pointAt = [&](size_t i) { return water->SpawnPoints.at(i)->transform().position(); };
    // The points are on the shore road itself, not relative to the sea's volume.
    for (size_t i = 0; i < water->SpawnPoints.size(); ++i) {
        EXPECT_NEAR(pointAt(i).y, 0.3f, 0.01f) << i;
        EXPECT_GT(pointAt(i).z, -700.f) << i;
    }

    struct Case {
        const char* what;
        bool police;  // a new police car dropped in; else the player's driven off the shore
        Vector3 from;
        // Zero for the police case, which falls straight down from its starting height.
        float speed;   // m/s southwards
        size_t point;  // the nearest to where it falls in
    };
    const Case cases[] = {{"player driven off the shore", false, {-300, 0.3f, -680}, 15, 1},
                          {"police dropped into the sea", true, {100, 3, -720}, 0, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        GameObject* car = &car_()->object();
        if (c.police) {
            auto prefab = Resources::Load<Prefab>("PoliceCars/0");
            ASSERT_TRUE(prefab);
            car = &Resources::Instantiate(*prefab, c.from, Quaternion::Euler({0, 180, 0}));
            ASSERT_TRUE(car->CompareTag("Police"));
        } else {
            SetCarDown(*car, c.from, Quaternion::Euler({0, 180, 0}));
            // Lets the car settle on its wheels first, so the push goes into driving and not into
            // a bounce.
            engine->StepSeconds(1);
            car->get<Rigidbody>()->velocity = car->transform().forward() * c.speed;
        }
        // Falls in and comes back at the point, held at rest, facing along the road.
        Vector3 at = pointAt(c.point);
        // Looks at the ground distance alone, because the height is followed separately in
        // `lowest`.
        auto near = [&] {
            Vector3 p = car->transform().position();
            return std::hypot(p.x - at.x, p.z - at.z) < 1.f;
        };
        float lowest = 1e9f;
        bool back = false;
        for (int i = 0; i < 60 * 5 && !back; ++i) {
            engine->Step();
            lowest = std::min(lowest, car->transform().position().y);
            // Both conditions are needed: being near the point does not show that the car was ever
            // in the water, and a low height does not show that it came back. The loop allows 300
            // steps, five seconds at 60 a second.
            back = lowest < -0.3f && near();
        }
        Vector3 p = car->transform().position();
        ASSERT_TRUE(back) << "lowest " << lowest << ", now at " << p.x << " " << p.y << " " << p.z;
        auto* body = car->get<Rigidbody>();
        ASSERT_TRUE(body);
        // Checked in the very step that brought the car back, before the simulation can move it
        // on.
        EXPECT_LT(body->velocity.magnitude(), 0.01f);
        EXPECT_NEAR(car->transform().eulerAngles().y, 90, 1.f);
        // Then it stands on the road on its wheels, free to drive; the player's car stays put,
        // the police car chases on.
        engine->StepSeconds(2);
        EXPECT_NEAR(car->transform().position().y, 0, 0.5f);
        // An upward part of 0.95 allows a tilt of about 18 degrees, so a car lying on its side or
        // roof fails here.
        EXPECT_GT(car->transform().up().y, 0.95f);
        // The hold at the recovery point must have been released by now, or the car could not be
        // driven again.
        EXPECT_FALSE(body->isKinematic);
        auto* controller = car->get<CarController>();
        ASSERT_TRUE(controller);
        int grounded = 0;
        for (auto& w : controller->wheelColliders) grounded += w && w->isGrounded ? 1 : 0;
        EXPECT_EQ(grounded, 4);
        if (!c.police) {
            EXPECT_TRUE(near());
            EXPECT_LT(body->velocity.magnitude(), 0.5f);
        }
    }
}

}  // namespace
