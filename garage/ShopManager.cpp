/*
 * Toggles the shop window and switches its two pages by name. Ending a music test starts the
 * garage music unless it is already playing, then goes back to the main page.
 */
#include "garage/ShopManager.hpp"

#include "garage/GarageMusic.hpp"

namespace kavrel {

void ShopManager::ShopVisible() {
    if (shopWindow) shopWindow->SetActive(!shopWindow->activeSelf());
}

void ShopManager::SwitchShopMenu(std::string_view page) {
    if (page != "Main" && page != "GarageMusic") return;
    if (mainPage) mainPage->SetActive(page == "Main");
    if (musicPage) musicPage->SetActive(page == "GarageMusic");
}

void ShopManager::DisableTest() {
    if (garageMusic && !(garageMusic->Garage_Music && garageMusic->Garage_Music->isPlaying()))
        garageMusic->StartMusic();
    SwitchShopMenu("Main");
}

}  // namespace kavrel
