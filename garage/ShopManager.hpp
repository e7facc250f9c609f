#pragma once
// The hub's shop window and its pages: "Main" and the garage music page.
#include <string_view>

#include "platform/core/Object.hpp"

namespace kavrel {

class GarageMusic;

class ShopManager : public Component {
  public:
    Ref<GameObject> shopWindow;
    Ref<GameObject> mainPage;   // page "Main"
    Ref<GameObject> musicPage;  // page "GarageMusic"
    Ref<GarageMusic> garageMusic;

    void ShopVisible();
    // "Main" or "GarageMusic" shows only that page; any other name changes nothing.
    void SwitchShopMenu(std::string_view page);
    // Leaving a music test: the garage music plays again and the main page comes back.
    void DisableTest();
};

}  // namespace kavrel
