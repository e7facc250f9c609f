#include "customize/StickerCustomize.hpp"

#include <string>

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "car/StickerScript.hpp"
#include "customize/CustomizeManager.hpp"
#include "garage/CameraManager.hpp"
#include "garage/CameraRotates.hpp"
#include "garage/CenterGarage.hpp"
#include "garage/GarageManager.hpp"
#include "garage/SharedData.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/CarLook.hpp"
#include "playerdata/Encodings.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"

namespace kavrel {

namespace {

void Show(const Ref<Button>& b, bool on) {
    if (b) b->object().SetActive(on);
}

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

}  // namespace

void StickerCustomize::Start() {
    if (!customizeManager) customizeManager = CustomizeManager::instance;
}

// Falls back to the global instance without saving it, as a const method cannot set the member.
// Null when there is no manager, car or sticker holder.
StickerScript* StickerCustomize::holder() const {
    CustomizeManager* cm = customizeManager ? customizeManager.get() : CustomizeManager::instance.get();
    if (!cm || !cm->myCar) return nullptr;
    return dressing::StickerHolder(cm->myCar->object());
}

// Gives 0 when there is no car, and the store keys are then built with that number.
int StickerCustomize::car() const {
    CustomizeManager* cm = customizeManager ? customizeManager.get() : CustomizeManager::instance.get();
    return cm && cm->myCar ? cm->myCar->Car_Id : 0;
}

void StickerCustomize::showOnCar(const std::vector<int>& list) {
    if (StickerScript* h = holder()) h->SetOnCar(list);
}

void StickerCustomize::HideArrows() {
    for (auto& a : arrowReds)
        if (a) Destroy(*a);
    arrowReds.clear();
}

void StickerCustomize::SetArrows() {
    if (!customizeManager) customizeManager = CustomizeManager::instance;
    boughtPackSticker = LoadCarLook(car()).StickersBought;
    HideArrows();
    allStickerPoints.clear();
    stickerListDefault.clear();
    stickerListChanged.clear();
    area_ = -1;
    Show(backToCustom, true);
    Show(selectSticker, false);
    Show(cancelBuySticker, false);
    Show(nextStickerButton, false);
    Show(backStickerButton, false);

    StickerScript* h = holder();
    if (!h) return;
    const int areas = h->areaCount();
    // Ten entries whatever the store holds: a short, long or garbled list cannot reach past the areas.
    std::vector<int> stored(kStoredAreas, 0);
    ParseIntList(LoadCarLook(car()).Stickers, ',', stored);
    for (int i = 0; i < areas; ++i) {
        allStickerPoints.emplace_back(h->object().child(static_cast<size_t>(i)));
        int id = i < kStoredAreas ? stored[static_cast<size_t>(i)] : 0;
        if (id < 0 || id > maxStickers) id = 0;
        stickerListDefault.push_back(id);
    }
    stickerListChanged = stickerListDefault;

    GameObject* parent = h->object().parent();
    GameObject* canvas = parent ? parent->findChild("StickerCanvas") : nullptr;
    auto prefab = Resources::Load<Prefab>("StickerArrow");
    if (!canvas || !prefab) {
        Log::Error("The sticker arrows have no canvas or picture on this car");
        return;
    }
    for (int i = 0; i < areas; ++i) {
        GameObject& area = h->object().child(static_cast<size_t>(i));
        GameObject& arrow = Resources::Instantiate(*prefab, canvas);
        arrow.setName("StickerArrow" + std::to_string(i));
        GameObject* mark = area.childAt(0) ? area.childAt(0) : &area;
        arrow.transform().setPosition(mark->transform().position());
        arrow.transform().setRotation(area.transform().rotation() * Quaternion::Euler(90, 0, 0));
        if (auto* b = arrow.getInChildren<Button>(true))
            b->onClick.AddListener([this, i] { ClickedOnArrow(i); });
        arrowReds.emplace_back(arrow);
    }
}

void StickerCustomize::ClickedOnArrow(int a) {
    if (a < 0 || a >= static_cast<int>(allStickerPoints.size()) || !allStickerPoints[static_cast<size_t>(a)])
        return;
    area_ = a;
    CustomizeManager* cm = customizeManager.get();
    GameObject& area = *allStickerPoints[static_cast<size_t>(a)];
    if (cm) {
        Vector3 at = area.transform().position();
        if (cm->Center) cm->Center->CenterPos = at;
        if (cm->cameraManager) {
            cm->cameraManager->SetCameraPosition("MainMenu", at, true);
            if (CameraRotates* cam = cm->cameraManager->cameraRotate.get()) {
                cam->x = area.transform().localEulerAngles().y - 120;
                cam->y = 30;
                cam->minDistance = cam->averageDistance = cam->maxDistance = 1;
            }
        }
    }
    Show(nextStickerButton, true);
    Show(backStickerButton, true);
    Show(backToCustom, false);
    Show(cancelBuySticker, true);
    Show(buyPackStickerButton, !boughtPackSticker);
    Show(selectSticker, boughtPackSticker);
    if (!boughtPackSticker && stickerBuyPanel)
        if (GameObject* buttons = stickerBuyPanel->childAt(0)) {
            if (GameObject* coin = buttons->childAt(0))
                if (auto* b = coin->get<Button>())
                    b->interactable = Wallet::CanAfford(Price::Coins(kPackCoins));
            if (GameObject* diamond = buttons->childAt(1))
                if (auto* b = diamond->get<Button>())
                    b->interactable = Wallet::CanAfford(Price::Diamonds(kPackDiamonds));
        }
    for (auto& arrow : arrowReds)
        if (arrow) arrow->SetActive(false);
}

void StickerCustomize::NextSticker(int a) {
    if (a < 0 || a >= static_cast<int>(stickerListChanged.size())) return;
    int& s = stickerListChanged[static_cast<size_t>(a)];
    // Wraps at the end, so 79 is followed by 0. BackSticker wraps the other way, from 0 to 79.
    s = s >= maxStickers ? 0 : s + 1;
    showOnCar(stickerListChanged);
}

void StickerCustomize::BackSticker(int a) {
    if (a < 0 || a >= static_cast<int>(stickerListChanged.size())) return;
    int& s = stickerListChanged[static_cast<size_t>(a)];
    s = s <= 0 ? maxStickers : s - 1;
    showOnCar(stickerListChanged);
}

void StickerCustomize::TrySticker(int sticker) {
    if (sticker < 0 || sticker > maxStickers) return;
    if (area_ < 0) ClickedOnArrow(0);
    if (area_ < 0 || area_ >= static_cast<int>(stickerListChanged.size())) return;
    stickerListChanged[static_cast<size_t>(area_)] = sticker;
    showOnCar(stickerListChanged);
}

void StickerCustomize::SelectSticker(int a) {
    if (a < 0 || a >= static_cast<int>(stickerListDefault.size())) return;
    // Only a pack owner keeps a sticker; the button is hidden otherwise.
    if (!boughtPackSticker) return;
    stickerListDefault[static_cast<size_t>(a)] = stickerListChanged[static_cast<size_t>(a)];
    std::vector<int> ten(kStoredAreas, 0);
    for (size_t i = 0; i < stickerListDefault.size() && i < ten.size(); ++i) ten[i] = stickerListDefault[i];
    const std::string list = FormatIntList(ten, ',', kStoredAreas);
    ChooseCarLook(
        car(), [&](CarLook& l) { l.Stickers = list; }, &CarLook::Stickers);
    CancelAll();
}

void StickerCustomize::StartBuyPack() {
    bool none =
        !Wallet::CanAfford(Price::Coins(kPackCoins)) && !Wallet::CanAfford(Price::Diamonds(kPackDiamonds));
    Show(noCoinOrDiamondPanel, none);
    Show(stickerBuyPanel, !none);
}

void StickerCustomize::BuyPackSticker(int purchType) {
    // Each button is only usable with its price in hand; a console or stale press is refused too.
    const int c = car();
    Price price = purchType == 1 ? Price::Diamonds(kPackDiamonds) : Price::Coins(kPackCoins);
    auto own = [c] {
        ChooseCarLook(
            c, [](CarLook& l) { l.StickersBought = true; }, &CarLook::StickersBought);
    };
    if (!Purchases::Buy(price, own)) {
        StartBuyPack();
        return;
    }
    boughtPackSticker = true;
    CancelAll();
}

void StickerCustomize::BuyCancel(int) {
    CancelAll();
}

void StickerCustomize::CancelAll() {
    Show(buyPackStickerButton, false);
    Show(stickerBuyPanel, false);
    Show(noCoinOrDiamondPanel, false);
    CustomizeManager* cm = customizeManager.get();
    if (cm && cm->gm) {
        Show(cm->gm->NoCoinWindow, false);
        Show(cm->gm->NoDiamondWindow, false);
    }
    SetArrows();
    // Back to the overview's own shot, which every panel returns to.
    if (cm) cm->ShowOverviewShot();
    showOnCar(stickerListDefault);
}

}  // namespace kavrel
