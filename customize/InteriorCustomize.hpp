#pragma once
// The interior view of the customisation screen: arrows on the dashboard for each emoji
// position, the steering-wheel cover and the interior colour. Emojis need the car's interior
// pack; covers and the colour are free. Every return goes through CancelBuy, which re-opens
// this view while one of its sub-panels was open.
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class CustomizeManager;

class InteriorCustomize : public Component {
  public:
    static constexpr int kPackCoins = 3000;
    static constexpr int kPackDiamonds = 4;
    static constexpr int kStoredEmojis = 6;

    Ref<CustomizeManager> customizeManager;
    std::vector<Ref<GameObject>> emojiArrows;
    Ref<GameObject> coverArrow, interiorColorArrow;
    std::vector<Ref<GameObject>> emojiPos;
    std::vector<int> emojiNumDefault, emojiNumCustom;
    int emojiCounts = 0;
    // Children "Select", "Buy", "NextEmoji", "BackEmoji" / "Select", "NextCover", "BackCover".
    Ref<GameObject> selectEmojiPanel, selectCoverSteeringPanel, selectInteriorColorPanel;
    Ref<Button> interiorBackButton;
    Ref<GameObject> coverSteerings;
    int coverNumDefault = 0, coverNumCustom = 0;
    bool hasSteeringCover = false;
    Ref<Button> buyInteriorBtn;
    Ref<GameObject> buyPanelInti;  // child 0 holds the coin button (child 0) and the diamond one (child 1)

    void InitializeInterior();
    void ShowInteriorArrows(bool show);
    void ClearInterior();

    void ClickOnEmojiArrow(int area);
    void NextEmojiBtn(int areaEmoji);
    void BackEmojiBtn(int areaEmoji);
    void ClickOnCoverArrow();
    void NextSteeringCoverBtn();
    void BackSteeringCoverBtn();
    void ClickOnInteriorColorArrow();
    void BuyEmoji();
    void BuyCoverSteering();
    void BuyInterior();
    void BuyPackInterior(int purchType);

    // The emoji position the panel's arrows step, -1 before one was chosen.
    int chosenEmoji() const { return emoji_; }

  private:
    CustomizeManager* cm();
    GameObject* dashboard();
    bool packBought();
    GameObject& arrow(const char* resource, GameObject& canvas, GameObject& at, const char* name);
    void showOnly(int panel);
    int emoji_ = -1;
};

}  // namespace kavrel
