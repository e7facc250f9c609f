// The showroom's simple rim tuner: which rim a button fits and what it stores, the stock rim
// without paint, colour entries shared through "RimColors", and a restart showing both.
#include <gtest/gtest.h>

#include <string>

#include "car/CarDressing.hpp"
#include "customize/CarSelection.hpp"
#include "customize/Tuning.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/render/Render.hpp"
#include "tests/customize/CustomizeFixture.hpp"

using namespace kavrel;

namespace {

class RimTuner : public test::GarageSceneTest {
  protected:
    void Open() {
        PlayerStore::SetInt(Keys::YourCars(0), 1);
        PlayerStore::SetInt(Keys::YourCars(1), 1);
        SceneManager::LoadScene("Showroom");
        engine->StepFrames(3);
        Tap("CustomizeBut");
        Tap("RimBut");
    }
    Tuning& tuner() { return *FindObjectOfType<Tuning>(true); }
    Information& info() { return *FindObjectOfType<Information>(true); }
    GameObject& car(int i) { return *FindObjectOfType<CarSelection>(true)->Cars[static_cast<size_t>(i)]; }
    // The rim shown on a car's front-left wheel: the container child shown, plus one; 0 for stock.
    static int ShownRim(GameObject& car) {
        GameObject* wheel = car.get<CarController>()->wheelModels[0].get();
        GameObject* box = dressing::RimContainer(*wheel);
        for (size_t k = 0; box && k < box->childCount(); ++k)
            if (box->childAt(k)->activeSelf()) return static_cast<int>(k) + 1;
        return 0;
    }
    Color Paint(int car, int rim) {
        GameObject* wheel = this->car(car).get<CarController>()->wheelModels[0].get();
        return dressing::FirstMaterial(dressing::RimPaintObject(*dressing::RimObject(*wheel, rim)))
            ->GetColor(dressing::kDiffuseColor);
    }
};

TEST_F(RimTuner, TheRimButtonOpensAndClosesThePanelAndGivesTheRowBack) {
    Open();
    EXPECT_TRUE(Shown("RimPanel"));
    EXPECT_FALSE(Shown("PanelCustom"));
    EXPECT_FALSE(Shown("backToMenuBut"));  // the panel closes first
    EXPECT_STREQ(tuner().cameraTarget, "RimPoint");
    Tap("RimPanel/Close");
    EXPECT_FALSE(Shown("RimPanel"));
    EXPECT_TRUE(Shown("PanelCustom"));
    EXPECT_FALSE(Shown("Hidens"));  // still tuning
    EXPECT_TRUE(Shown("backToMenuBut"));
}

TEST_F(RimTuner, ARimButtonFitsThatRimAfterTheWheelsOpenAndStoresItLessOne) {
    Open();
    Tap("RimKey3");
    EXPECT_EQ(ShownRim(car(0)), 0);  // the wheels are still open
    engine->StepSeconds(0.2);
    EXPECT_EQ(ShownRim(car(0)), 3);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::Car, -9), 0);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::CarRim(0), -9), 2);
    EXPECT_FALSE(Interactable("RimKey3"));
    EXPECT_TRUE(Interactable("RimKey0"));
    EXPECT_TRUE(Shown("RimColorKey0"));

    // The stock rim has no paint: no colour buttons, and a colour call stores nothing.
    Tap("RimKey0");
    engine->StepSeconds(0.2);
    EXPECT_EQ(ShownRim(car(0)), 0);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::CarRim(0), -9), -1);
    EXPECT_FALSE(Shown("RimColorKey0"));
    tuner().RimColorKey(2);
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Showroom::CarRimColor(0, -1)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Showroom::RimColors(0)));
}

TEST_F(RimTuner, AColourEntryPaintsTheRimOnEveryCarAndIsWrittenForEveryRim) {
    Open();
    Tap("RimKey2");
    engine->StepSeconds(0.2);
    Tap("RimColorKey4");
    const Color entry = info().RimColorSorted[4];
    EXPECT_EQ(Paint(0, 2), entry);
    EXPECT_EQ(Paint(1, 2), entry);  // the colour belongs to the rim, not the car
    EXPECT_FALSE(Interactable("RimColorKey4"));
    EXPECT_TRUE(Interactable("RimColorKey3"));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::CarRimColor(0, 1), -9), 4);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::RimColors(1), -9), 4);
    for (size_t m = 0; m < info().RimSortedColor.size(); ++m)
        EXPECT_TRUE(PlayerStore::HasKey(Keys::Showroom::RimColors(static_cast<int>(m)))) << m;
    // Out of the table: nothing changes.
    tuner().RimColorKey(static_cast<int>(info().RimColorSorted.size()));
    tuner().RimKeys(-1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::RimColors(1), -9), 4);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Showroom::CarRim(0), -9), 1);
}

TEST_F(RimTuner, ARestartShowsTheStoredRimInItsColourAndSurvivesBadEntries) {
    PlayerStore::SetInt(Keys::Showroom::CarRim(0), 2);  // rim 3
    PlayerStore::SetInt(Keys::Showroom::RimColors(2), 5);
    PlayerStore::SetInt(Keys::Showroom::RimColors(0), 999);  // beyond the table: entry 0
    PlayerStore::SetInt(Keys::Showroom::CarRim(1), 4000);    // beyond the rims: stock rim
    Open();
    EXPECT_EQ(ShownRim(car(0)), 3);
    EXPECT_EQ(Paint(0, 3), info().RimColorSorted[5]);
    EXPECT_EQ(info().RimSortedColor[0], 0);
    EXPECT_EQ(ShownRim(car(1)), 0);
}

}  // namespace
