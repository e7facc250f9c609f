// Circuits as a map gives them: a broken one is left out with a line naming it, and the city
// plays on with the rest, or without a race at all.
#include <string>
#include <vector>

#include "content/CityScene.hpp"
#include "platform/core/Log.hpp"
#include "platform/physics/Physics.hpp"
#include "tests/race/RaceFixture.hpp"

namespace kavrel::test {

namespace {

GameObject& Circuit(GameObject& levels, const std::string& name, int nodes, int slots, bool trigger) {
    GameObject& race = levels.add(name);
    if (trigger) race.add("triggerStart").add<BoxCollider>().isTrigger = true;
    GameObject& path = race.add("pathRace");
    for (int i = 0; i < nodes; ++i)
        path.add("Node" + std::to_string(i))
            .transform()
            .setPosition({i % 2 ? 60.0f : 0.0f, 0, i < 2 ? 0.0f : 60.0f});
    GameObject& grid = race.add("spawnPoints");
    for (int i = 0; i < slots; ++i) grid.add("Slot" + std::to_string(i));
    race.add("checkPoints");
    return race;
}

}  // namespace

TEST_F(RaceTest, ABrokenCircuitIsLeftOutWithALineAndTheGoodOneIsOffered) {
    std::vector<std::string> warnings;
    int id = Log::AddListener([&](LogType t, const std::string& line) {
        if (t == LogType::Warning) warnings.push_back(line);
    });
    struct Case {
        std::vector<std::string> broken;  // names of the circuits a map spoils
        size_t good;
    };
    for (const Case& c :
         {Case{{"Race1", "Race2", "Race3"}, 1}, Case{{"Race1", "Race2", "Race3", "Race0"}, 0}}) {
        warnings.clear();
        const bool keepGood = c.good > 0;
        SceneManager::Register("RaceMapTest", [keepGood](Scene& s) {
            GameObject& levels = s.add("RaceLevels");
            Circuit(levels, "Race0", keepGood ? 4 : 2, 6, true);
            Circuit(levels, "Race1", 2, 6, true);   // too few nodes
            Circuit(levels, "Race2", 4, 1, true);   // no grid to speak of
            Circuit(levels, "Race3", 4, 6, false);  // no start marker
            BuildCityGame(s);
        });
        SceneManager::LoadScene("RaceMapTest");
        engine->StepFrames(150);
        ASSERT_TRUE(rm());
        EXPECT_EQ(rm()->raceLevels.size(), c.good);
        for (const std::string& name : c.broken) {
            bool named = false;
            for (const std::string& w : warnings)
                named = named || w.rfind("Race " + name + " is off: ", 0) == 0;
            EXPECT_TRUE(named) << name;
        }
        EXPECT_EQ(static_cast<bool>(rm()->triggerStartRace), keepGood);
        // Starting without a circuit does nothing.
        rm()->StartLevel();
        engine->StepFrames(10);
        if (!keepGood) {
            EXPECT_FALSE(rm()->raceStarted);
            EXPECT_TRUE(rm()->racers.empty());
        }
        EXPECT_TRUE(SingleManager::instance) << "the city plays on";
    }
    Log::RemoveListener(id);
}

}  // namespace kavrel::test
