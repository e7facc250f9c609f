#pragma once
// The hub's shop window and its pages: "Main" and the garage music page. The main page offers
// coins and a diamond for a rewarded ad (its buttons stay unpressable until an ad is ready)
// and the customisation's packs for the car shown.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class GarageMusic;

class ShopManager : public Component {
  public:
    Ref<GameObject> shopWindow;
    Ref<GameObject> mainPage;   // page "Main"
    Ref<GameObject> musicPage;  // page "GarageMusic"
    Ref<GarageMusic> garageMusic;
    Ref<Button> coinAdButton, diamondAdButton;  // pressable while their ad is loaded

    // A pack the customisation sells, bought here for the car shown.
    struct PackOffer {
        Ref<Button> coinButton, diamondButton;
        Ref<Text> state;  // "خریداری شده" once the shown car has it
        int coins = 0, diamonds = 0;
        std::function<std::string(int car)> ownedKey;
    };
    std::vector<PackOffer> packs;

    void ShopVisible();
    // "Main" or "GarageMusic" shows only that page; any other name changes nothing.
    void SwitchShopMenu(std::string_view page);
    // Leaving a music test: the garage music plays again and the main page comes back.
    void DisableTest();
    // Each pack's buttons for the car shown now: not pressable once owned or unaffordable.
    void RefreshPacks();
    // Buys pack `pack` for the car shown with coins (0) or diamonds (1).
    void BuyPack(size_t pack, int purchType);
};

}  // namespace kavrel
