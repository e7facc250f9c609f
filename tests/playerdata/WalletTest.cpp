#include <gtest/gtest.h>

#include "platform/store/Store.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class WalletTest : public ::testing::Test {
  protected:
    void SetUp() override { setBalances(300, 4); }
    static void setBalances(int coins, int diamonds) {
        PlayerStore::SetInt(Keys::Coins, coins);
        PlayerStore::SetInt(Keys::Diamonds, diamonds);
        Coin::Coins = coins;
        Coin::Diamonds = diamonds;
    }

    test::TestEngine engine;
};

TEST_F(WalletTest, AnEqualBalanceBuysAndAShortOneTakesNothing) {
    struct Case {
        Price price;
        bool spent;
        int coinsAfter, diamondsAfter;
    };
    for (Case c : {Case{Price::Coins(299), true, 1, 4}, Case{Price::Coins(300), true, 0, 4},
                   Case{Price::Coins(301), false, 300, 4}, Case{Price::Diamonds(4), true, 300, 0},
                   Case{Price::Diamonds(5), false, 300, 4}, Case{Price::Coins(0), true, 300, 4},
                   // A negative price would be a reward in disguise.
                   Case{Price::Coins(-50), false, 300, 4}, Case{Price::In(1, 3), true, 300, 1},
                   Case{Price::In(0, 3), true, 297, 4}}) {
        SCOPED_TRACE(testing::Message()
                     << c.price.amount << (c.price.currency == Currency::Coins ? " coins" : " diamonds"));
        setBalances(300, 4);
        EXPECT_EQ(Wallet::CanAfford(c.price), c.spent);
        EXPECT_EQ(Wallet::TrySpend(c.price), c.spent);
        EXPECT_EQ(Coin::Coins, c.coinsAfter);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), c.coinsAfter);
        EXPECT_EQ(Coin::Diamonds, c.diamondsAfter);
        EXPECT_EQ(PlayerStore::GetInt(Keys::Diamonds), c.diamondsAfter);
    }
}

TEST_F(WalletTest, ABuyWritesTheOwnershipOnlyWhenThePriceWasTaken) {
    const std::string owned = Keys::YourCars(7);
    int runs = 0;
    auto own = [&] {
        ++runs;
        PlayerStore::SetInt(owned, 1);
    };
    EXPECT_FALSE(Purchases::Buy(Price::Coins(301), own));
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(PlayerStore::HasKey(owned));
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 300);

    EXPECT_TRUE(Purchases::Buy(Price::Coins(300), own));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(PlayerStore::GetInt(owned), 1);
    EXPECT_EQ(PlayerStore::GetInt(Keys::Coins), 0);
    // Spent out: the same purchase again is refused and the ownership is not written twice.
    EXPECT_FALSE(Purchases::Buy(Price::Coins(1), own));
    EXPECT_EQ(runs, 1);
}

}  // namespace
