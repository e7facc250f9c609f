#pragma once
// The wallet: coin and diamond balances shared by every screen. The store is the truth; the
// two statics are caches that screens compare prices against before they spend.
#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class Coin : public Component {
  public:
    Ref<Text> ShowCoin;
    Ref<Text> ShowDiamonds;

    static int Coins;
    static int Diamonds;

    // Signed: spending passes the negative price. The wallet never refuses; callers check the
    // balance first.
    static void AddCoin(int add);
    static void AddDiamond(int add);

    void Awake() override;
};

}  // namespace kavrel
