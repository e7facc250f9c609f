#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/SyncNewData.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Every key with its type and value, to compare whole stores.
std::map<std::string, std::string> dump() {
    std::map<std::string, std::string> out;
    for (const std::string& k : PlayerStore::Keys()) {
        std::ostringstream v;
        // The key comes from Keys(), so its type is taken to exist and is dereferenced unchecked.
        // The letter put before each value keeps types apart: integer 1 becomes "i1" and float 1
        // becomes "f1", so a change of type alone makes two dumps differ.
        switch (*PlayerStore::TypeOf(k)) {
            case StoreType::Int:
                v << "i" << PlayerStore::GetInt(k);
                break;
            case StoreType::Float:
                v << "f" << PlayerStore::GetFloat(k);
                break;
            case StoreType::String:
                v << "s" << PlayerStore::GetString(k);
                break;
            case StoreType::Color: {
                Color32 c = PlayerStore::GetColor32(k);
                // The casts print the channels as numbers; a byte-sized channel would be streamed
                // as a character.
                v << "c" << int(c.r) << "," << int(c.g) << "," << int(c.b) << "," << int(c.a);
                break;
            }
        }
        out[k] = v.str();
    }
    return out;
}

// Pass false for the migration under test and true for those that must stay out of the way. All
// four keys are written, so markers left by an earlier run in the same test are overwritten.
void setMarkers(bool upcars, bool elxOp, bool syncRim, bool remap) {
    PlayerStore::SetBool(Keys::upcars, upcars);
    PlayerStore::SetBool(Keys::elxOp, elxOp);
    PlayerStore::SetBool(Keys::syncRim, syncRim);
    PlayerStore::SetBool(Keys::remapNewSetting, remap);
}

class SyncNewDataTest : public ::testing::Test {
  protected:
    // The start-up scene that carries the migrations; they run as it loads.
    void runMigrations() {
        // The counter goes up first, giving "Migrations1", "Migrations2" and so on, so each run
        // within a test registers and loads a scene under a name of its own.
        std::string name = "Migrations" + std::to_string(++runs_);
        SceneManager::Register(name, [](Scene& s) { s.add("SyncNewData").add<SyncNewData>(); });
        SceneManager::LoadScene(name);
        engine->Step();
    }
    void expectMarkersSet() {
        for (auto k : {Keys::upcars, Keys::elxOp, Keys::syncRim, Keys::remapNewSetting})
            EXPECT_TRUE(PlayerStore::GetBool(k)) << k;
    }

    // GoogleTest builds a new fixture for each test, so the engine and the run counter start over
    // every time.
    test::TestEngine engine;
    int runs_ = 0;
};

TEST_F(SyncNewDataTest, AFreshStoreGetsOnlyTheMarkers) {
    runMigrations();
    // Comparing the whole dump makes any extra key fail the test, which separate lookups of the
    // markers would miss. Booleans show up as integers, hence "i1".
    EXPECT_EQ(dump(), (std::map<std::string, std::string>{
                          {"elxOp", "i1"}, {"remapNewSetting", "i1"}, {"syncRim", "i1"}, {"upcars", "i1"}}));
}

TEST_F(SyncNewDataTest, UpCarsStartsTwoCarsUpgradesOver) {
    // Cars 12 and 22 are the ones reset; car 13 gets the same data as a control and must keep it.
    for (int car : {12, 22, 13}) {
        PlayerStore::SetInt(Keys::UpgradeRPM(car), 7000);
        PlayerStore::SetInt(Keys::RPM_Step(car), 2);
        PlayerStore::SetInt(Keys::UpgradeSpeed(car), 240);
        PlayerStore::SetInt(Keys::SPEED_Step(car), 3);
    }
    // Ownership of car 12 must survive the reset of its upgrades.
    PlayerStore::SetInt(Keys::YourCars(12), 1);
    setMarkers(false, true, true, true);
    runMigrations();
    for (int car : {12, 22}) {
        EXPECT_FALSE(PlayerStore::HasKey(Keys::UpgradeRPM(car)));
        EXPECT_FALSE(PlayerStore::HasKey(Keys::RPM_Step(car)));
        EXPECT_FALSE(PlayerStore::HasKey(Keys::UpgradeSpeed(car)));
        EXPECT_FALSE(PlayerStore::HasKey(Keys::SPEED_Step(car)));
    }
    EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(13)), 240);
    EXPECT_EQ(PlayerStore::GetInt(Keys::YourCars(12)), 1);
    expectMarkersSet();
}

TEST_F(SyncNewDataTest, ElxOpSetsCarSixTopSpeedFromItsGearboxStep) {
    struct Case {
        int step;  // -1: absent
        int before, after;
    };
    // Steps 1 to 4 give 200 + 5 * step, so step 3 ends at 215. Values outside that range, or no
    // step at all, leave 200 alone.
    for (auto c : {Case{1, 200, 205}, Case{2, 200, 210}, Case{3, 200, 215}, Case{4, 200, 220},
                   Case{0, 200, 200}, Case{5, 200, 200}, Case{-1, 200, 200}, Case{-3, 200, 200}}) {
        SCOPED_TRACE("step " + std::to_string(c.step));
        // Without the wipe, the step stored by the previous case would still be there in the
        // absent case.
        PlayerStore::DeleteAll();
        if (c.step != -1) PlayerStore::SetInt(Keys::SPEED_Step(6), c.step);
        PlayerStore::SetInt(Keys::UpgradeSpeed(6), c.before);
        setMarkers(true, false, true, true);
        runMigrations();
        EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(6)), c.after);
        // The marker is set even when the step maps to nothing, so the migration counts as done.
        EXPECT_TRUE(PlayerStore::GetBool(Keys::elxOp));
    }
    // An absent top speed stays absent when the step maps to nothing.
    PlayerStore::DeleteAll();
    PlayerStore::SetInt(Keys::SPEED_Step(6), 0);
    setMarkers(true, false, true, true);
    runMigrations();
    EXPECT_FALSE(PlayerStore::HasKey(Keys::UpgradeSpeed(6)));
    EXPECT_TRUE(PlayerStore::GetBool(Keys::elxOp));
}

TEST_F(SyncNewDataTest, SyncRimGivesShowroomItemsToCarsZeroToThirty) {
    PlayerStore::SetBool(Keys::Showroom::RingBuyed(4), true);
    PlayerStore::SetInt(Keys::Showroom::RingBuyed(17), 1);  // last rim synced
    PlayerStore::SetInt(Keys::Showroom::RingBuyed(18), 1);  // beyond the rims synced
    PlayerStore::SetInt(Keys::Showroom::RingBuyed(5), 0);
    PlayerStore::SetInt(Keys::Showroom::RingBuyed(6), 2);  // not the integer 1
    // A float 1.0 does not count as bought either; the type has to match as well as the value.
    PlayerStore::SetFloat(Keys::Showroom::RingBuyed(7), 1.0f);
    // Spoiler 9 and item 12 below are the last ones synced; 10 and 13 lie just past the end and
    // must not be copied.
    PlayerStore::SetInt(Keys::Showroom::SpoilerBuyed(9), 1);
    PlayerStore::SetInt(Keys::Showroom::SpoilerBuyed(10), 1);
    PlayerStore::SetInt(Keys::Showroom::PoostehBuyed(12), 1);
    PlayerStore::SetInt(Keys::Showroom::PoostehBuyed(13), 1);
    PlayerStore::SetInt(Keys::CarRingBuyed(3, 8), 1);  // owned already: nothing is cleared
    setMarkers(true, true, false, true);
    runMigrations();

    for (int car = 0; car <= 30; ++car) {
        SCOPED_TRACE("car " + std::to_string(car));
        EXPECT_TRUE(PlayerStore::GetBool(Keys::CarRingBuyed(car, 4)));
        EXPECT_EQ(PlayerStore::GetInt(Keys::CarRingBuyed(car, 17)), 1);
        EXPECT_TRUE(PlayerStore::GetBool(Keys::CarSpoilerBuyed(car, 9)));
        EXPECT_TRUE(PlayerStore::GetBool(Keys::CarPoostehBuyed(car, 12)));
        // HasKey is stricter than reading the value: a key written as 0 would fail here too.
        for (int rim : {5, 6, 7, 18}) EXPECT_FALSE(PlayerStore::HasKey(Keys::CarRingBuyed(car, rim))) << rim;
        EXPECT_FALSE(PlayerStore::HasKey(Keys::CarSpoilerBuyed(car, 10)));
        EXPECT_FALSE(PlayerStore::HasKey(Keys::CarPoostehBuyed(car, 13)));
    }
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CarRingBuyed(31, 4)));
    EXPECT_EQ(PlayerStore::GetInt(Keys::CarRingBuyed(3, 8)), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::RingBuyed(4)), 1);  // the showroom key stays
}

TEST_F(SyncNewDataTest, RemapNewSettingSetsTheRemappedTopSpeeds) {
    struct Case {
        int car;
        bool useRemap;
        int before;  // -1: absent
        int after;   // -1: absent
    };
    // The target replaces the old speed whether that was lower, higher or absent: car 1 rises from
    // 150 to 200, car 5 drops from 250 to 230 and car 2 gains a key. Cars 12 and 0 have the remap
    // on but no target, so 12 keeps 100 and 0 stays without a key.
    const std::vector<Case> cases = {
        {1, true, 150, 200}, {2, true, -1, 200},   {4, true, 210, 230}, {3, true, 230, 230},
        {21, true, 0, 230},  {5, true, 250, 230},  {14, true, 1, 230},  {7, true, 1, 230},
        {23, true, 1, 230},  {8, true, 1, 230},    {9, true, 1, 230},   {10, true, 1, 230},
        {11, true, 1, 230},  {18, true, 1, 280},   {31, true, 1, 280},  {26, true, 1, 260},
        {30, true, 1, 180},  {12, true, 100, 100}, {0, true, -1, -1},
    };
    // All cases share one store and one run, which works because no car appears twice.
    for (const auto& c : cases) {
        PlayerStore::SetBool(Keys::UseRemap(c.car), c.useRemap);
        if (c.before != -1) PlayerStore::SetInt(Keys::UpgradeSpeed(c.car), c.before);
    }
    setMarkers(true, true, true, false);
    runMigrations();
    for (const auto& c : cases) {
        SCOPED_TRACE("car " + std::to_string(c.car));
        if (c.after == -1)
            EXPECT_FALSE(PlayerStore::HasKey(Keys::UpgradeSpeed(c.car)));
        else
            EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(c.car)), c.after);
    }
    expectMarkersSet();

    // Remap switched off: the top speed is left as it is.
    PlayerStore::SetBool(Keys::UseRemap(26), false);
    // With the remap on, car 26 would end at 260 as in the table, so a surviving 100 shows that
    // the switch is respected.
    PlayerStore::SetInt(Keys::UpgradeSpeed(26), 100);
    // Only this marker is cleared; the other three are still true from the run above.
    PlayerStore::SetBool(Keys::remapNewSetting, false);
    runMigrations();
    EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(26)), 100);

    // Remapped cars outside the table keep their top speed; car 0 is one of them.
    for (int car : {0, 13}) {
        PlayerStore::SetBool(Keys::UseRemap(car), true);
        PlayerStore::SetInt(Keys::UpgradeSpeed(car), 190);
    }
    PlayerStore::SetBool(Keys::remapNewSetting, false);
    runMigrations();
    for (int car : {0, 13}) EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(car)), 190) << car;
}

// Car 6 is in both the gearbox table and the remap table: the remap runs last and wins.
TEST_F(SyncNewDataTest, StepsRunInOrderInOneFrame) {
    // Step 2 goes with 210 in the gearbox table and the remap target is 230, so the final value
    // shows which migration wrote last.
    PlayerStore::SetInt(Keys::SPEED_Step(6), 2);
    PlayerStore::SetBool(Keys::UseRemap(6), true);
    runMigrations();
    EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(6)), 230);

    // Migrations and markers were committed together with the frame.
    engine.keepDir();
    engine.restart();
    EXPECT_EQ(PlayerStore::GetInt(Keys::UpgradeSpeed(6)), 230);
    expectMarkersSet();
    // EXPECT failures do not end the test, so the kept directory is removed even when a check
    // above fails.
    std::filesystem::remove_all(engine.dir());
}

TEST_F(SyncNewDataTest, RunningTwiceChangesNothing) {
    // These four seeds give each migration something to change, so the second run is compared
    // against converted data and not just markers.
    PlayerStore::SetInt(Keys::UpgradeSpeed(12), 250);
    PlayerStore::SetInt(Keys::SPEED_Step(6), 3);
    PlayerStore::SetInt(Keys::Showroom::RingBuyed(2), 1);
    PlayerStore::SetBool(Keys::UseRemap(1), true);
    runMigrations();
    const auto once = dump();
    runMigrations();
    EXPECT_EQ(dump(), once);

    // Data that would have been converted the first time is left as it is now.
    PlayerStore::SetInt(Keys::UpgradeSpeed(12), 250);
    PlayerStore::SetInt(Keys::SPEED_Step(6), 4);
    PlayerStore::SetInt(Keys::Showroom::RingBuyed(9), 1);
    PlayerStore::SetInt(Keys::UpgradeSpeed(1), 150);
    // Taken before the third run. If the markers were ignored, car 12 would lose its speed, car 6
    // would go through the gearbox table again, rim 9 would spread to the cars and car 1 would
    // return to 200.
    const auto edited = dump();
    runMigrations();
    EXPECT_EQ(dump(), edited);
}

}  // namespace
