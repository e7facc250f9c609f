// Stickers (areas, wrap-around, the pack, one area kept at a time) and body kits.
#include <gtest/gtest.h>

#include <string>

#include "car/CarModelParts.hpp"
#include "car/StickerScript.hpp"
#include "catalogue/Catalogue.hpp"
#include "customize/CustomizeCustomCars.hpp"
#include "customize/StickerCustomize.hpp"
#include "platform/core/Resources.hpp"
#include "platform/render/Render.hpp"
#include "tests/customize/CustomizeFixture.hpp"

using namespace kavrel;

namespace {

// Opens the garage's customisation on a chosen car and works its hot spots, then compares the
// lists being edited, the stored text and what the car actually shows. Stickers are tried area by
// area and written only when an area is kept, which needs the pack. Body kits are stepped part by
// part and stored as one text that is fitted again on each reload. Tests that need a special car
// search the catalogue for it and don't rely on a fixed index.
constexpr int kCar = 3;

// The first catalogue car whose model has `areas` sticker areas, or -1.
int CarWithAreas(int areas) {
    const auto& models = Catalogue::Get().Models;
    for (size_t i = 0; i < models.size(); ++i)
        if (models[i].stickerAreas == areas) return static_cast<int>(i);
    return -1;
}

// Gives -1 when each car has a kit. Callers assert on the index before they use it.
int CarWithoutBodyKit() {
    const auto& models = Catalogue::Get().Models;
    for (size_t i = 0; i < models.size(); ++i)
        if (!models[i].bodyKit) return static_cast<int>(i);
    return -1;
}

class Stickers : public test::CustomizeTest {
  protected:
    StickerCustomize& sc() { return *FindObjectOfType<StickerCustomize>(true); }
    StickerScript& holder() { return *car().object().getInChildren<StickerScript>(true); }
    // Reads the texture from the car's own renderer, not from the edited list, so it proves what
    // is drawn. The area number is the child index under the holder, and the renderer sits on that
    // child's first child.
    std::shared_ptr<Texture> shownOn(int area) {
        auto* r = holder().object().child(static_cast<size_t>(area)).childAt(0)->get<Renderer>();
        return r->sharedMaterials.at(0)->mainTexture();
    }
};

TEST_F(Stickers, EightyGeneratedStickersAreThere) {
    // No garage is opened here, so the generated content has to be registered by hand before it
    // can be loaded.
    RegisterGameContent();
    for (int n : {0, 1, 40, 79}) EXPECT_TRUE(Resources::Load<Texture>("Stickers/" + std::to_string(n))) << n;
    EXPECT_FALSE(Resources::Load<Texture>("Stickers/80"));
}

TEST_F(Stickers, SteppingWrapsAroundTheSet) {
    OpenOn(kCar);
    Spot("Sticker");
    Tap("StickerArrow0");
    Tap("BackSticker");
    // Stepping back from 0 gives 79, the last of the 80 stickers, and the next step forward
    // returns to 0.
    EXPECT_EQ(sc().stickerListChanged[0], 79);
    EXPECT_EQ(shownOn(0), Resources::Load<Texture>("Stickers/79"));
    Tap("NextSticker");
    EXPECT_EQ(sc().stickerListChanged[0], 0);
    // Trying works without the pack; keeping does not.
    EXPECT_FALSE(Shown("SelectSticker"));
    EXPECT_TRUE(Shown("BuyStickerPack"));
}

TEST_F(Stickers, ThePackButtonsNeedTheirWholePrice) {
    struct Case {
        int coins, diamonds;
        bool coinButton, diamondButton, window;
    };
    // Either currency pays for the whole pack: 4000 coins or 6 diamonds. Each case is one short in
    // at least one of them. The window opens if one price can be met and only that button is
    // enabled; 3999 coins and 5 diamonds together buy nothing.
    for (const Case& c : {Case{4000, 5, true, false, true}, Case{3999, 6, false, true, true},
                          Case{3999, 5, false, false, false}}) {
        SCOPED_TRACE(std::to_string(c.coins) + "/" + std::to_string(c.diamonds));
        // Cleared before each case, so no purchase or balance carries over.
        PlayerStore::DeleteAll();
        OpenOn(kCar, c.coins, c.diamonds);
        Spot("Sticker");
        Tap("StickerArrow0");
        Tap("BuyStickerPack");
        EXPECT_EQ(Shown("stickerBuyPanel"), c.window);
        EXPECT_EQ(Shown("noCoinOrDiamondPanel"), !c.window);
        EXPECT_EQ(Interactable("stickerBuyPanel/Box/CoinButton"), c.coinButton);
        EXPECT_EQ(Interactable("stickerBuyPanel/Box/DiamondButton"), c.diamondButton);
        EXPECT_FALSE(PlayerStore::HasKey(Keys::BuyedStickers(kCar)));
    }
}

TEST_F(Stickers, KeepingOneAreaStoresOnlyThatAreaAndTheRestRevert) {
    const int index = CarWithAreas(6);
    ASSERT_GE(index, 0) << "the catalogue needs a car with six sticker areas";
    OpenOn(index, 5000, 6);
    Spot("Sticker");
    EXPECT_EQ(sc().arrowReds.size(), 6u);
    Tap("StickerArrow0");
    Tap("BuyStickerPack");
    Tap("stickerBuyPanel/Box/DiamondButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 0);
    EXPECT_TRUE(PlayerStore::GetBool(Keys::BuyedStickers(carId())));
    // Two areas tried, one kept.
    Tap("StickerArrow2");
    Tap("NextSticker");
    // Cancelling ends the trial on area 2, which is why position 2 of the stored list below is
    // still 0.
    Tap("CancelSticker");
    Tap("StickerArrow5");
    Tap("NextSticker");
    Tap("NextSticker");
    Tap("NextSticker");
    EXPECT_FALSE(Press("StickerArrow5").ok());  // hidden while an area is open
    Tap("SelectSticker");
    // Three steps forward from 0 put sticker 3 at position 5. The text has ten entries although
    // this car has six areas, so its length does not tell how many areas there are.
    EXPECT_EQ(PlayerStore::GetString(Keys::Stickers(carId())), "0,0,0,0,0,3,0,0,0,0");
    EXPECT_EQ(shownOn(2), Resources::Load<Texture>("Stickers/0"));
    EXPECT_EQ(shownOn(5), Resources::Load<Texture>("Stickers/3"));
}

TEST_F(Stickers, AGarbledStoredListNeverReachesPastTheAreas) {
    // Thirteen entries, more than there are areas: the surplus is dropped. An entry that is not a
    // number, negative or past the set becomes 0 but keeps its place, so the 5 in front of them
    // still belongs to area 0.
    PlayerStore::SetString(Keys::Stickers(kCar), "5,x,999,-3,,7,7,7,7,7,7,7,7");
    OpenOn(kCar);
    Spot("Sticker");
    ASSERT_EQ(sc().stickerListDefault.size(), static_cast<size_t>(holder().areaCount()));
    EXPECT_EQ(sc().stickerListDefault[0], 5);
    EXPECT_EQ(sc().stickerListDefault[1], 0);
    EXPECT_EQ(sc().stickerListDefault[2], 0);  // past the set
    EXPECT_EQ(sc().stickerListDefault[3], 0);
}

TEST_F(Stickers, ZeroIsNoStickerAndThePanelListsEveryStickerByItsPicture) {
    OpenOn(kCar, 5000, 10);
    auto drawn = [&](int area) {
        auto* r = holder().object().child(static_cast<size_t>(area)).childAt(0)->get<Renderer>();
        return r->enabled();
    };
    // A car never given a sticker shows none, and sticker 0's picture is clear.
    for (int a = 0; a < holder().areaCount(); ++a) EXPECT_FALSE(drawn(a)) << "area " << a;
    auto blank = Resources::Load<Texture>("Stickers/0");
    ASSERT_TRUE(blank);
    for (int y = 0; y < blank->height(); ++y)
        for (int x = 0; x < blank->width(); ++x) ASSERT_EQ(blank->GetPixel32(x, y).a, 0) << x << "," << y;

    Spot("Sticker");
    ASSERT_TRUE(Shown("StickerList"));
    for (int n = 0; n < 80; ++n) {
        const std::string item = "StickerItem" + std::to_string(n);
        ASSERT_TRUE(Pressable(item)) << item;
        auto* picture = Obj(item).findChild("Picture")->get<Image>();
        ASSERT_TRUE(picture->sprite) << item;
        EXPECT_EQ(picture->sprite->texture, Resources::Load<Texture>("Stickers/" + std::to_string(n)))
            << item;
    }
    EXPECT_FALSE(Automation::Find("StickerItem80"));

    // Picked before an area: the first area takes it, shown on the car at once.
    Tap("StickerItem12");
    EXPECT_EQ(sc().chosenArea(), 0);
    EXPECT_TRUE(drawn(0));
    EXPECT_EQ(shownOn(0), Resources::Load<Texture>("Stickers/12"));
    // The blank one takes it off again.
    Tap("StickerItem0");
    EXPECT_FALSE(drawn(0));

    // With the pack, a picked sticker on a chosen area is kept.
    Tap("StickerItem33");
    Tap("BuyStickerPack");
    Tap("stickerBuyPanel/Box/DiamondButton");
    Tap("StickerArrow1");
    Tap("StickerItem33");
    Tap("SelectSticker");
    EXPECT_EQ(PlayerStore::GetString(Keys::Stickers(kCar)), "0,33,0,0,0,0,0,0,0,0");
    EXPECT_FALSE(drawn(0));
    EXPECT_TRUE(drawn(1));
}

class BodyKit : public test::CustomizeTest {
  protected:
    CustomizeCustomCars& kit() { return *CustomizeCustomCars::instance; }
    // Index of the first active variant under a part's holder, or -1 when none is active.
    int shownVariant(GameObject& holder) {
        for (size_t i = 0; i < holder.childCount(); ++i)
            if (holder.child(i).activeSelf()) return static_cast<int>(i);
        return -1;
    }
};

TEST_F(BodyKit, SteppingStopsAtTheEndsAndSelectStoresTheText) {
    OpenOn(kCar);
    GameObject& front = *kit().fBumpers;
    EXPECT_EQ(shownVariant(front), 0);
    Spot("FBumper");
    EXPECT_TRUE(Shown("customizePanel"));
    EXPECT_FALSE(Shown("backButton"));
    Tap("customizePanel/Back");
    EXPECT_EQ(kit().currentFBumper, 0);
    const int last = static_cast<int>(front.childCount()) - 1;
    // Taps Next three times more than needed. With four variants last is 3, and six taps must
    // still end on 3. Stickers wrap around, body kit parts do not.
    for (int i = 0; i < last + 3; ++i) Tap("customizePanel/Next");
    EXPECT_EQ(kit().currentFBumper, last);
    while (kit().currentFBumper > 2) Tap("customizePanel/Back");
    Tap("customizePanel/Select");
    // Five numbers joined by colons, the front bumper first.
    EXPECT_EQ(PlayerStore::GetString(Keys::CustomData(kCar)), "2:0:0:0:0");
    EXPECT_TRUE(Shown("backButton"));
    EXPECT_FALSE(Shown("customizePanel"));

    // Every reload fits the stored kit again; a stored variant the car lacks shows the stock one.
    PlayerStore::SetString(Keys::CustomData(kCar), "1:9:0:-2:1");
    // In the text just stored, 9 for the rear bumper is past its variants and -2 for the hood is
    // negative, so both fall back to 0. The valid 1s around them are still fitted, so one bad
    // number does not discard the rest.
    shared().StartRefreshData(shared().carGarageId);
    WaitForCar();
    EXPECT_EQ(shownVariant(front), 1);
    EXPECT_EQ(shownVariant(*kit().rBumpers), 0);
    EXPECT_EQ(shownVariant(*kit().hood), 0);
    EXPECT_EQ(shownVariant(*kit().wing), 1);
}

TEST_F(BodyKit, ACarWithoutAKitHasNoKitHotSpots) {
    const int index = CarWithoutBodyKit();
    ASSERT_GE(index, 0) << "the catalogue needs a car without a body kit";
    // A kit is stored for this car on purpose: it must be ignored, because the model has no parts
    // to fit it to.
    PlayerStore::SetString(Keys::CustomData(index), "2:2:2:2:2");
    OpenOn(index);
    GameObject* spots = car().CustomizeCanvas->childAt(0);
    for (const char* name : {"FBumper", "RBumper", "Skirt", "Hood", "Wings"})
        EXPECT_EQ(spots->findChild(name), nullptr) << name;
    EXPECT_FALSE(kit().fBumpers);
}

}  // namespace
