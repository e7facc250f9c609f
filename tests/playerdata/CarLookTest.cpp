// The car record's field list: what the networked car carries is all there, once; and a choice
// written through the record.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "platform/store/Store.hpp"
#include "playerdata/CarLook.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

struct Names {
    std::vector<std::string> members, synced;
    template <class Field, class T>
    void operator()(const Field& f, const T&) {
        members.push_back(f.name);
        if (f.synced) synced.push_back(f.synced);
    }
};

TEST(CarLookTest, FieldsAndTheNetworkedVariablesAreEachListedOnce) {
    Names n;
    CarLook{}.visit(n);
    EXPECT_EQ(n.members.size(), std::set<std::string>(n.members.begin(), n.members.end()).size());
    // The networked car's 23 variables: the record's synced fields, the car id and the paints
    // of the fitted rim, spoiler and wrap, which CarLook holds beside the record.
    std::vector<std::string> synced = n.synced;
    for (const char* own : {"Car_Id", "Rim_Color", "Spoiler_Color", "PoostehColor"}) synced.push_back(own);
    const std::set<std::string> wire = {
        "Car_Id",        "Rim_Id",         "Spoiler_Id",   "Height_Front",   "Height_Rear",   "Camber_Front",
        "Camber_Rear",   "Poosteh_Id",     "BodyColor",    "Rim_Color",      "Spoiler_Color", "PoostehColor",
        "GlassColor",    "InteriorColor",  "F_LightColor", "F_FlusherColor", "PelakText",     "PelakNull",
        "steerCoverInt", "policeLightInt", "emojiInt",     "stickerDefault", "customData"};
    EXPECT_EQ(synced.size(), wire.size());
    EXPECT_EQ(std::set<std::string>(synced.begin(), synced.end()), wire);
}

// A choice writes only the fields it names, even where the value is what an absent key reads
// as (so the garage's seeding no longer replaces it), and the fitted item's paint goes to that
// item's key; the rest of the record is left as the store had it.
TEST(CarLookTest, AChoiceWritesItsFieldsWhateverTheStoreHeld) {
    test::TestEngine engine;
    const int car = 5;
    PlayerStore::SetInt(Keys::SpoilerCar(car), 2);
    ASSERT_FALSE(PlayerStore::HasKey(Keys::FCamber(car)));
    CarLook look = ChooseCarLook(
        car,
        [](CarLook& l) {
            l.FrontCamber = 0;  // the absent key's own value
            l.RimSelected = 3;
            l.Rim_Color = Color::red();
            l.BodyColor = Color::blue();  // changed, not chosen: not written
        },
        &CarLook::FrontCamber, &CarLook::RimSelected, &CarLook::Rim_Color);
    EXPECT_EQ(look.SpoilerSelected, 2);
    EXPECT_TRUE(PlayerStore::HasKey(Keys::FCamber(car)));
    EXPECT_EQ(PlayerStore::GetInt(Keys::RimCar(car), -1), 3);
    EXPECT_EQ(PlayerStore::GetColor(Keys::CarRimColor(car, 3)), Color::red());
    EXPECT_FALSE(PlayerStore::HasKey(Keys::CarColor(car)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::RCamber(car)));
    CarLook again = LoadCarLook(car);
    EXPECT_EQ(again.RimSelected, 3);
    EXPECT_EQ(again.Rim_Color, Color::red());
    EXPECT_EQ(again.SpoilerSelected, 2);
    EXPECT_TRUE(IsModelsOwn(again.BodyColor));
}

}  // namespace
