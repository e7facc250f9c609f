#include "playerdata/Wallet.hpp"

#include "platform/store/Store.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

// The store, as the debit reads it: what is compared is what is taken from.
int Wallet::Balance(Currency c) {
    return c == Currency::Diamonds ? PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds)
                                   : PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins);
}

bool Wallet::CanAfford(Price p) {
    return p.amount >= 0 && Balance(p.currency) >= p.amount;
}

bool Wallet::TrySpend(Price p) {
    if (!CanAfford(p)) return false;
    if (p.currency == Currency::Diamonds)
        Coin::AddDiamond(-p.amount);
    else
        Coin::AddCoin(-p.amount);
    return true;
}

bool Purchases::Buy(Price p, const std::function<void()>& own) {
    if (!Wallet::TrySpend(p)) return false;
    if (own) own();
    return true;
}

}  // namespace kavrel
