#include "playerdata/Coin.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

int Coin::Coins = 0;
int Coin::Diamonds = 0;

namespace {

// A reward on top of a huge balance must not wrap around into debt.
int addSaturated(int balance, int add) {
    int64_t sum = static_cast<int64_t>(balance) + add;
    sum = std::clamp<int64_t>(sum, std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
    return static_cast<int>(sum);
}

void show(const Ref<Text>& widget, int value) {
    if (widget) widget->text = std::to_string(value);
}

}  // namespace

void Coin::Awake() {
    // Only read: a new player's balances stay defaults until the first change.
    Coins = PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins);
    show(ShowCoin, Coins);
    Diamonds = PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds);
    show(ShowDiamonds, Diamonds);
}

void Coin::AddCoin(int add) {
    Coins = addSaturated(PlayerStore::GetInt(Keys::Coins, Keys::Defaults::Coins), add);
    PlayerStore::SetInt(Keys::Coins, Coins);
    if (Coin* wallet = FindObjectOfType<Coin>()) show(wallet->ShowCoin, Coins);
}

void Coin::AddDiamond(int add) {
    Diamonds = addSaturated(PlayerStore::GetInt(Keys::Diamonds, Keys::Defaults::Diamonds), add);
    PlayerStore::SetInt(Keys::Diamonds, Diamonds);
    if (Coin* wallet = FindObjectOfType<Coin>()) show(wallet->ShowDiamonds, Diamonds);
}

}  // namespace kavrel
