#include "ads/InGameAds.hpp"

#include <algorithm>

#include "ads/AdSettings.hpp"
#include "car/PenomaticManager.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {
void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}
}  // namespace

void InGameAds::Start() {
    fuel_ = ads::Placement("fuel");
    penomatic_ = ads::Placement("penomatic");
    bonus_ = ads::Placement("levelbonus");
    if (!ads::Enabled()) {
        for (const Ref<Button>& b : {benzinAdBtn, penuAdBtn})
            if (b) b->object().SetActive(false);
        showLevelButtons(false);
        return;
    }
    AdNetwork& network = AdNetwork::Get();
    if (benzinAdBtn) benzinAdBtn->interactable = network.IsLoaded(fuel_);
    if (penuAdBtn) penuAdBtn->interactable = network.IsLoaded(penomatic_);
    showLevelButtons(network.IsLoaded(bonus_));
    network.AddListener(this);
    listening_ = true;
    for (const std::string& p : {fuel_, penomatic_, bonus_}) network.Prepare(p, AdKind::Rewarded);
}

void InGameAds::OnDestroy() {
    if (listening_) AdNetwork::Get().RemoveListener(this);
    listening_ = false;
}

Ref<Button> InGameAds::buttonOf(const std::string& placement) const {
    if (placement == fuel_) return benzinAdBtn;
    if (placement == penomatic_) return penuAdBtn;
    return nullptr;
}

void InGameAds::showLevelButtons(bool on) {
    for (const Ref<Button>& b : levelRewardBtns)
        if (b) b->object().SetActive(on);
}

void InGameAds::ShowAdReward(int id) {
    if ((id != 0 && id != 1) || !ads::Enabled()) return;
    const std::string& p = id == 0 ? fuel_ : penomatic_;
    if (Ref<Button> b = buttonOf(p)) b->interactable = false;
    AdNetwork& network = AdNetwork::Get();
    if (network.IsLoaded(p)) network.Show(p);
}

void InGameAds::ShowAddGift() {
    if (!ads::Enabled()) return;
    AdNetwork& network = AdNetwork::Get();
    if (network.IsLoaded(bonus_)) network.Show(bonus_);
}

void InGameAds::OnRewardedLoaded(const std::string& placement) {
    if (placement == bonus_) showLevelButtons(true);
    if (Ref<Button> b = buttonOf(placement)) b->interactable = true;
}

void InGameAds::OnRewardedClosed(const std::string& placement, bool rewarded) {
    AdNetwork& network = AdNetwork::Get();
    if (placement == fuel_) {
        if (rewarded) {
            // Kept by the next periodic fuel save.
            if (CarController* car = CarSceneManager::activePlayerVehicle())
                car->fuelTank = std::min(car->fuelTankCapacity, car->fuelTank + kFuelReward);
            Show(benzinGetRewardPanel, true);
        }
    } else if (placement == penomatic_) {
        if (rewarded) {
            int car = PlayerStore::GetInt(Keys::SelectedCarMulti, 0);
            PlayerStore::SetFloat(Keys::PenomaticCharge(car), Keys::Defaults::PenomaticCharge);
            if (auto* peno = object().get<PenomaticManager>()) peno->Refill(Keys::Defaults::PenomaticCharge);
            Show(penumaticGetRewardPanel, true);
        }
    } else if (placement == bonus_) {
        if (rewarded) {
            Coin::AddDiamond(kLevelBonus);
            Show(endLevelBouncePanel, true);
            showLevelButtons(false);
        }
        Invoke(
            [this] {
                if (!AdNetwork::Get().IsLoaded(bonus_)) AdNetwork::Get().Prepare(bonus_, AdKind::Rewarded);
            },
            10);
        return;
    } else {
        return;
    }
    if (!network.IsLoaded(placement)) network.Prepare(placement, AdKind::Rewarded);
}

void InGameAds::OnAdError(const std::string& reason, const std::string& placement) {
    if (placement == fuel_ || placement == penomatic_ || placement == bonus_)
        Log::Info(reason + " in " + placement);
}

}  // namespace kavrel
