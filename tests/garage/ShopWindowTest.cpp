// The hub's shop window as a player opens it: the ad offers waiting for an ad, the packs of
// the car on the floor bought with either currency, and the music page.
#include <gtest/gtest.h>

#include <string>

#include "garage/GarageMusic.hpp"
#include "platform/audio/Audio.hpp"
#include "playerdata/Coin.hpp"
#include "tests/garage/GarageSceneFixture.hpp"

using namespace kavrel;

namespace {

constexpr int kCar = 0;

class ShopWindow : public test::GarageSceneTest {
  protected:
    void OpenWith(int coins, int diamonds) {
        PlayerStore::SetInt(Keys::YourCars(kCar), 1);
        PlayerStore::SetInt(Keys::SavedCar, kCar);
        PlayerStore::SetInt(Keys::Coins, coins);
        PlayerStore::SetInt(Keys::Diamonds, diamonds);
        OpenGarage();
        Tap("ShopButton");
        ASSERT_TRUE(Shown("ShopWindow"));
    }
};

TEST_F(ShopWindow, TheMainPageOffersTheAdRewardsAndTheShownCarsPacks) {
    OpenWith(5000, 10);
    EXPECT_TRUE(Shown("MainPage"));
    // The ad offers wait for an ad to be ready.
    for (const char* offer : {"coinAdButton", "diamondAdButton"}) {
        EXPECT_TRUE(Shown(offer)) << offer;
        EXPECT_FALSE(Pressable(offer)) << offer;
    }
    EXPECT_EQ(TextOf("coinAdButton"), "۱۰۰ سکه");
    EXPECT_EQ(TextOf("diamondAdButton"), "۱ الماس");

    struct PackCase {
        const char* row;
        const char* button;
        std::string ownedKey;
        int coinsAfter, diamondsAfter;
    };
    for (const PackCase& c :
         {PackCase{"StickerPackRow", "CoinButton", Keys::BuyedStickers(kCar), 1000, 10},
          PackCase{"InteriorPackRow", "DiamondButton", Keys::InteriorBuy(kCar), 1000, 6}}) {
        SCOPED_TRACE(c.row);
        const std::string row = std::string("MainPage/") + c.row;
        ASSERT_TRUE(Pressable(row + "/" + c.button));
        Tap(row + "/" + c.button);
        EXPECT_TRUE(PlayerStore::GetBool(c.ownedKey));
        EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), c.coinsAfter);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), c.diamondsAfter);
        // Owned: neither button sells it again.
        EXPECT_EQ(TextOf(row + "/State"), "خریداری شده");
        EXPECT_FALSE(Pressable(row + "/CoinButton"));
        EXPECT_FALSE(Pressable(row + "/DiamondButton"));
    }
    // The customisation sees the packs as bought.
    EXPECT_TRUE(PlayerStore::GetBool(Keys::BuyedStickers(kCar)));
}

TEST_F(ShopWindow, APackIsOnlySoldForItsWholePriceAndAStalePressSpendsNothing) {
    OpenWith(3999, 5);
    // 3999 coins and 5 diamonds: the interior pack (3000 or 4) is in reach, the stickers (4000 or 6) are not.
    EXPECT_FALSE(Pressable("StickerPackRow/CoinButton"));
    EXPECT_FALSE(Pressable("StickerPackRow/DiamondButton"));
    EXPECT_TRUE(Pressable("InteriorPackRow/CoinButton"));
    EXPECT_TRUE(Pressable("InteriorPackRow/DiamondButton"));
    Tap("InteriorPackRow/CoinButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 999);
    // Pressed again past its lock (a console or a double tap): nothing more is spent.
    Obj("InteriorPackRow/DiamondButton").get<Button>()->interactable = true;
    Tap("InteriorPackRow/DiamondButton");
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 5);
    EXPECT_FALSE(PlayerStore::HasKey(Keys::BuyedStickers(kCar)));
}

TEST_F(ShopWindow, TheMusicPagePlaysAndStopsTheGarageMusicAndLeadsBack) {
    OpenWith(5000, 10);
    Tap("MusicTab");
    EXPECT_TRUE(Shown("GarageMusicPage"));
    EXPECT_FALSE(Shown("MainPage"));
    AudioSource& music = *FindObjectOfType<GarageMusic>(true)->Garage_Music;
    Tap("GarageMusicStop");
    EXPECT_FALSE(music.isPlaying());
    Tap("GarageMusicPlay");
    EXPECT_TRUE(music.isPlaying());
    Tap("DisableTest");
    EXPECT_TRUE(Shown("MainPage"));
    EXPECT_FALSE(Shown("GarageMusicPage"));
}

}  // namespace
