// The race's rules in the shipped city: the reward preview and the prize by position, the
// field a difficulty lines up, lap and node counting across the start line, ranking ties and
// putting a car back on the track.
#include <cmath>

#include "platform/physics/Physics.hpp"
#include "tests/race/RaceFixture.hpp"

namespace kavrel::test {

namespace {

class RaceRules : public RaceTest {
  protected:
    // Opens the city and starts a race with these settings; returns once the cars may drive.
    void Race(int opponents, int laps, int difficulty) {
        OpenCity();
        engine->StepFrames(150);
        ASSERT_TRUE(rm()->triggerStartRace);
        rm()->racersSlider->setValue(static_cast<float>(opponents));
        rm()->lapSlider->setValue(static_cast<float>(laps));
        rm()->difficultSlider->setValue(static_cast<float>(difficulty));
        rm()->SliderChanges();
        rm()->StartLevel();
        engine->StepFrames(190);
        ASSERT_TRUE(rm()->raceStarted);
    }
    GameObject& Finish() { return *rm()->checkpointContainer->findChild("Finish"); }
    // The player's car crossing the start and finish line.
    void CrossFinish() { playerStats()->OnTriggerEnter(*Finish().get<Collider>()); }
    // Every node registered in this lap, as a full lap does.
    void PassAllNodes() {
        NewStatistics& s = *playerStats();
        for (size_t i = 0; i < s.path.size(); ++i) {
            s.target->transform().setPosition(s.path[i]->transform().position());
            s.Step(0.01f);
        }
    }
};

}  // namespace

TEST_F(RaceRules, TheRewardGrowsWithTheSlidersAndThePrizeIsItDividedByThePosition) {
    OpenCity();
    engine->StepFrames(150);
    NewRaceManager& m = *rm();
    m.defaultReward = 100;
    struct Setup {
        int opponents, laps, difficulty, reward;
        const char* label;
    };
    for (Setup s :
         {Setup{3, 2, 2, 1100, "متوسط"}, Setup{1, 1, 1, 500, "آسان"}, Setup{7, 10, 3, 3300, "سخت"}}) {
        m.racersSlider->setValue(static_cast<float>(s.opponents));
        m.lapSlider->setValue(static_cast<float>(s.laps));
        m.difficultSlider->setValue(static_cast<float>(s.difficulty));
        EXPECT_EQ(m.rewardAll, s.reward);
        EXPECT_EQ(TextOf("RewardText"), std::to_string(s.reward));
        EXPECT_EQ(TextOf("RacerText"), std::to_string(s.opponents));
        EXPECT_EQ(TextOf("DifficultText"), s.label);
        EXPECT_EQ(m.totalRacers, s.opponents + 1);
    }

    struct Prize {
        int rewardAll, rank, coins, diamonds;
    };
    // A position of 0 (or less) is paid as first rather than divided by.
    for (Prize p :
         {Prize{1100, 1, 1100, 1}, Prize{1100, 2, 550, 1}, Prize{1100, 3, 366, 1}, Prize{1100, 4, 275, 0},
          Prize{300, 1, 300, 0}, Prize{301, 1, 301, 1}, Prize{1100, 0, 1100, 1}, Prize{1100, -2, 1100, 1}}) {
        SCOPED_TRACE(std::to_string(p.rewardAll) + " at " + std::to_string(p.rank));
        m.rewardAll = p.rewardAll;
        int coins = Coin::Coins, diamonds = Coin::Diamonds;
        m.CalculateRaceRewards(p.rank);
        EXPECT_EQ(Coin::Coins - coins, p.coins);
        EXPECT_EQ(Coin::Diamonds - diamonds, p.diamonds);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Coins, 0), Coin::Coins);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds, 0), Coin::Diamonds);
        EXPECT_EQ(TextOf("Result/Reward"), std::to_string(p.coins));
        EXPECT_FALSE(Shown("RewardAdButton")) << "no ads in this game yet";
    }
}

TEST_F(RaceRules, ADifficultyWithoutOpponentsRacesThePlayerAlone) {
    OpenCity();
    engine->StepFrames(150);
    rm()->racersSlider->setValue(5);
    rm()->SliderChanges();
    rm()->difficultRacers = 4;  // outside 1..3
    rm()->StartLevel();
    engine->StepFrames(190);
    ASSERT_TRUE(rm()->raceStarted);
    ASSERT_EQ(rm()->racers.size(), 1u);
    EXPECT_EQ(FindObjectsOfType<OpponentDriver>(true).size(), 0u);
    engine->StepFrames(90);
    EXPECT_EQ(playerStats()->rank, 1);
    EXPECT_EQ(TextOf("DetailsRaceUi/POS"), "موقعیت 1/6");
}

TEST_F(RaceRules, TheOpponentListNeverGivesItsLastName) {
    struct Draw {
        std::vector<std::string> names;
        std::string always;
    };
    for (const Draw& d : {Draw{{"7"}, "7"}, Draw{{"3", "9"}, "3"}}) {
        OpenCity();
        engine->StepFrames(150);
        rm()->opponentCarsEasy = d.names;
        rm()->racersSlider->setValue(7);
        rm()->difficultSlider->setValue(1);
        rm()->SliderChanges();
        rm()->StartLevel();
        ASSERT_EQ(rm()->racers.size(), 8u) << "a short grid gets rows added behind it";
        for (size_t i = 0; i + 1 < rm()->racers.size(); ++i) {
            EXPECT_EQ(rm()->racers[i]->racerDetails.vehicleName, d.always);
            EXPECT_TRUE(rm()->racers[i]->object().CompareTag("Opponent"));
        }
        // Every car has a slot of its own.
        for (size_t i = 0; i < rm()->racers.size(); ++i)
            for (size_t j = i + 1; j < rm()->racers.size(); ++j)
                EXPECT_GT(Vector3::Distance(rm()->racers[i]->transform().position(),
                                            rm()->racers[j]->transform().position()),
                          3);
        rm()->EndRaceComplete();
    }
}

TEST_F(RaceRules, LapsCountOnlyAfterEveryNodeAndTheRaceEndsPastTheLastLap) {
    Race(1, 3, 1);
    NewStatistics& s = *playerStats();
    ASSERT_GT(s.path.size(), 3u);
    EXPECT_EQ(s.lap, 1);
    // Crossing the line at the start, before a lap was driven, does not count.
    CrossFinish();
    EXPECT_EQ(s.lap, 1);
    // Nodes register strictly in order: the look-ahead point at node 2 registers nothing yet.
    s.target->transform().setPosition(s.path[2]->transform().position());
    s.Step(0.01f);
    EXPECT_EQ(s.currentNodeNumber, 0);
    PassAllNodes();
    EXPECT_TRUE(s.passedAllNodes);
    EXPECT_EQ(s.currentNodeNumber, 0) << "wraps to the first node";
    EXPECT_EQ(s.lastPassedNode.get(), s.path[s.path.size() - 2].get());
    CrossFinish();
    EXPECT_EQ(s.lap, 2);
    EXPECT_FALSE(s.passedAllNodes);
    CrossFinish();  // again at once: no second lap
    EXPECT_EQ(s.lap, 2);
    PassAllNodes();
    CrossFinish();
    EXPECT_EQ(s.lap, 3);
    EXPECT_FALSE(rm()->raceCompleted);
    PassAllNodes();
    CrossFinish();
    EXPECT_TRUE(s.finishedRace);
    EXPECT_TRUE(rm()->raceCompleted);
    EXPECT_TRUE(Shown("RaceEndPanel"));
    EXPECT_FALSE(Shown("DetailsRaceUi"));
    engine->StepFrames(5);
    EXPECT_EQ(player()->object().get<NewProgressTracker>()->raceCompletion, 100);
    // A finished car counts nothing more.
    int lap = s.lap;
    PassAllNodes();
    CrossFinish();
    EXPECT_EQ(s.lap, lap);
}

TEST_F(RaceRules, OpponentsNeverCountLapsOrCheckpoints) {
    Race(1, 1, 1);
    NewStatistics& opp = *rm()->racers.front();
    opp.passedAllNodes = true;
    opp.OnTriggerEnter(*Finish().get<Collider>());
    GameObject& cp = rm()->checkpointContainer->child(size_t{1});
    opp.OnTriggerEnter(*cp.get<Collider>());
    EXPECT_EQ(opp.lap, 1);
    EXPECT_EQ(opp.checkpoint, 0);
    // The player's car counts each checkpoint once a lap.
    playerStats()->OnTriggerEnter(*cp.get<Collider>());
    playerStats()->OnTriggerEnter(*cp.get<Collider>());
    EXPECT_EQ(playerStats()->checkpoint, 1);
    EXPECT_FLOAT_EQ(playerStats()->lapTimeCounter, 10);
}

TEST_F(RaceRules, TiesKeepTheOrderAndAHigherCompletionOvertakes) {
    Race(2, 3, 1);
    engine->StepFrames(70);  // the ranking has counted the racers
    NewRankManager& ranks = *NewRankManager::instance;
    ASSERT_EQ(ranks.currentRacers, 3);
    rm()->raceStarted = false;  // hold the per-frame ordering; the test orders by hand
    auto trackers = ranks.racerStats;
    auto set = [&](std::vector<float> completion) {
        for (size_t i = 0; i < trackers.size(); ++i) trackers[i]->raceCompletion = completion[i];
        ranks.Order();
        ranks.SetCarRank();
    };
    auto rankOf = [&](size_t i) { return trackers[i]->getComponent<NewStatistics>()->rank; };
    set({10, 20, 30});
    EXPECT_EQ(rankOf(2), 1);
    EXPECT_EQ(rankOf(0), 3);
    // All level: each keeps its place.
    for (int repeat = 0; repeat < 3; ++repeat) set({50, 50, 50});
    EXPECT_EQ(rankOf(2), 1);
    EXPECT_EQ(rankOf(1), 2);
    EXPECT_EQ(rankOf(0), 3);
    // The last car a hundredth ahead takes the lead at the next ordering.
    set({50.01f, 50, 50});
    EXPECT_EQ(rankOf(0), 1);
    EXPECT_EQ(rankOf(2), 2);
    EXPECT_EQ(rankOf(1), 3);
}

TEST_F(RaceRules, ACarOnItsRoofIsPutBackAtTheNodeBeforeItsLastOne) {
    Race(1, 3, 1);
    NewStatistics& s = *playerStats();
    s.target->transform().setPosition(s.path[0]->transform().position());
    s.Step(0.01f);
    s.target->transform().setPosition(s.path[1]->transform().position());
    s.Step(0.01f);
    ASSERT_EQ(s.lastPassedNode.get(), s.path[0].get());
    Transform& t = player()->transform();
    rm()->raceStarted = false;  // the test steps the statistics by hand
    t.setRotation(Quaternion::Euler(0, 90, 180));
    for (int i = 0; i < 39; ++i) s.Step(0.125f);
    rm()->raceStarted = true;
    Vector3 before = t.position();
    s.Step(0.125f);  // 5 s upside down
    Vector3 node = s.path[0]->transform().position();
    EXPECT_NE(t.position(), before);
    EXPECT_NEAR(t.position().x, node.x, 1e-3f);
    EXPECT_NEAR(t.position().z, node.z, 1e-3f);
    EXPECT_NEAR(t.position().y, node.y + 0.5f + WheelReach(player()->object()), 1e-3f);
    EXPECT_NEAR(t.eulerAngles().y, 90, 0.5f) << "keeps its heading";
    EXPECT_LT(std::fabs(Vector3::Dot(t.up(), Vector3::up()) - 1), 1e-3f) << "back on its wheels";
    EXPECT_EQ(s.reviveTimer, 0);
}

TEST_F(RaceRules, DrivingTheWrongWayRespawnsOnlyWhenAskedTo) {
    Race(1, 3, 1);
    NewStatistics& s = *playerStats();
    for (bool force : {false, true}) {
        SCOPED_TRACE(force);
        rm()->forceWrongwayRespawn = force;
        s.reviveTimer = s.wrongwayTimer = 0;
        // The look-ahead point faces north, the car south at speed.
        s.target->transform().setRotation(Quaternion::Euler(0, 0, 0));
        player()->transform().setRotation(Quaternion::Euler(0, 180, 0));
        player()->speed = 40;
        for (int i = 0; i < 25; ++i) s.Step(0.1f);
        EXPECT_TRUE(s.goingWrongway);
        if (force)
            EXPECT_GT(s.reviveTimer, 0);
        else
            EXPECT_EQ(s.reviveTimer, 0);
    }
}

}  // namespace kavrel::test
