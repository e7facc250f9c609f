#pragma once
// The city's rewarded ads, on the city's controller object: a litre of fuel, a full
// air-suspension charge, and 2 diamonds offered on the missions' result panels.
#include <string>
#include <vector>

#include "platform/ads/AdNetwork.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class Button;

class InGameAds : public Component, public AdListener {
  public:
    Ref<Button> benzinAdBtn, penuAdBtn;
    std::vector<Ref<Button>> levelRewardBtns;
    Ref<GameObject> benzinGetRewardPanel, penumaticGetRewardPanel, endLevelBouncePanel;

    static constexpr float kFuelReward = 1;  // litres
    static constexpr int kLevelBonus = 2;    // diamonds

    void Start() override;
    void OnDestroy() override;

    // 0 fuel, 1 air suspension.
    void ShowAdReward(int id);
    // The level bonus.
    void ShowAddGift();

    void OnRewardedLoaded(const std::string& placement) override;
    void OnRewardedClosed(const std::string& placement, bool rewarded) override;
    void OnAdError(const std::string& reason, const std::string& placement) override;

  private:
    Ref<Button> buttonOf(const std::string& placement) const;
    void showLevelButtons(bool on);
    std::string fuel_, penomatic_, bonus_;
    bool listening_ = false;
};

}  // namespace kavrel
