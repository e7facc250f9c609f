// The downloaded city plays as the shipped one does: the player drives, buys fuel at a
// station, runs a delivery and finishes a race on its own circuit.
#include "city/BenzinManager.hpp"
#include "city/CarMoverManager.hpp"
#include "tests/race/RaceFixture.hpp"

namespace kavrel::test {

TEST_F(RaceTest, TheDownloadedCityPlaysItsMissionsAndARace) {
    PlayerStore::SetFloat(Keys::Benzin_Car_(1), 20);  // room in the tank for the station
    OpenCity(1, "map1v8");
    ASSERT_TRUE(player());

    // It drives.
    EXPECT_EQ(Run("autodrive on"), "ok on");
    engine->StepFrames(60 * 8);
    EXPECT_GT(player()->speed, 15.f);
    EXPECT_EQ(Run("autodrive off"), "ok off");

    // Its fuel station serves the car: stopped on the pad, the station asks for the engine off.
    EXPECT_EQ(Run("place PlayerCar at Station2/BenzinTrigger 0 0.3 0 90"), "ok");
    engine->StepFrames(60);
    EXPECT_TRUE(Shown("ProblemWindow"));
    EXPECT_EQ(TextOf("ProblemWindow/Box/ProblemText"), "خودرو را خاموش نمایید.");
    EXPECT_EQ(Run("place PlayerCar at SpawnPoint"), "ok");
    engine->StepFrames(30);

    // A delivery from its pickup to its destination, paid into the store.
    ASSERT_TRUE(
        StepUntil([] { return CarMoverManager::instance && CarMoverManager::instance->usable(); }, 60));
    EXPECT_EQ(Run("mission goto delivery"), "ok delivery");
    engine->StepFrames(30);
    ASSERT_TRUE(Shown("CarShopStartPanel"));
    EXPECT_EQ(Run("press CarShopStart"), "pressed");
    EXPECT_NE(Run("mission").find("delivery driving"), std::string::npos);
    EXPECT_EQ(Run("mission goto delivery-end"), "ok delivery-end");
    engine->StepFrames(30);
    ASSERT_TRUE(Shown("CarShopEndPanel"));
    int before = PlayerStore::GetInt(Keys::Coins, 0);
    EXPECT_EQ(Run("press CarShopCollect"), "pressed");
    EXPECT_GT(PlayerStore::GetInt(Keys::Coins, 0), before);

    // Its circuit, one lap against one opponent.
    engine->StepFrames(150);
    ASSERT_TRUE(rm()->triggerStartRace);
    EXPECT_EQ(Run("goto triggerStart(Clone)"), "ok");
    engine->StepFrames(30);
    ASSERT_TRUE(Shown("RaceStartPanel"));
    EXPECT_EQ(Run("slider RacersSlider 1"), "ok 1");
    EXPECT_EQ(Run("slider LapSlider 1"), "ok 1");
    EXPECT_EQ(Run("press StartRaceButton"), "pressed");
    engine->StepFrames(220);
    ASSERT_TRUE(rm()->raceStarted);
    EXPECT_EQ(Run("autodrive on"), "ok on");
    float started = Time::time();
    ASSERT_TRUE(StepUntil([&] { return rm()->raceCompleted; }, 600))
        << "lap " << playerStats()->lap << " node " << playerStats()->currentNodeNumber;
    EXPECT_TRUE(Shown("RaceEndPanel"));
    // A lap of its 2.5 km circuit, driven, not skipped.
    EXPECT_GT(Time::time() - started, 60.f);
    EXPECT_GE(playerStats()->rank, 1);
}

}  // namespace kavrel::test
