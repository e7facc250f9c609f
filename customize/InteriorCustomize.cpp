#include "customize/InteriorCustomize.hpp"

#include <string>

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "customize/CustomizeManager.hpp"
#include "garage/SharedData.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/CarLook.hpp"
#include "playerdata/Clamp.hpp"
#include "playerdata/Encodings.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"

namespace kavrel {

namespace {

void Show(GameObject* o, bool on) {
    if (o) o->SetActive(on);
}

// Hides the whole group before showing one child, so two variants are never left visible together,
// whichever was shown before.
void ShowOnlyChild(GameObject& group, int index) {
    dressing::HideChildren(group);
    dressing::ShowChild(group, index);
}

}  // namespace

// Looks the manager up on first use and keeps it. It can still return null when no instance
// exists, so callers check the result.
CustomizeManager* InteriorCustomize::cm() {
    if (!customizeManager) customizeManager = CustomizeManager::instance;
    return customizeManager.get();
}

// Null when the manager, the current car or its model root is missing; InitializeInterior then
// builds nothing.
GameObject* InteriorCustomize::dashboard() {
    CustomizeManager* c = cm();
    if (!c || !c->myCar) return nullptr;
    GameObject* root = dressing::ModelRoot(c->myCar->object());
    return root ? dressing::Dashboard(*root) : nullptr;
}

// Reads the shared flag, not the store, and counts as not bought while there is no SharedData.
// BuyPackInterior sets both, so the answer changes right after a purchase.
bool InteriorCustomize::packBought() {
    return SharedData::instance && SharedData::instance->buyInterior;
}

GameObject& InteriorCustomize::arrow(const char* resource, GameObject& canvas, GameObject& at,
                                     const char* name) {
    // Without the prefab a bare object stands in, so callers still get a valid reference. It may
    // have no button, which is why they look for one before adding a listener.
    auto prefab = Resources::Load<Prefab>(resource);
    GameObject& a = prefab ? Resources::Instantiate(*prefab, &canvas) : canvas.add(name);
    a.setName(name);
    a.transform().setPosition(at.transform().position());
    // The quarter turn is multiplied on the right, so it is about the spot's own x axis and
    // follows however the spot is tilted.
    a.transform().setRotation(at.transform().rotation() * Quaternion::Euler(90, 0, 0));
    return a;
}

// Arrow objects are destroyed before their references are dropped; clearing the lists first would
// lose the only handles held here and leave the arrows on the canvas. Setting emojiCounts to 0
// makes the emoji methods refuse every index until the lists are filled again.
void InteriorCustomize::ClearInterior() {
    for (auto& a : emojiArrows)
        if (a) Destroy(*a);
    for (auto* a : {&coverArrow, &interiorColorArrow})
        if (*a) Destroy(**a);
    emojiArrows.clear();
    coverArrow.reset();
    interiorColorArrow.reset();
    emojiPos.clear();
    emojiNumDefault.clear();
    emojiNumCustom.clear();
    emojiCounts = 0;
    hasSteeringCover = false;
    emoji_ = -1;
}

void InteriorCustomize::ShowInteriorArrows(bool show) {
    for (auto& a : emojiArrows) Show(a.get(), show);
    Show(coverArrow.get(), show);
    Show(interiorColorArrow.get(), show);
    // The back button is only switched on here, never off. showOnly hides it itself after calling
    // this with false.
    if (show && interiorBackButton) interiorBackButton->object().SetActive(true);
}

void InteriorCustomize::InitializeInterior() {
    if (interiorBackButton) interiorBackButton->object().SetActive(true);
    ClearInterior();
    if (buyInteriorBtn) buyInteriorBtn->object().SetActive(!packBought());
    GameObject* dash = dashboard();
    if (!dash) return;
    GameObject* canvas = dash->findChild("InteriorCanvas");
    if (!canvas) {
        Log::Error("The car has no interior canvas for the arrows");
        return;
    }
    const int car = cm()->myCar->Car_Id;

    if (GameObject* positions = dash->findChild("EmojiPos")) {
        // Six entries whatever the store holds: a short, long or garbled list cannot reach past them.
        std::vector<int> stored(kStoredEmojis, 0);
        ParseIntList(LoadCarLook(car).Emojies, ',', stored);
        for (size_t i = 0; i < positions->childCount(); ++i) {
            GameObject& pos = positions->child(i);
            GameObject& a = arrow("EmojiArrow", *canvas, pos.childAt(0) ? *pos.childAt(0) : pos,
                                  ("EmojiArrow" + std::to_string(i)).c_str());
            int area = static_cast<int>(i);
            if (auto* b = a.getInChildren<Button>(true))
                b->onClick.AddListener([this, area] { ClickOnEmojiArrow(area); });
            emojiArrows.emplace_back(a);
            emojiPos.emplace_back(pos);
            int v = i < stored.size() ? ClampIndex(stored[i], pos.childCount()) : 0;
            emojiNumDefault.push_back(v);
            emojiNumCustom.push_back(v);
            ShowOnlyChild(pos, v);
        }
        emojiCounts = static_cast<int>(emojiPos.size());
    }
    if (GameObject* coverPos = dash->findChild("CoverPos")) {
        hasSteeringCover = true;
        GameObject& a = arrow("CoverArrow", *canvas, *coverPos, "CoverArrow");
        if (auto* b = a.getInChildren<Button>(true)) b->onClick.AddListener([this] { ClickOnCoverArrow(); });
        coverArrow = a;
        GameObject* root = dressing::ModelRoot(cm()->myCar->object());
        coverSteerings = root ? dressing::SteeringCoverHolder(*root) : nullptr;
        int stored = LoadCarLook(car).CoverSteeringBought;
        coverNumDefault = coverNumCustom =
            coverSteerings ? ClampIndex(stored, coverSteerings->childCount()) : 0;
        if (coverSteerings) ShowOnlyChild(*coverSteerings, coverNumCustom);
    }
    if (GameObject* colorPos = dash->findChild("InteriorColorPos"); colorPos && colorPos->activeSelf()) {
        GameObject& a = arrow("InteriorColorArrow", *canvas, *colorPos, "InteriorColorArrow");
        if (auto* b = a.getInChildren<Button>(true))
            b->onClick.AddListener([this] { ClickOnInteriorColorArrow(); });
        interiorColorArrow = a;
    }
}

// Panel 0 is the emojis, 1 the steering cover and 2 the interior colour. The pack button, the
// arrows and the back button go away as well, leaving the chosen panel on its own.
void InteriorCustomize::showOnly(int panel) {
    Show(selectEmojiPanel.get(), panel == 0);
    Show(selectCoverSteeringPanel.get(), panel == 1);
    Show(selectInteriorColorPanel.get(), panel == 2);
    if (buyInteriorBtn) buyInteriorBtn->object().SetActive(false);
    ShowInteriorArrows(false);
    if (interiorBackButton) interiorBackButton->object().SetActive(false);
}

void InteriorCustomize::ClickOnEmojiArrow(int area) {
    if (area < 0 || area >= emojiCounts) return;
    emoji_ = area;
    // The pack decides which of the two buttons is offered. Stepping through emojis is not blocked
    // without it; only keeping them is.
    if (selectEmojiPanel) {
        Show(selectEmojiPanel->findChild("Select"), packBought());
        Show(selectEmojiPanel->findChild("Buy"), !packBought());
    }
    showOnly(0);
}

void InteriorCustomize::NextEmojiBtn(int a) {
    if (a < 0 || a >= emojiCounts || !emojiPos[static_cast<size_t>(a)]) return;
    GameObject& pos = *emojiPos[static_cast<size_t>(a)];
    int& v = emojiNumCustom[static_cast<size_t>(a)];
    // Stops at the last variant and does not wrap. With 4 children, 2 steps to 3 and a further
    // press changes nothing.
    if (v + 1 >= static_cast<int>(pos.childCount())) return;
    ShowOnlyChild(pos, ++v);
}

void InteriorCustomize::BackEmojiBtn(int a) {
    if (a < 0 || a >= emojiCounts || !emojiPos[static_cast<size_t>(a)]) return;
    int& v = emojiNumCustom[static_cast<size_t>(a)];
    if (v <= 0) return;
    ShowOnlyChild(*emojiPos[static_cast<size_t>(a)], --v);
}

// Select is shown without asking packBought, since a cover needs no pack.
void InteriorCustomize::ClickOnCoverArrow() {
    if (selectCoverSteeringPanel) Show(selectCoverSteeringPanel->findChild("Select"), true);
    showOnly(1);
}

void InteriorCustomize::NextSteeringCoverBtn() {
    if (!coverSteerings || coverNumCustom + 1 >= static_cast<int>(coverSteerings->childCount())) return;
    ShowOnlyChild(*coverSteerings, ++coverNumCustom);
}

void InteriorCustomize::BackSteeringCoverBtn() {
    if (!coverSteerings || coverNumCustom <= 0) return;
    ShowOnlyChild(*coverSteerings, --coverNumCustom);
}

void InteriorCustomize::ClickOnInteriorColorArrow() {
    showOnly(2);
    if (CustomizeManager* c = cm()) c->InteriorColorCustomize();
}

void InteriorCustomize::BuyEmoji() {
    CustomizeManager* c = cm();
    if (packBought() && c && c->myCar) {
        emojiNumDefault = emojiNumCustom;
        std::vector<int> six(kStoredEmojis, 0);
        for (size_t i = 0; i < emojiNumDefault.size() && i < six.size(); ++i) six[i] = emojiNumDefault[i];
        const std::string list = FormatIntList(six, ',', kStoredEmojis);
        ChooseCarLook(
            c->myCar->Car_Id, [&](CarLook& l) { l.Emojies = list; }, &CarLook::Emojies);
    }
    if (c) c->CancelBuy();
}

void InteriorCustomize::BuyCoverSteering() {
    CustomizeManager* c = cm();
    if (c && c->myCar)
        ChooseCarLook(
            c->myCar->Car_Id, [this](CarLook& l) { l.CoverSteeringBought = coverNumCustom; },
            &CarLook::CoverSteeringBought);
    if (c) c->CancelBuy();
}

void InteriorCustomize::BuyInterior() {
    Show(buyPanelInti.get(), true);
    GameObject* buttons = buyPanelInti ? buyPanelInti->childAt(0) : nullptr;
    if (!buttons) return;
    if (GameObject* coin = buttons->childAt(0))
        if (auto* b = coin->get<Button>()) b->interactable = Wallet::CanAfford(Price::Coins(kPackCoins));
    if (GameObject* diamond = buttons->childAt(1))
        if (auto* b = diamond->get<Button>())
            b->interactable = Wallet::CanAfford(Price::Diamonds(kPackDiamonds));
}

void InteriorCustomize::BuyPackInterior(int purchType) {
    CustomizeManager* c = cm();
    if (!c || !c->myCar) return;
    // Each button is only usable with its price in hand; a stale or scripted press is refused too.
    const int car = c->myCar->Car_Id;
    Price price = purchType == 1 ? Price::Diamonds(kPackDiamonds) : Price::Coins(kPackCoins);
    auto own = [car] {
        ChooseCarLook(
            car, [](CarLook& l) { l.InteriorBought = true; }, &CarLook::InteriorBought);
    };
    if (!Purchases::Buy(price, own)) return;
    if (SharedData::instance) SharedData::instance->buyInterior = true;
    Show(buyPanelInti.get(), false);
    c->CancelBuy();
}

}  // namespace kavrel
