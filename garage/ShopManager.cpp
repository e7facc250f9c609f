#include "garage/ShopManager.hpp"

#include "garage/GarageMusic.hpp"
#include "garage/SharedData.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Wallet.hpp"

namespace kavrel {

namespace {

int ShownCar() {
    return SharedData::instance ? SharedData::instance->SelectedCar_Id : -1;
}

}  // namespace

void ShopManager::ShopVisible() {
    if (!shopWindow) return;
    shopWindow->SetActive(!shopWindow->activeSelf());
    if (shopWindow->activeSelf()) RefreshPacks();
}

void ShopManager::RefreshPacks() {
    const int car = ShownCar();
    for (PackOffer& p : packs) {
        const bool owned = car >= 0 && p.ownedKey && PlayerStore::GetBool(p.ownedKey(car));
        if (p.coinButton)
            p.coinButton->interactable = car >= 0 && !owned && Wallet::CanAfford(Price::Coins(p.coins));
        if (p.diamondButton)
            p.diamondButton->interactable =
                car >= 0 && !owned && Wallet::CanAfford(Price::Diamonds(p.diamonds));
        if (p.state) p.state->text = owned ? "خریداری شده" : "";
    }
}

void ShopManager::BuyPack(size_t pack, int purchType) {
    const int car = ShownCar();
    if (pack >= packs.size() || car < 0 || !packs[pack].ownedKey) return;
    PackOffer& p = packs[pack];
    const std::string key = p.ownedKey(car);
    // Bought once per car; a stale press on an owned pack spends nothing.
    if (!PlayerStore::GetBool(key))
        Purchases::Buy(Price::In(purchType, purchType == 1 ? p.diamonds : p.coins),
                       [key] { PlayerStore::SetBool(key, true); });
    RefreshPacks();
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
