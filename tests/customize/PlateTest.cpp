// The plate panel: composing with wrap-around, the glyph slots, buying, driving without.
#include <gtest/gtest.h>

#include <string>

#include "car/CarPlate.hpp"
#include "content/PlateArt.hpp"
#include "platform/render/Render.hpp"
#include "tests/customize/CustomizeFixture.hpp"

using namespace kavrel;

namespace {

// The car whose plate keys the tests read and write; OpenOn makes it owned and chosen.
constexpr int kCar = 3;

class Plate : public test::CustomizeTest {
  protected:
    // Fetched anew on each call, so no reference is held across a car reload. at() throws if the
    // car has no plates, where plain indexing would be undefined.
    CarPlate& front() { return *car().Plates.at(0); }
};

// A plain TEST, as the check is a static function of the text and needs no garage.
TEST(PlateText, OnlyTheComposedFormIsAPlate) {
    struct Case {
        const char* text;
        bool valid;
    };
    // The rejected texts mostly break one rule each: a letter outside the set, a lower-case
    // letter, a letter in a digit's place, one character too few, one too many, none at all. The
    // last keeps the length of eight but ends in a byte beyond ASCII, which must not pass as a
    // digit.
    for (const Case& c : {Case{"12D34542", true}, Case{"00M00000", true}, Case{"12Q34542", false},
                          Case{"12d34542", false}, Case{"1AD34542", false}, Case{"12D3454", false},
                          Case{"12D345421", false}, Case{"", false}, Case{"12D3454\xd9", false}}) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CustomizeManager::ValidPlate(c.text), c.valid);
    }
}

TEST_F(Plate, AFreshCarOffersTheDefaultPlateWithAPrice) {
    OpenOn(kCar);
    EXPECT_EQ(PlayerStore::GetString(Keys::IranPelak(kCar)), "");
    // With nothing stored, the flag for driving without a plate reads true, and the plate on the
    // car starts hidden.
    EXPECT_TRUE(PlayerStore::GetBool(Keys::NullPelak(kCar)));
    EXPECT_FALSE(front().object().activeSelf());
    Spot("Pelak");
    const char* digits[7] = {"1", "2", "3", "4", "5", "4", "2"};
    // The digit labels are numbered without the letter: 0 and 1 stand before it and 2 to 6 after
    // it, so label 2 shows the fourth character of the text.
    for (int i = 0; i < 7; ++i) EXPECT_EQ(TextOf("PelakNumber" + std::to_string(i)), digits[i]);
    EXPECT_EQ(TextOf("PelakAlpha"), "د");
    EXPECT_TRUE(Shown("BuyPelakButton/PriceGroup"));
    EXPECT_EQ(TextOf("BuyPelakButton/PriceGroup/Price"), "1");
    // Shown on the car at once, in the sprite slots of its text.
    EXPECT_TRUE(front().object().activeSelf());
    EXPECT_EQ(front().fullPelakText, "12D34542");
    const PlateGlyphs& g = PlateGlyphSprites();
    // Numbers of the digit sprites by position. Position 2 is the letter, taken from the letter
    // sprites at index 3, so the entry here at that position is not used.
    const int slots[8] = {1, 2, 3, 3, 4, 5, 4, 2};
    for (int s = 0; s < 8; ++s)
        EXPECT_EQ(front().pelakSprites[s]->sprite, s == 2 ? g.letters[3] : g.numbers[slots[s]]) << s;
}

TEST_F(Plate, DigitsAndTheLetterWrapAround) {
    OpenOn(kCar);
    Spot("Pelak");
    struct Case {
        const char* button;
        int presses;
        std::string text;
    };
    // The rows build on one another, since the panel is not reset between them. A wrapping digit
    // does not carry: nine presses turn the 1 into 0 and leave the 2 beside it alone.
    const Case cases[] = {
        {"PelakUp0", 9, "02D34542"},        // 1 + 9 wraps past 9 to 0
        {"PelakDown1", 3, "09D34542"},      // 2 - 3 wraps past 0 to 9
        {"PelakAlphaDown", 4, "09M34542"},  // the letter before the first is the last
        {"PelakAlphaUp", 1, "09A34542"},    // and after the last comes the first
        {"PelakUp6", 1, "09A34543"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.button);
        for (int i = 0; i < c.presses; ++i) Tap(c.button);
        EXPECT_EQ(front().fullPelakText, c.text);
    }
    EXPECT_EQ(TextOf("PelakAlpha"), "الف");
}

TEST_F(Plate, ABoughtPlateComesBackForFreeAfterDrivingWithoutIt) {
    OpenOn(kCar, 5000, 3);
    Spot("Pelak");
    Tap("PelakUp0");
    Tap("BuyPelakButton");
    ASSERT_TRUE(Shown("PlateBuyWindow"));
    Tap("PlateBuyWindow/Box/Yes");
    // Read straight after Yes, before the reload is waited for: the text, the flag and the payment
    // of one diamond must already be stored.
    EXPECT_EQ(PlayerStore::GetString(Keys::IranPelak(kCar)), "22D34542");
    EXPECT_FALSE(PlayerStore::GetBool(Keys::NullPelak(kCar)));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 2);
    WaitForCar();
    EXPECT_TRUE(front().object().activeSelf());

    // Composing the stored plate again: no price.
    Spot("Pelak");
    EXPECT_FALSE(Shown("BuyPelakButton/PriceGroup"));
    // The price follows the comparison with the stored text. Raising the first digit from 2 to 3
    // makes a new plate with a price, and lowering it again makes the stored one, which is free.
    Tap("PelakUp0");
    EXPECT_TRUE(Shown("BuyPelakButton/PriceGroup"));
    Tap("PelakDown0");
    EXPECT_FALSE(Shown("BuyPelakButton/PriceGroup"));

    TapAndReload("BuyWithoutPelak");
    EXPECT_TRUE(PlayerStore::GetBool(Keys::NullPelak(kCar)));
    // Driving without a plate changes the flag alone. The bought text has to stay, or the plate
    // could not come back for free.
    EXPECT_EQ(PlayerStore::GetString(Keys::IranPelak(kCar)), "22D34542");
    EXPECT_FALSE(front().object().activeSelf());

    Spot("Pelak");
    // No buy window is confirmed here: the panel opens on the stored plate, so one press clears
    // the flag and the diamonds stay at 2.
    TapAndReload("BuyPelakButton");
    EXPECT_FALSE(PlayerStore::GetBool(Keys::NullPelak(kCar)));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 2);
    EXPECT_TRUE(front().object().activeSelf());
}

// A stored text the panel could not have composed never reaches the car's plates.
TEST_F(Plate, AMalformedStoredPlateShowsNoPlate) {
    // The samples cover a wrong letter, a short text, letters of the right length, and a valid
    // plate followed by a line break, which a check of the first eight characters alone would
    // accept.
    for (const char* stored : {"12Q34542", "12D3", "ABCDEFGH", "12D34542\n"}) {
        SCOPED_TRACE(stored);
        PlayerStore::DeleteAll();
        PlayerStore::SetString(Keys::IranPelak(kCar), stored);
        // The flag must be off, or the plate would be hidden for that reason and the malformed
        // text would go untested.
        PlayerStore::SetBool(Keys::NullPelak(kCar), false);
        OpenOn(kCar);
        EXPECT_EQ(shared().Plate, "");
        EXPECT_FALSE(front().object().activeSelf());
        EXPECT_EQ(PlayerStore::GetString(Keys::IranPelak(kCar)), stored);  // kept as it was, not lost
    }
}

TEST_F(Plate, TooFewDiamondsOpenTheCoinsWindowAndStoreNothing) {
    // The default plate costs one diamond, so an empty diamond balance is exactly one short.
    OpenOn(kCar, 5000, 0);
    Spot("Pelak");
    Tap("BuyPelakButton");
    EXPECT_TRUE(Shown("NoCoinWindow"));
    WaitForCar();
    EXPECT_EQ(PlayerStore::GetString(Keys::IranPelak(kCar)), "");
    // The composed plate was a preview on the car, and the reload after the refusal has to take it
    // off again.
    EXPECT_FALSE(front().object().activeSelf());
}

}  // namespace
