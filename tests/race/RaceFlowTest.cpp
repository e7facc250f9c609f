// A whole race in the shipped city, played through the console the way a script plays it.
#include "kits/vehicle/PlayerDriver.hpp"
#include "race/OpponentDriver.hpp"
#include "tests/race/RaceFixture.hpp"
#include "tests/support/Drivers.hpp"

namespace kavrel::test {

TEST_F(RaceTest, ThreeLapsAgainstThreeOpponentsPayTheRewardByPositionAndCleanUp) {
    OpenCity();
    engine->StepFrames(150);  // the circuit is offered 2 s after the start
    ASSERT_TRUE(rm()->triggerStartRace);
    EXPECT_FALSE(Shown("RaceStartPanel"));
    EXPECT_EQ(Run("goto triggerStart(Clone)"), "ok");
    engine->StepFrames(30);
    ASSERT_TRUE(Shown("RaceStartPanel"));
    EXPECT_EQ(Run("slider RacersSlider 3"), "ok 3");
    EXPECT_EQ(Run("slider LapSlider 3"), "ok 3");
    EXPECT_EQ(Run("slider DifficultSlider 2"), "ok 2");
    // 3 × 100 + 3 × 200 + 2 × 200.
    EXPECT_EQ(TextOf("RewardText"), "1300");
    EXPECT_EQ(TextOf("DifficultText"), "متوسط");
    int coins = Coin::Coins, diamonds = Coin::Diamonds;
    EXPECT_EQ(Run("press StartRaceButton"), "pressed");
    engine->StepFrames(2);
    EXPECT_EQ(TextOf("CountDownTimer"), "3");
    EXPECT_FALSE(rm()->raceStarted);
    ASSERT_EQ(rm()->racers.size(), 4u);
    // Opponents on slots 0, 1 and 2, the player on slot 4 behind an empty one.
    GameObject& grid = *rm()->spawnpointContainer;
    for (int i = 0; i < 3; ++i)
        EXPECT_LT(Vector3::Distance(rm()->racers[i]->transform().position(),
                                    grid.child(size_t(i)).transform().position()),
                  0.5f);
    EXPECT_LT(
        Vector3::Distance(player()->transform().position(), grid.child(size_t{4}).transform().position()),
        0.5f);
    EXPECT_EQ(rm()->racers.back().get(), playerStats());
    EXPECT_FALSE(rm()->traffic->activeSelf()) << "the streets are cleared for the race";
    engine->StepFrames(200);
    ASSERT_TRUE(rm()->raceStarted);
    // One driver a car: the opponents' own, and the player's hands on the player's.
    for (size_t i = 0; i + 1 < rm()->racers.size(); ++i)
        EXPECT_TRUE(test::DrivenOnlyBy<OpponentDriver>(*rm()->racers[i]->object().get<CarController>())) << i;
    EXPECT_TRUE(test::DrivenOnlyBy<PlayerDriver>(*player()));
    EXPECT_EQ(TextOf("POS").rfind("موقعیت ", 0), 0u);
    EXPECT_EQ(Run("autodrive on"), "ok on");
    bool finished = StepUntil([&] { return rm()->raceCompleted; }, 900);
    ASSERT_TRUE(finished) << "lap " << playerStats()->lap << " node " << playerStats()->currentNodeNumber;
    int rank = playerStats()->rank;
    ASSERT_GE(rank, 1);
    ASSERT_LE(rank, 4);
    EXPECT_TRUE(Shown("RaceEndPanel"));
    EXPECT_EQ(TextOf("Result/POS"), std::to_string(rank));
    EXPECT_EQ(TextOf("Result/Reward"), std::to_string(1300 / rank));
    // Drift streaks on the way may have paid a few coins more.
    EXPECT_GE(Coin::Coins - coins, 1300 / rank);
    EXPECT_LT(Coin::Coins - coins, 1300 / rank + 100);
    EXPECT_TRUE(rm()->traffic->activeSelf());
    EXPECT_EQ(Coin::Diamonds - diamonds, 1300 / rank > 300 ? 1 : 0);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, 0), Coin::Coins);

    EXPECT_EQ(Run("press CloseRaceButton"), "pressed");
    engine->StepFrames(2);
    EXPECT_FALSE(rm()->raceStarted);
    EXPECT_EQ(FindObjectsOfType<OpponentDriver>(true).size(), 0u);
    EXPECT_FALSE(rm()->pathContainer);
    EXPECT_EQ(FindObject("AutodriveRoute", true), nullptr);
    EXPECT_TRUE(rm()->triggerStartRace) << "a new circuit is offered";
    EXPECT_FALSE(playerStats()->isActiveAndEnabled());
}

}  // namespace kavrel::test
