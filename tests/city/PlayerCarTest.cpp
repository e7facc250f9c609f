// The player's car in the city: who drives it (and every other car there), and the player's own
// keys, chosen in the pause settings, driving it.
#include <gtest/gtest.h>

#include "city/PoliceManager.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/PlayerDriver.hpp"
#include "platform/core/Resources.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/window/Input.hpp"
#include "platform/window/InputMap.hpp"
#include "tests/city/CityFixture.hpp"
#include "tests/support/Drivers.hpp"

using namespace kavrel;

namespace {

class PlayerCarTest : public test::CityTest {
  protected:
    void SetUp() override {
        CityTest::SetUp();
        Input::Reset();
        CarControllerSettings::setControllerType(ControllerType::Keyboard);
    }
    void TearDown() override {
        Input::Reset();
        InputMap::ResetBindings();
        CityTest::TearDown();
    }
    // Holds a key down for `seconds` of frames, then lets go.
    void Hold(const char* key, double seconds) {
        Input::SetKey(key, true);
        engine->StepSeconds(seconds);
        Input::SetKey(key, false);
    }
};

TEST_F(PlayerCarTest, EachCarHasOneDriverAndThePlayersHandsMoveWithTheConsole) {
    OpenCity();
    CarController& mine = *car_();
    EXPECT_TRUE(test::DrivenOnlyBy<PlayerDriver>(mine));
    Automation console(*engine);
    EXPECT_EQ(console.Execute("autodrive on"), "ok on");
    engine->StepFrames(3);
    EXPECT_TRUE(test::DrivenOnlyBy<CarAI>(mine));
    // The player's keys do nothing while the computer drives.
    Input::SetKey("h", true);
    engine->StepFrames(3);
    EXPECT_FALSE(mine.controls().horn);
    EXPECT_EQ(console.Execute("autodrive off"), "ok off");
    engine->StepFrames(3);
    EXPECT_TRUE(test::DrivenOnlyBy<PlayerDriver>(mine));
    EXPECT_TRUE(mine.controls().horn);
    Input::SetKey("h", false);

    // A police car chasing: the computer at its wheel, the player still at theirs.
    auto prefab = Resources::Load<Prefab>("OfflineCars/2");
    ASSERT_TRUE(prefab);
    GameObject& police = Resources::Instantiate(*prefab, mine.transform().position() + Vector3{0, 0, -30},
                                                Quaternion::identity());
    police.add("Siren").add<policeComponen>();
    engine->StepFrames(3);
    EXPECT_TRUE(test::DrivenOnlyBy<CarAI>(*police.get<CarController>()));
    EXPECT_TRUE(test::DrivenOnlyBy<PlayerDriver>(mine));
}

TEST_F(PlayerCarTest, AKeyChosenInThePauseSettingsDrivesTheCar) {
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    OpenCity();
    engine->StepSeconds(1);  // settled on its wheels
    CarController& car = *car_();

    // Pause, the options, the keys: pressing the throttle's row and then "t" binds it.
    Press("StopButon");
    Press("pausePanelOptions");
    Press("InputBindingsButton");
    ASSERT_TRUE(Shown("InputBindings"));
    EXPECT_EQ(TextOf("Binding_Throttle/Key"), "w / up");
    Press("Binding_Throttle/Key");
    EXPECT_EQ(TextOf("Binding_Throttle/Key"), "کلید را بزنید ...");
    engine->Step();
    Input::SetKey("t", true);
    engine->Step();
    Input::SetKey("t", false);
    EXPECT_EQ(TextOf("Binding_Throttle/Key"), "t");
    // Stored with the player's other options, gamepad and axes kept.
    EXPECT_EQ(PlayerStore::GetString(Keys::InputBinding("Throttle")).rfind("t, axis:gamepad righttrigger", 0),
              0u);
    Press("InputBindingsClose");
    sm()->StopButon();  // the options close
    sm()->StopButon();  // and the game runs again
    ASSERT_EQ(Time::timeScale(), 1);

    // The old key no longer drives; the new one does.
    const Vector3 from = car.transform().position();
    Hold("w", 1);
    EXPECT_LT(car.speed, 1);
    Hold("t", 2);
    EXPECT_GT(car.speed, 10);
    EXPECT_GT(Vector3::Distance(from, car.transform().position()), 3.0f);

    // The choice outlives the visit: the next city takes it from the store.
    InputMap::ResetBindings();
    EXPECT_EQ(InputMap::KeysText("Throttle"), "w / up");
    OpenCity();
    EXPECT_EQ(InputMap::KeysText("Throttle"), "t");
}

}  // namespace
