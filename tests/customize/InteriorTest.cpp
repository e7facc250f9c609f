// The interior view: emoji positions and their bounds, the pack buttons, free covers, the
// interior colour returning to the arrows, and stored lists that do not fit the car.
#include <gtest/gtest.h>

#include <string>

#include "car/CarDressing.hpp"
#include "catalogue/Catalogue.hpp"
#include "customize/InteriorCustomize.hpp"
#include "platform/render/Render.hpp"
#include "tests/customize/CustomizeFixture.hpp"

using namespace kavrel;

namespace {

// The car for the tests that need no special dashboard. The last test looks up its cars by their
// model data instead.
constexpr int kCar = 3;

class Interior : public test::CustomizeTest {
  protected:
    InteriorCustomize& in() { return *FindObjectOfType<InteriorCustomize>(true); }
    // Values a test wants loaded must be stored before this call. OpenOn writes ownership, the
    // chosen car and the balances, so other seeded keys stay as they were.
    void OpenInterior(int coins = 5000, int diamonds = 10) {
        OpenOn(kCar, coins, diamonds);
        Spot("Interior");
    }
};

TEST_F(Interior, EmojisStepWithinTheirVariantsAndNeedThePack) {
    // Four diamonds are exactly the price of the pack, so buying it with them leaves 0.
    OpenInterior(5000, 4);
    ASSERT_GE(in().emojiCounts, 2);
    EXPECT_TRUE(Shown("buyInteriorBtn"));
    Tap("EmojiArrow1");
    // Without the pack the panel offers Buy in place of Select; the emojis can still be tried,
    // just not kept.
    EXPECT_FALSE(Shown("interiorEmojiPanel/Select"));
    EXPECT_TRUE(Shown("interiorEmojiPanel/Buy"));
    EXPECT_FALSE(Shown("EmojiArrow0"));
    Tap("BackEmoji");
    EXPECT_EQ(in().emojiNumCustom[1], 0);
    GameObject& pos = *in().emojiPos[1];
    // The variants are the children of the slot's object, so the last valid number is the child
    // count less one.
    const int last = static_cast<int>(pos.childCount()) - 1;
    // Presses past the end must stay on the last variant. With 5 variants, last is 4 and the 7
    // presses still end on 4.
    for (int i = 0; i < last + 3; ++i) Tap("NextEmoji");
    EXPECT_EQ(in().emojiNumCustom[1], last);
    EXPECT_TRUE(pos.childAt(static_cast<size_t>(last))->activeSelf());
    EXPECT_FALSE(pos.childAt(0)->activeSelf());

    // The pack with diamonds, then the tried emoji is kept.
    Tap("interiorEmojiPanel/Buy");
    ASSERT_TRUE(Shown("buyPanelInti"));
    EXPECT_TRUE(Interactable("buyPanelInti/Box/CoinButton"));
    EXPECT_TRUE(Interactable("buyPanelInti/Box/DiamondButton"));
    TapAndReload("buyPanelInti/Box/DiamondButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 0);
    EXPECT_TRUE(PlayerStore::GetBool(Keys::InteriorBuy(kCar)));
    // The cancel came back to the interior view with the stored (untried) emoji.
    EXPECT_TRUE(Shown("interiorPanel"));
    // Buying the pack reloads the car and drops the tried emoji, so the slot is back at 0 and has
    // to be stepped again before Select.
    EXPECT_EQ(in().emojiNumCustom[1], 0);
    Tap("EmojiArrow1");
    EXPECT_TRUE(Shown("interiorEmojiPanel/Select"));
    Tap("NextEmoji");
    Tap("NextEmoji");
    TapAndReload("interiorEmojiPanel/Select");
    std::string expected;
    // Builds the stored form, a comma-separated list with an entry for every storable slot, not
    // just those this car shows. Slot 1 was stepped twice and holds 2; with six entries the text
    // is 0,2,0,0,0,0.
    for (int i = 0; i < InteriorCustomize::kStoredEmojis; ++i)
        expected += (i ? "," : "") + std::to_string(i == 1 ? 2 : 0);
    EXPECT_EQ(PlayerStore::GetString(Keys::Emojis(kCar)), expected);
}

TEST_F(Interior, ThePackButtonsNeedTheirWholePrice) {
    struct Case {
        int coins, diamonds;
        bool coinButton, diamondButton;
    };
    // The pack costs 3000 coins or 4 diamonds. The first two cases meet one price exactly and miss
    // the other by one, and the third misses both by one, so each button is tested on its own
    // limit.
    for (const Case& c :
         {Case{3000, 3, true, false}, Case{2999, 4, false, true}, Case{2999, 3, false, false}}) {
        SCOPED_TRACE(std::to_string(c.coins) + "/" + std::to_string(c.diamonds));
        PlayerStore::DeleteAll();
        OpenInterior(c.coins, c.diamonds);
        Tap("buyInteriorBtn");
        EXPECT_EQ(Interactable("buyPanelInti/Box/CoinButton"), c.coinButton);
        EXPECT_EQ(Interactable("buyPanelInti/Box/DiamondButton"), c.diamondButton);
        // A press the button would refuse buys nothing either.
        in().BuyPackInterior(c.coinButton ? 1 : 0);
        // The direct call names the currency that the balance cannot pay: 1 for diamonds at
        // 3000/3, and 0 for coins in the other two cases. The purchase therefore has to check the
        // price itself and not rely on the disabled button.
        EXPECT_EQ(PlayerStore::GetBool(Keys::InteriorBuy(kCar)), false);
    }
}

TEST_F(Interior, CoversAreFreeAndTheColourReturnsToTheArrows) {
    // Empty balances show that covers and the interior colour can be kept without paying and
    // without the pack.
    OpenInterior(0, 0);
    Tap("CoverArrow");
    Tap("BackCover");
    // Stepping back from the first cover stays on 0, so the single step forward that follows gives
    // 1, the number expected in the store.
    EXPECT_EQ(in().coverNumCustom, 0);
    Tap("NextCover");
    TapAndReload("interiorSteeringWheel/Select");
    EXPECT_EQ(PlayerStore::GetInt(Keys::CoverSteering(kCar)), 1);
    EXPECT_TRUE(Shown("interiorPanel"));

    Tap("InteriorColorArrow");
    ASSERT_TRUE(Shown("interiorColorPanel"));
    ASSERT_TRUE(Obj("InteriorColorPicker").get<ColorPicker>()->Pick(Color(0, 1, 0, 1)).ok());
    EXPECT_EQ(car().Interior_Mat3->GetColor(dressing::kBaseColor), Color(0, 1, 0, 1));
    // A plain tap is enough: the checks that follow expect the store to be written and the arrows
    // to be back at once, with no wait for a reload.
    Tap("interiorColorPanel/Select");
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarInterior(kCar)), Color32(0, 255, 0, 255));
    EXPECT_FALSE(Shown("interiorColorPanel"));
    EXPECT_TRUE(Shown("EmojiArrow0"));
    EXPECT_FALSE(Shown("CustomizeOverview"));
}

TEST_F(Interior, StoredChoicesTheCarCannotShowFallBack) {
    // Entries are judged one at a time: 99 is past the variants, -1 is negative and x is no
    // number, so each becomes 0, while the valid 3 survives in its place.
    PlayerStore::SetString(Keys::Emojis(kCar), "99,-1,x,3");
    PlayerStore::SetInt(Keys::CoverSteering(kCar), 500);
    OpenInterior();
    // Slot 3 is read below, so the car must offer at least four slots.
    ASSERT_GE(in().emojiCounts, 4);
    EXPECT_EQ(in().emojiNumDefault[0], 0);
    EXPECT_EQ(in().emojiNumDefault[1], 0);
    EXPECT_EQ(in().emojiNumDefault[2], 0);
    EXPECT_EQ(in().emojiNumDefault[3], 3);
    EXPECT_EQ(in().coverNumDefault, 0);
    // Back to the overview clears the arrows.
    TapAndReload("interiorBackButton");
    EXPECT_TRUE(Shown("CustomizeOverview"));
    EXPECT_TRUE(in().emojiArrows.empty());
}

// The first catalogue car whose model data matches, or -1.
template <class Pred>
int FindCar(Pred pred) {
    const auto& models = Catalogue::Get().Models;
    for (size_t i = 0; i < models.size(); ++i)
        if (pred(models[i])) return static_cast<int>(i);
    return -1;
}

TEST_F(Interior, EachCarOffersTheArrowsItsDashboardHas) {
    // Cars are chosen by what their model data says, so the test keeps working if the catalogue is
    // reordered.
    const int three = FindCar([](const CarModelData& m) { return m.emojiSlots == 3; });
    const int noCover = FindCar([](const CarModelData& m) { return !m.steeringCover; });
    const int noColor = FindCar([](const CarModelData& m) { return !m.interiorColorArrow; });
    // FindCar gives -1 when no model matches, and that must not reach OpenOn as a car index.
    ASSERT_GE(three, 0);
    ASSERT_GE(noCover, 0);
    ASSERT_GE(noColor, 0);

    OpenOn(three, 5000, 10);
    // The garage is already loaded at this point, so the pack is granted both in the store and in
    // the shared state of the running session.
    PlayerStore::SetBool(Keys::InteriorBuy(three), true);
    shared().buyInterior = true;
    Spot("Interior");
    EXPECT_EQ(in().emojiArrows.size(), 3u);
    Tap("EmojiArrow2");
    Tap("NextEmoji");
    TapAndReload("interiorEmojiPanel/Select");
    // EmojiArrow2 is the third slot, so its single step lands in the third entry. The list keeps
    // six entries although this car shows three.
    EXPECT_EQ(PlayerStore::GetString(Keys::Emojis(three)), "0,0,1,0,0,0");

    // Starts the next car from an empty store, without the pack or emojis of the one before.
    PlayerStore::DeleteAll();
    OpenOn(noCover);
    Spot("Interior");
    EXPECT_FALSE(in().coverArrow);
    EXPECT_FALSE(in().hasSteeringCover);
    EXPECT_TRUE(in().interiorColorArrow);

    PlayerStore::DeleteAll();
    OpenOn(noColor);
    Spot("Interior");
    EXPECT_TRUE(in().coverArrow);
    EXPECT_FALSE(in().interiorColorArrow);
}

}  // namespace
