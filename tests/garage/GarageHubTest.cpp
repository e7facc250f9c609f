// The garage hub driven like a player: the game options, the first play, starting a game.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "car/CarGarage.hpp"
#include "garage/AlarmWindow.hpp"
#include "garage/CameraManager.hpp"
#include "garage/CameraRotates.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "platform/core/Engine.hpp"
#include "platform/render/Render.hpp"
#include "platform/window/Input.hpp"
#include "tests/garage/GarageSceneFixture.hpp"

using namespace kavrel;
using kavrel::test::GarageSceneTest;

namespace {

// Drives the whole garage scene through button taps and reads the result from button states,
// texts, the stores and the active scene. A test seeds PlayerStore first and then calls
// OpenGarage, because the hub reads its options when it starts; seeding later would have no effect
// on that visit. Option tests check that a choice is both stored and marked on its row, and play
// tests follow the scene change. The last part projects the car's vertices through the main camera
// to check that it fits between the bars.
const char* const kWelcomeTitle = "خوش آمدید";
const char* const kWelcomeText = "سلام به بازي کاورل خوش آمديد. \n لطفا از نمايشگاه خودرو ها ديدن فرماييد.";

// A returning player whose car 0 is owned and chosen.
void SeedChosenCar(int car = 0) {
    // Both keys are needed for a returning player: one marks the car as owned, the other as
    // chosen. Tests that skip this call get the first play.
    PlayerStore::SetInt(Keys::YourCars(car), 1);
    PlayerStore::SetInt(Keys::SavedCar, car);
}

// Which buttons of an option row are pressable, in the row's order (the panel may be closed).
std::vector<bool> Row(std::initializer_list<const char*> names) {
    std::vector<bool> out;
    for (const char* n : names) out.push_back(GarageSceneTest::Interactable(n));
    return out;
}

// Expected rows list their values in this order. The chosen option's button is the one that cannot
// be pressed, so {false, true, true} means normal driving is selected.
const std::initializer_list<const char*> kModeRow = {"NormalButton", "DriftButon", "DriftPlusButton"};
const std::initializer_list<const char*> kWeatherRow = {"sunnyButton", "cloudyButton", "rainyButton",
                                                        "snowyButton"};

class GarageHub : public GarageSceneTest {};

TEST_F(GarageHub, StartReadsTheDrivingModeAndRewritesDriftToDriftPlus) {
    struct Case {
        std::optional<int> stored;
        std::vector<bool> row;  // pressable: normal, drift, drift plus
        DrivingBehavior preset;
        std::optional<int> after;  // "GameMode" once the hub has started
    };
    // An absent mode acts as normal but is not written back. A stored 1 is the case that changes:
    // the hub starts in drift plus, blocks the third button and rewrites the key to 2.
    const Case cases[] = {
        {std::nullopt, {false, true, true}, DrivingBehavior::Simulator, std::nullopt},
        {0, {false, true, true}, DrivingBehavior::Simulator, 0},
        {1, {true, true, false}, DrivingBehavior::DriftPlus, 2},
        {2, {true, true, false}, DrivingBehavior::DriftPlus, 2},
        // An unknown value leaves the buttons as built and the preset as it was.
        {7, {true, true, true}, DrivingBehavior::Custom, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored ? std::to_string(*c.stored) : "absent");
        PlayerStore::DeleteAll();
        SeedChosenCar();
        if (c.stored) PlayerStore::SetInt(Keys::GameMode, *c.stored);
        // None of the known modes selects Custom, so any other preset seen afterwards was set by
        // the hub, and the unknown value 7 can be seen to leave it alone.
        CarControllerSettings::setBehaviorType(DrivingBehavior::Custom);
        OpenGarage();
        EXPECT_EQ(Row(kModeRow), c.row);
        EXPECT_EQ(CarControllerSettings::behaviorType(), c.preset);
        if (c.after)
            EXPECT_EQ(PlayerStore::GetInt(Keys::GameMode), *c.after);
        else
            EXPECT_FALSE(PlayerStore::HasKey(Keys::GameMode));
    }
}

TEST_F(GarageHub, ADriftChoiceLastsUntilTheNextVisit) {
    SeedChosenCar();
    PlayerStore::SetInt(Keys::GameMode, 1);
    OpenGarage();
    ASSERT_EQ(PlayerStore::GetInt(Keys::GameMode), 2);

    Tap("StartButton");
    Tap("DriftButon");
    // Tapping the button stores a plain 1. The rewrite to 2 belongs to the hub's start, not to
    // choosing the mode.
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameMode), 1);
    EXPECT_EQ(CarControllerSettings::behaviorType(), DrivingBehavior::Drift);
    EXPECT_EQ(Row(kModeRow), (std::vector<bool>{true, false, true}));

    // Closing and opening the option panel keeps drift for the rest of this visit.
    Tap("StartButton");
    Tap("StartButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameMode), 1);
    EXPECT_EQ(Row(kModeRow), (std::vector<bool>{true, false, true}));

    // Opening the scene again runs the start logic on the stored 1, which turns it into 2.
    OpenGarage();
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameMode), 2);
    EXPECT_EQ(CarControllerSettings::behaviorType(), DrivingBehavior::DriftPlus);
}

TEST_F(GarageHub, OptionsWriteTheStoreAndMarkTheChoice) {
    SeedChosenCar();
    OpenGarage();
    EXPECT_FALSE(PlayerStore::HasKey(Keys::GameMode));  // nothing written until a mode is chosen
    Tap("StartButton");
    ASSERT_TRUE(Shown("SelectGameMode"));

    Tap("DriftPlusButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameMode), 2);
    EXPECT_EQ(CarControllerSettings::behaviorType(), DrivingBehavior::DriftPlus);
    Tap("NormalButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameMode), 0);
    EXPECT_EQ(CarControllerSettings::behaviorType(), DrivingBehavior::Simulator);

    Tap("nightButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameTimes), 1);
    EXPECT_EQ(Row({"dayButton", "nightButton"}), (std::vector<bool>{true, false}));

    Tap("noTrafficButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameTraffic), 1);
    EXPECT_EQ(Row({"trafficButton", "noTrafficButton"}), (std::vector<bool>{true, false}));

    Tap("snowyButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::WeatherGame), 3);
    EXPECT_EQ(Row(kWeatherRow), (std::vector<bool>{true, true, true, false}));

    // Handlers called with values no button sends.
    hub().GameTraffic(5);
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameTraffic), 1);
    hub().GameMode(3);
    EXPECT_EQ(PlayerStore::GetInt(Keys::GameMode), 0);
    // Weather behaves differently: the 9 is stored as given, while the row keeps marking the snowy
    // button.
    hub().GameWeather(9);
    EXPECT_EQ(PlayerStore::GetInt(Keys::WeatherGame), 9);
    EXPECT_EQ(Row(kWeatherRow), (std::vector<bool>{true, true, true, false}));
}

TEST_F(GarageHub, StartReadsTimeTrafficAndWeather) {
    struct Case {
        int time, traffic, weather;
        std::vector<bool> timeRow, trafficRow, weatherRow;
    };
    // The stored number is the position of the blocked button in its row. In the second case
    // weather 2 blocks the third button, rainy, while 1 blocks night and no traffic.
    const Case cases[] = {
        {0, 0, 0, {false, true}, {false, true}, {false, true, true, true}},
        {1, 1, 2, {true, false}, {true, false}, {true, true, false, true}},
        // Values no button stands for leave the rows as built.
        {4, 3, 6, {true, true}, {true, true}, {true, true, true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        PlayerStore::DeleteAll();
        SeedChosenCar();
        PlayerStore::SetInt(Keys::GameTimes, c.time);
        PlayerStore::SetInt(Keys::GameTraffic, c.traffic);
        PlayerStore::SetInt(Keys::WeatherGame, c.weather);
        OpenGarage();
        EXPECT_EQ(Row({"dayButton", "nightButton"}), c.timeRow);
        EXPECT_EQ(Row({"trafficButton", "noTrafficButton"}), c.trafficRow);
        EXPECT_EQ(Row(kWeatherRow), c.weatherRow);
    }
}

TEST_F(GarageHub, TheStartButtonOpensAndClosesTheOptionPanel) {
    // Car 2 differs from both the usual first car and the -1 default read below, so the value
    // found there was really written.
    SeedChosenCar(2);
    OpenGarage();
    ASSERT_FALSE(Shown("SelectGameMode"));

    Tap("StartButton");
    EXPECT_TRUE(Shown("SelectGameMode"));
    EXPECT_FALSE(Pressable("CustomizeButton"));
    EXPECT_FALSE(Pressable("UpgradeButton"));
    EXPECT_FALSE(Pressable("CarShopButton"));
    // Opening the panel already writes the car, and to SettingsStore rather than PlayerStore.
    // Starting a game writes PlayerStore's own copy.
    EXPECT_EQ(SettingsStore::GetInt(Keys::Settings::SelectedCar, -1), 2);

    Tap("StartButton");
    EXPECT_FALSE(Shown("SelectGameMode"));
    EXPECT_TRUE(Pressable("CustomizeButton"));
    EXPECT_TRUE(Pressable("UpgradeButton"));
    EXPECT_TRUE(Pressable("CarShopButton"));
}

TEST_F(GarageHub, SinglePlayerWritesTheCarAndOpensTheCityLoadingScene) {
    SeedChosenCar(1);
    PlayerStore::SetString(Keys::SingleMap, "map1v8");  // the downloaded map was played last
    // This value and the map above are the opposite of what single player must leave, so both
    // checks below need a real write.
    PlayerStore::SetBool(Keys::TimerPlaying, true);
    OpenGarage();
    std::vector<std::string> scenes;
    // A name is added when it differs from the last one, so the list holds the order of scenes and
    // not one entry per frame. The hook keeps a reference to the list, which must outlive the
    // frames that run it.
    engine->AddFrameEndHook([&] {
        if (scenes.empty() || scenes.back() != SceneManager::ActiveSceneName())
            scenes.push_back(SceneManager::ActiveSceneName());
    });

    Tap("StartButton");
    Tap("SinglePlayerButton");
    EXPECT_EQ(PlayerStore::GetString(Keys::SingleMap), "map0");
    // The default of true makes a missing key fail here, so false has to be a stored value.
    EXPECT_FALSE(PlayerStore::GetBool(Keys::TimerPlaying, true));
    EXPECT_TRUE(PlayerStore::HasKey(Keys::TimerPlaying));
    EXPECT_EQ(PlayerStore::GetInt(Keys::SelectedCar, -1), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::SelectedCarMulti, -1), shared().SelectedCar_Id);
    EXPECT_EQ(PlayerStore::GetInt(Keys::SelectedCarMulti, -1), 1);
    // Through the garage's own loading screen.
    EXPECT_TRUE(Shown("loadingUI"));

    engine->StepSeconds(3);
    ASSERT_FALSE(scenes.empty());
    EXPECT_EQ(scenes.front(), "Garage");
    ASSERT_GE(scenes.size(), 2u);
    EXPECT_EQ(scenes[1], "LoadSingle");
}

TEST_F(GarageHub, MultiPlayerWritesTheCarAndOpensTheLobbyLoadingScene) {
    SeedChosenCar(2);
    OpenGarage();
    Tap("StartButton");
    Tap("MultiPlayerButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::SelectedCar, -1), 2);
    EXPECT_EQ(PlayerStore::GetInt(Keys::SelectedCarMulti, -1), 2);
    EXPECT_FALSE(PlayerStore::HasKey(Keys::SingleMap));
    // Stops on the first frame outside the garage, so the loading scene is seen before it can move
    // on. The 600-frame limit ends the loop if the scene never changes.
    for (int i = 0; i < 600 && SceneManager::ActiveSceneName() == "Garage"; ++i) engine->Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadMultiplayer");
}

TEST_F(GarageHub, FirstPlayGreetsTheNewPlayerAndOnlyTheShopIsOpen) {
    OpenGarage();
    EXPECT_TRUE(Shown("AlarmWindow/Window"));
    EXPECT_EQ(TextOf("AlarmWindow/Window/Box/Title"), kWelcomeTitle);
    EXPECT_EQ(TextOf("AlarmWindow/Window/Box/text"), kWelcomeText);

    EXPECT_FALSE(Pressable("StartButton"));
    EXPECT_FALSE(Pressable("CustomizeButton"));
    EXPECT_FALSE(Pressable("UpgradeButton"));
    EXPECT_TRUE(Pressable("CarShopButton"));
    EXPECT_FALSE(Pressable("SidePanelButton"));
    EXPECT_FALSE(Shown("CarDetails"));
    EXPECT_EQ(TextOf("CubeDetail/CarName"), "");
    EXPECT_EQ(TextOf("CubeDetail/CompanyName"), "");
    EXPECT_EQ(Obj("CompanyLogo").get<Image>()->sprite, hub().NoCompany);
    EXPECT_FALSE(shared().CurrentCar);  // no car is loaded
    EXPECT_FALSE(hub().loadingCars->activeNow);

    // While the welcome is up the panel stays empty whatever the hub refreshes.
    hub().SyncCarChange();
    EXPECT_EQ(TextOf("CubeDetail/CarName"), "");

    Tap("AlarmWindow/Window/Box/ok");
    EXPECT_FALSE(Shown("AlarmWindow/Window"));

    // Back in the garage (from a test drive) still without a car: greeted once a run, the shop
    // still the only way on.
    OpenGarage();
    EXPECT_FALSE(Shown("AlarmWindow/Window"));
    EXPECT_FALSE(Pressable("StartButton"));
    EXPECT_TRUE(Pressable("CarShopButton"));
    // A new run greets again.
    engine.keepDir();
    std::string dir = engine.dir();
    engine.restart();
    RegisterGameContent();
    OpenGarage();
    EXPECT_TRUE(Shown("AlarmWindow/Window"));
    std::filesystem::remove_all(dir);
}

TEST_F(GarageHub, AChosenCarShowsEvenWhileAMessageIsUp) {
    SeedChosenCar(1);
    OpenGarage();
    EXPECT_FALSE(Shown("AlarmWindow/Window"));
    const std::string name = shared().Cars[1].CarName;
    EXPECT_EQ(TextOf("CubeDetail/CarName"), name);
    EXPECT_EQ(TextOf("CubeDetail/CompanyName"), shared().Cars[1].CompanyName);

    hub().alarmWindow->ShowError("x", "y");
    // The name is wiped by hand so that finding it again proves SyncCarChange wrote it. With a
    // chosen car, an open message does not hold the panel empty as the welcome does.
    Obj("CubeDetail/CarName").get<Text>()->text.clear();
    hub().SyncCarChange();
    EXPECT_EQ(TextOf("CubeDetail/CarName"), name);
}

TEST_F(GarageHub, TheSidePanelButtonFlipsThePanel) {
    SeedChosenCar();
    OpenGarage();
    auto* anim = Obj("SidePanel").get<Animator>();
    // The starting state is read rather than assumed; the test asks that one tap flips it and a
    // second restores it.
    bool before = anim->GetBool("Open");
    Tap("SidePanelButton");
    EXPECT_EQ(anim->GetBool("Open"), !before);
    Tap("SidePanelButton");
    EXPECT_EQ(anim->GetBool("Open"), before);
}

// Where the shown car reaches on the screen as the main camera draws it, in normalised units
// (-1..1): the highest, the lowest and the furthest to either side of every drawn point.
struct Reach {
    // The starting values lie outside the screen's range, so ordinary points replace them. If
    // nothing is drawn, top - bottom is -4 and side is 0, and the fill check in
    // ExpectWholeBetweenTheBars fails instead of passing on an empty car.
    float top = -2, bottom = 2, side = 0;
};

Reach CarReach(const GameObject& car, float aspect) {
    const Camera& camera = *Camera::main();
    const Transform& eye = camera.gameObject().transform();
    // This is half the view's height at a distance of 1. With a 60 degree field of view it is
    // 0.577, so a point 10 ahead and 5.77 up gives y = 5.77 / (10 x 0.577) = 1, the top edge.
    const float tanV = std::tan(camera.fieldOfView * 0.5f * kDeg2Rad);
    const auto* garageCar = car.get<CarGarage>();
    Reach r;
    for (MeshRenderer* m : car.getAllInChildren<MeshRenderer>(false)) {
        // Walks up the parents to leave out meshes under the customisation canvas, which hang on
        // the car but are not part of its body.
        bool spot = false;
        for (const GameObject* o = &m->object(); o; o = o->parent())
            spot = spot || (garageCar && o == garageCar->CustomizeCanvas.get());
        if (spot || !m->mesh) continue;
        for (Vector3 v : m->mesh->vertices) {
            Vector3 d = m->object().transform().TransformPoint(v) - eye.position();
            // Depth is measured along the view axis, not as the straight distance to the point.
            // The divisions below need it to be positive, so the car must stand in front of the
            // camera.
            float depth = Vector3::Dot(d, eye.forward());
            // The field of view is vertical, so the width alone is scaled by the aspect.
            float x = Vector3::Dot(d, eye.right()) / (depth * tanV * aspect);
            float y = Vector3::Dot(d, eye.up()) / (depth * tanV);
            r.top = std::max(r.top, y);
            r.bottom = std::min(r.bottom, y);
            // Left and right are folded into one distance from the centre, so the car is held to
            // the same limit on both sides.
            r.side = std::max(r.side, std::fabs(x));
        }
    }
    return r;
}

class HubShot : public GarageSceneTest {
  protected:
    // The screen size is set statically and would carry over into later tests. Resetting it here
    // also covers a test that ended early on a failed assertion.
    void TearDown() override { Input::SetScreenSize({1920, 1080}); }

    // Until the camera has arrived where it is going.
    void Settle() {
        auto* cameras = FindObjectOfType<CameraManager>();
        CameraRotates* orbit = CameraRotates::instance.get();
        // A failed assertion in a helper leaves the helper alone; the calling test carries on.
        ASSERT_TRUE(cameras && orbit);
        // Waits for three things together: no camera move under way, the orbit's rotation set, and
        // its distance within 0.001 of the goal. After 600 frames it goes on regardless, and the
        // position checks then judge whatever view there is.
        for (int i = 0; i < 600; ++i) {
            if (!cameras->isMoving() && orbit->isCameraRotateSetted() &&
                std::fabs(orbit->currentDistance - orbit->desiredDistance) < 1e-3f)
                break;
            engine->Step();
        }
        engine->StepFrames(30);  // the rotation's own easing
    }

    // The car stands whole below the top bar, above the bottom row and clear of the side
    // panel, as the scene lays them out; in the shop, above its price and buy button
    // and between its arrows.
    void ExpectWholeBetweenTheBars(const std::string& what, float aspect, bool inShop = false) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(shared().CurrentCar);
        const Reach r = CarReach(*shared().CurrentCar, aspect);
        const float topBar = Obj("Top_Panel").get<RectTransform>()->anchorMin.y;
        const float bottomRow = Obj(inShop ? "CarFeePanel" : "Under_Panel").get<RectTransform>()->anchorMax.y;
        // Off the shop: the side panel's width and a finger's breadth beside it, kept clear for
        // the panel.
        const float handle = inShop ? Obj("NextCarButton").get<RectTransform>()->anchorMax.x
                                    : Obj("SidePanel").get<RectTransform>()->anchorMax.x + 0.04f;
        EXPECT_LT(r.top, 2 * topBar - 1);
        EXPECT_GT(r.bottom, 2 * bottomRow - 1);
        EXPECT_LT(r.side, 1 - 2 * handle);
        // Not lost in the middle either: it fills most of the free height or width.
        EXPECT_GT(std::max((r.top - r.bottom) / (2 * (topBar - bottomRow)), r.side / (1 - 2 * handle)),
                  0.75f);
    }
};

TEST_F(HubShot, EveryCatalogueCarStandsWholeBetweenTheBars) {
    SeedChosenCar(3);
    OpenGarage();
    Settle();
    ExpectWholeBetweenTheBars("the chosen car on the hub", 16.0f / 9.0f);

    // Through the shop, car by car.
    Tap("CarShopButton");
    WaitForCar();
    for (size_t i = 0; i < shared().Cars.size(); ++i) {
        Settle();
        ExpectWholeBetweenTheBars(
            "in the shop: " + shared().Cars[static_cast<size_t>(shared().carGarageId)].CarName, 16.0f / 9.0f,
            true);
        Tap("NextCarButton");
        WaitForCar();
    }
    Tap("backButton/Button");
    WaitForCar();

    // Back from the customisation screen, on a narrow screen.
    Input::SetScreenSize({1024, 768});
    Tap("CustomizeButton");
    engine->StepFrames(60);
    Tap("backButton/Button");
    Settle();
    ExpectWholeBetweenTheBars("back from customising, 4:3", 4.0f / 3.0f);
}

}  // namespace
