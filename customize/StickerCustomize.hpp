#pragma once
// The sticker panel: an arrow on every sticker area of the shown car; an area is chosen, its
// sticker stepped through the numbered set and, with the car's sticker pack, kept. Trying
// needs no pack. The list is stored as "Stickers"<car>, always ten entries joined by ",".
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class CustomizeManager;
class StickerScript;

class StickerCustomize : public Component {
  public:
    static constexpr int kPackCoins = 4000;
    static constexpr int kPackDiamonds = 6;
    static constexpr int kStoredAreas = 10;

    Ref<CustomizeManager> customizeManager;
    std::vector<Ref<GameObject>> allStickerPoints;
    std::vector<int> stickerListDefault, stickerListChanged;
    std::vector<Ref<GameObject>> arrowReds;
    int maxStickers = 79;
    bool boughtPackSticker = false;
    Ref<Button> nextStickerButton, backStickerButton, selectSticker, cancelBuySticker, backToCustom,
        buyPackStickerButton;
    Ref<GameObject> stickerBuyPanel;  // child 0 holds the coin button (child 0) and the diamond one (child 1)
    Ref<GameObject> noCoinOrDiamondPanel;

    void Start() override;

    void SetArrows();
    void ClickedOnArrow(int stickerArrowId);
    void NextSticker(int stickerArea);
    void BackSticker(int stickerArea);
    // A sticker picked from the panel's list tried on the chosen area (the first area when
    // none was chosen yet).
    void TrySticker(int sticker);
    void SelectSticker(int stickerArea);
    void StartBuyPack();
    void BuyPackSticker(int purchType);
    void BuyCancel(int stickerArea);
    void CancelAll();
    // Removes the arrows (the customisation screen's cancel).
    void HideArrows();

    // The area the panel's buttons act on, -1 before one was chosen.
    int chosenArea() const { return area_; }

  private:
    StickerScript* holder() const;
    int car() const;
    void showOnCar(const std::vector<int>& list);
    int area_ = -1;
};

}  // namespace kavrel
