#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class CoinTest : public ::testing::Test {
  protected:
    // A scene like the garage's: the wallet and its two counters.
    Coin& loadGarage() {
        // The counter gives each load within a test its own scene name, so no registration meets
        // an earlier one.
        std::string name = "CoinGarage" + std::to_string(++scenes_);
        SceneManager::Register(name, [](Scene& s) {
            auto& canvas = s.add("Canvas");
            auto& coinText = canvas.add("ShowCoin").add<Text>();
            auto& diamondText = canvas.add("ShowDiamonds").add<Text>();
            auto& coin = s.add("GarageController").add<Coin>();
            coin.ShowCoin = coinText;
            coin.ShowDiamonds = diamondText;
        });
        SceneManager::LoadScene(name);
        engine->Step();
        return *FindObjectOfType<Coin>();
    }
    void loadEmpty() {
        std::string name = "CoinEmpty" + std::to_string(++scenes_);
        SceneManager::Register(name, [](Scene& s) { s.add("Nothing"); });
        SceneManager::LoadScene(name);
        engine->Step();
    }

    test::TestEngine engine;
    int scenes_ = 0;
};

TEST_F(CoinTest, ANewPlayerSeesTheStartingBalancesAndNothingIsWritten) {
    Coin& coin = loadGarage();
    EXPECT_EQ(Coin::Coins, 5000);
    EXPECT_EQ(Coin::Diamonds, 10);
    EXPECT_EQ(coin.ShowCoin->text, "5000");
    EXPECT_EQ(coin.ShowDiamonds->text, "10");
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Coins));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Diamonds));
}

TEST_F(CoinTest, SpendingWritesTheCoinsAndLeavesDiamondsAlone) {
    Coin& coin = loadGarage();
    // A marker text: it survives only if changing the coins leaves the diamond counter alone.
    coin.ShowDiamonds->text = "untouched";
    Coin::AddCoin(-1000);
    EXPECT_EQ(Coin::Coins, 4000);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 4000);
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Diamonds));
    EXPECT_EQ(coin.ShowCoin->text, "4000");
    EXPECT_EQ(coin.ShowDiamonds->text, "untouched");

    coin.ShowCoin->text = "untouched";
    Coin::AddDiamond(25);
    EXPECT_EQ(Coin::Diamonds, 35);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 35);
    EXPECT_EQ(coin.ShowDiamonds->text, "35");
    EXPECT_EQ(coin.ShowCoin->text, "untouched");

    // Keeping the directory must come before the restart, so the balances can be read back from
    // disk. The test then has to remove the directory itself.
    engine.keepDir();
    engine.restart();
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 4000);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 35);
    std::filesystem::remove_all(engine.dir());
}

TEST_F(CoinTest, TheStoreIsTheTruthNotTheCache) {
    PlayerStore::SetInt(Keys::Coins, 1234567);
    PlayerStore::SetInt(Keys::Diamonds, 3);
    Coin& coin = loadGarage();
    EXPECT_EQ(coin.ShowCoin->text, "1234567");  // no digit grouping
    EXPECT_EQ(coin.ShowDiamonds->text, "3");

    // Another screen wrote the store behind the wallet's back; the next change starts from it.
    PlayerStore::SetInt(Keys::Coins, 100);
    // The sum starts from the stored 100 and gives 150; starting from the copy would give 1234617.
    Coin::AddCoin(50);
    EXPECT_EQ(Coin::Coins, 150);
    EXPECT_EQ(coin.ShowCoin->text, "150");
}

TEST_F(CoinTest, TheWalletNeverRefuses) {
    loadGarage();
    // 5000 - 6000 gives -1000, and below 10 - 11 gives -1: debt is stored as it is.
    Coin::AddCoin(-6000);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), -1000);
    Coin::AddDiamond(-11);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), -1);

    // A reward on a huge balance stops at the largest balance instead of wrapping into debt.
    PlayerStore::SetInt(Keys::Coins, std::numeric_limits<int>::max() - 5);
    Coin::AddCoin(100);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), std::numeric_limits<int>::max());
    // The lower end is held the same way: five above the smallest int, minus 100, stops at the
    // smallest int.
    PlayerStore::SetInt(Keys::Diamonds, std::numeric_limits<int>::min() + 5);
    Coin::AddDiamond(-100);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), std::numeric_limits<int>::min());
}

TEST_F(CoinTest, RewardsArePaidInScenesWithoutAWallet) {
    loadEmpty();
    // No Coin object exists here, so the payment works through the static call and the store
    // alone: 5000 + 300 = 5300.
    Coin::AddCoin(300);
    Coin::AddDiamond(1);
    EXPECT_EQ(Coin::Coins, 5300);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 5300);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), 11);
}

TEST_F(CoinTest, AWalletWithoutCountersStillWorks) {
    std::string name = "CoinBare";
    // Neither counter is assigned, so both the loading and the payment have to cope with missing
    // texts.
    SceneManager::Register(name, [](Scene& s) { s.add("GarageController").add<Coin>(); });
    SceneManager::LoadScene(name);
    engine->Step();
    Coin::AddCoin(1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 5001);
}

}  // namespace
