#pragma once
// The garage's ads: rewarded ads for 100 coins, for 1 diamond and for a timed test drive of the
// shown car, an interstitial behind a button, and a native ad with its headline and action.
#include <memory>
#include <string>

#include "platform/ads/AdNetwork.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class Button;
class GarageManager;

class GarageAds : public Component, public AdListener {
  public:
    Ref<Button> coinAdButton, diamondAdButton, testDriveButton, interstitialBut;
    Ref<GameObject> coinGetRewardPanel, diamondGetRewardPanel;
    // Child 0 the headline, child 1 the action button with its label as child 0.
    Ref<GameObject> nativeObject;
    Ref<GarageManager> garage;  // starts the test drive
    std::shared_ptr<NativeAd> nativeAd;

    static constexpr int kCoinReward = 100;
    static constexpr int kDiamondReward = 1;

    void Start() override;
    void OnDestroy() override;

    // 0 coins, 1 diamond, 2 test drive.
    void ShowAdReward(int id);
    // Prepares any of the three rewarded placements that is not loaded.
    void CheckAdAvailable();
    void ShowInterstitial();

    void OnRewardedLoaded(const std::string& placement) override;
    void OnRewardedClosed(const std::string& placement, bool rewarded) override;
    void OnInterstitialLoaded(const std::string& placement) override;
    void OnAdError(const std::string& reason, const std::string& placement) override;

  private:
    Ref<Button> buttonOf(const std::string& placement) const;
    std::string placements_[3];
    std::string interstitial_;
    bool listening_ = false;
};

}  // namespace kavrel
