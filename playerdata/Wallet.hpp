#pragma once
// Spending, in one place. Every price check, debit and ownership write of the game goes
// through here, so a balance is compared the same way everywhere (an equal balance buys) and
// what is bought is written in the same store frame as the coins it cost: both land at the
// frame's commit, or neither does. Screens keep their own windows for "not enough" and for
// confirmations; they ask here first and open them on the answer.
//
//   if (!Wallet::CanAfford(price)) return Show(NoCoinWindow, true);    // before the confirmation
//   if (!Purchases::Buy(price, [&] { PlayerStore::SetInt(Keys::YourCars(car), 1); }))
//       Show(NoCoinWindow, true);                                      // confirmed, yet short now
//
// Rewards still go straight to `Coin::AddCoin` and `Coin::AddDiamond`, which never refuse.
#include <functional>

namespace kavrel {

enum class Currency { Coins, Diamonds };

// A whole number of coins or diamonds.
struct Price {
    int amount = 0;
    Currency currency = Currency::Coins;

    static Price Coins(int n) { return {n, Currency::Coins}; }
    static Price Diamonds(int n) { return {n, Currency::Diamonds}; }
    // The catalogue's way of naming the currency: 1 diamonds, anything else coins.
    static Price In(int buyWith, int n) { return buyWith == 1 ? Diamonds(n) : Coins(n); }
};

class Wallet {
  public:
    // The stored balance, the one the wallet's counters show.
    static int Balance(Currency c);
    // At least the price in hand. A negative price is never affordable.
    static bool CanAfford(Price p);
    // Takes the price when it is affordable; false, and nothing taken, when it is not.
    static bool TrySpend(Price p);
};

class Purchases {
  public:
    // The check, the debit and `own` (the ownership writes) together: `own` runs only when
    // the price was taken, in the same frame, so they are committed together.
    static bool Buy(Price p, const std::function<void()>& own);
};

}  // namespace kavrel
