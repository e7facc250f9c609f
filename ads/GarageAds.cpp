#include "ads/GarageAds.hpp"

#include "ads/AdSettings.hpp"
#include "garage/GarageManager.hpp"
#include "platform/core/Log.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"

namespace kavrel {

namespace {
void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}
void Show(const Ref<Button>& b, bool on) {
    if (b) b->object().SetActive(on);
}
}  // namespace

void GarageAds::Start() {
    placements_[0] = ads::Placement("coin");
    placements_[1] = ads::Placement("diamond");
    placements_[2] = ads::Placement("testdrive");
    interstitial_ = ads::Placement("interstitial");
    Show(interstitialBut, false);
    Show(nativeObject, false);
    if (!ads::Enabled()) {
        for (const Ref<Button>& b : {coinAdButton, diamondAdButton, testDriveButton}) Show(b, false);
        // The car shop shows its test-drive button with a price; without ads it never comes.
        if (garage) garage->testDriveButton.reset();
        return;
    }
    AdNetwork& network = AdNetwork::Get();
    for (const std::string& p : placements_)
        if (Ref<Button> b = buttonOf(p)) b->interactable = network.IsLoaded(p);
    network.AddListener(this);
    listening_ = true;
    for (const std::string& p : placements_) network.Prepare(p, AdKind::Rewarded);
    network.Prepare(interstitial_, AdKind::Interstitial);
    nativeAd = std::make_shared<NativeAd>(ads::Placement("native"));
    Ref<GarageAds> self(this);
    nativeAd->onLoaded = [self] {
        if (!self || !self->nativeObject) return;
        GameObject& o = *self->nativeObject;
        if (GameObject* headline = o.childAt(0))
            if (auto* t = headline->get<Text>()) t->text = self->nativeAd->headline;
        if (GameObject* action = o.childAt(1)) {
            if (GameObject* label = action->childAt(0))
                if (auto* t = label->get<Text>()) t->text = self->nativeAd->callToAction;
            if (auto* b = action->get<Button>()) {
                b->onClick.RemoveAllListeners();
                b->onClick.AddListener([self] {
                    if (self && self->nativeAd) AdNetwork::Get().RecordClick(*self->nativeAd);
                });
            }
        }
        o.SetActive(true);
    };
    nativeAd->onError = [placement = nativeAd->placement](const std::string& reason) {
        Log::Info(reason + " in " + placement);
    };
    network.LoadNative(nativeAd);
}

void GarageAds::OnDestroy() {
    if (listening_) AdNetwork::Get().RemoveListener(this);
    listening_ = false;
    if (nativeAd) nativeAd->onLoaded = nullptr;
}

Ref<Button> GarageAds::buttonOf(const std::string& placement) const {
    if (placement == placements_[0]) return coinAdButton;
    if (placement == placements_[1]) return diamondAdButton;
    if (placement == placements_[2]) return testDriveButton;
    return nullptr;
}

void GarageAds::ShowAdReward(int id) {
    if (id < 0 || id > 2 || !ads::Enabled()) return;
    if (Ref<Button> b = buttonOf(placements_[id])) b->interactable = false;
    AdNetwork& network = AdNetwork::Get();
    if (network.IsLoaded(placements_[id])) network.Show(placements_[id]);
}

void GarageAds::CheckAdAvailable() {
    if (!ads::Enabled()) return;
    AdNetwork& network = AdNetwork::Get();
    for (const std::string& p : placements_)
        if (!network.IsLoaded(p)) network.Prepare(p, AdKind::Rewarded);
}

void GarageAds::ShowInterstitial() {
    Show(interstitialBut, false);
    AdNetwork& network = AdNetwork::Get();
    if (network.IsLoaded(interstitial_)) network.Show(interstitial_);
}

void GarageAds::OnRewardedLoaded(const std::string& placement) {
    if (Ref<Button> b = buttonOf(placement)) b->interactable = true;
}

void GarageAds::OnRewardedClosed(const std::string& placement, bool rewarded) {
    if (rewarded) {
        if (placement == placements_[0]) {
            Coin::AddCoin(kCoinReward);
            Show(coinGetRewardPanel, true);
        } else if (placement == placements_[1]) {
            Coin::AddDiamond(kDiamondReward);
            Show(diamondGetRewardPanel, true);
        } else if (placement == placements_[2]) {
            if (garage) garage->TestDrive();
        }
    }
    AdNetwork& network = AdNetwork::Get();
    if (buttonOf(placement) && !network.IsLoaded(placement)) network.Prepare(placement, AdKind::Rewarded);
}

void GarageAds::OnInterstitialLoaded(const std::string& placement) {
    if (placement != interstitial_) return;
    Log::Info("Ad Loaded");
    Show(interstitialBut, true);
}

void GarageAds::OnAdError(const std::string& reason, const std::string& placement) {
    if (buttonOf(placement) || placement == interstitial_) Log::Info(reason + " in " + placement);
}

}  // namespace kavrel
