// The car record's field list: what the networked car carries is all there, once.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "playerdata/CarLook.hpp"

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

}  // namespace
