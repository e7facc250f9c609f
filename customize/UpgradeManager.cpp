#include "customize/UpgradeManager.hpp"

#include <string>

#include "catalogue/Catalogue.hpp"
#include "customize/CustomizeManager.hpp"
#include "garage/AlarmWindow.hpp"
#include "garage/GarageManager.hpp"
#include "garage/SharedData.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/Wallet.hpp"

namespace kavrel {

namespace {

// kInstalled and kRemapped label something bought and switched on, kInstall and kRemap something
// bought but off. Before the purchase the button shows the price instead.
constexpr const char* kInstalled = "نصب شده";
constexpr const char* kInstall = "نصب";
constexpr const char* kRemapped = "ریمپ شده";
constexpr const char* kRemap = "ریمپ";
constexpr const char* kMaxUpgrade = "حداکثر ارتقا";
constexpr const char* kWarning = "اخطار";
constexpr const char* kEngineFull = "موتور این خودرو به حداکثر ارتقاء یافته است";
constexpr const char* kGearboxFull = "جعبه دنده این خودرو به حداکثر ارتقاء یافته است";
constexpr Color kRed{0.8f, 0.15f, 0.15f, 1};
constexpr Color kGreen{0.15f, 0.65f, 0.25f, 1};

// The two functions build the store keys from a car number, so one table row serves every car.
struct ExtraInfo {
    int price;  // coins
    std::string (*bought)(int car);
    std::string (*on)(int car);
};
// Indexed by the Extra enum, so the rows must stay in its order: nitro, backfire, smoker, turbo,
// peno. Moving a row alone would charge one extra's price and write another's keys.
constexpr ExtraInfo kExtras[] = {
    {1000, Keys::Nitro, Keys::UseNitro},   {500, Keys::BackFire, Keys::UseBackFire},
    {1500, Keys::Smoker, Keys::UseSmoker}, {500, Keys::Turbo, Keys::UseTurbo},
    {2000, Keys::Peno, Keys::UsePeno},
};

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

// Drives the panel's Animator through its "Open" flag and leaves the active state alone; a panel
// without an Animator is unaffected.
void SetOpen(GameObject* panel, bool open) {
    if (!panel) return;
    if (auto* a = panel->get<Animator>()) a->SetBool("Open", open);
}

void SetText(GameObject* o, const std::string& text) {
    if (!o) return;
    if (auto* t = o->getInChildren<Text>(true)) t->text = text;
}

void Fill(GameObject* o, float amount) {
    if (!o) return;
    if (auto* img = o->get<Image>()) img->setFillAmount(amount);
}

}  // namespace

// Integer halves round down, but both ends stay exact. For m = 100 and M = 201, mid is 150 and the
// result is 100, 125, 150, 175, 201, so the last step always lands on the catalogue maximum.
std::array<int, 5> UpgradeManager::StepValues(int m, int M) {
    int mid = (m + M) / 2;
    return {m, (m + mid) / 2, mid, (mid + M) / 2, M};
}

// An array counts as unset only when all four costs are zero; one nonzero cost keeps the whole
// array as it is.
void UpgradeManager::Start() {
    findSiblings();
    const CatalogueData& cat = Catalogue::Get();
    if (RpmUpgradeCost == std::array<int, 4>{}) RpmUpgradeCost = cat.upgrades.RpmUpgradeCost;
    if (SpeedUpgradeCost == std::array<int, 4>{}) SpeedUpgradeCost = cat.upgrades.SpeedUpgradeCost;
}

// Fills only the refs that are still empty, so repeated calls keep what was already set.
// SyncCarInfos, EnterUpgrade and RemapUp call it themselves and so don't depend on Start having
// run.
void UpgradeManager::findSiblings() {
    if (!shared) shared = getComponent<SharedData>();
    if (!gm) gm = getComponent<GarageManager>();
    if (!cm) cm = getComponent<CustomizeManager>();
}

// Read anew on each call, so the store keys follow the current selection.
int UpgradeManager::car() const {
    return shared ? shared->SelectedCar_Id : 0;
}

// Gives pointers to this component's own fields, so writing through a slot changes the field
// itself. Any number without a case of its own lands on the peno slot.
UpgradeManager::ExtraSlot UpgradeManager::slot(int extra) {
    switch (extra) {
        case kNitro:
            return {&nitro, &useNitro, &nitroButton, &nitroBuyWindow};
        case kBackfire:
            return {&backfire, &useBackfire, &backFireButton, &backFireBuyWindow};
        case kSmoker:
            return {&smoker, &useSmoker, &SmokerButton, &SmokerBuyWindow};
        case kTurbo:
            return {&turbo, &useTurbo, &TurboButton, &turboBuyWindow};
        default:
            return {&peno, &usePeno, &penoButton, &penoBuyWindow};
    }
}

// Three looks: not bought shows the price and its icon on red, bought but off shows offLabel on
// red, bought and on shows onLabel on green. The remap button uses it too.
void UpgradeManager::drawExtra(const Ref<Button>& button, bool bought, bool on, int price,
                               const char* onLabel, const char* offLabel) {
    if (!button) return;
    GameObject* face = button->object().childAt(1);
    if (!face) return;
    SetText(face->findChild("Label"), bought ? (on ? onLabel : offLabel) : std::to_string(price));
    if (GameObject* icon = face->childAt(1)) icon->SetActive(!bought);
    if (auto* bg = face->get<Image>()) bg->color = bought && on ? kGreen : kRed;
}

// Reads everything from the store first and draws afterwards, because the remap flag also decides
// what the speed texts say. Returns without touching anything drawn when no car entry is shown.
void UpgradeManager::SyncCarInfos() {
    findSiblings();
    CarManager* entry = shared ? shared->shownEntry() : nullptr;
    if (!entry) return;
    const int c = car();

    // The ladders; a car never upgraded gets its stock values written, as the city reads them.
    auto ladder = [](std::string key, std::string stepKey, int stock, int& current, int& level) {
        if (PlayerStore::HasKey(key)) {
            current = PlayerStore::GetInt(key);
            level = PlayerStore::GetInt(stepKey, 0);
        } else {
            current = stock;
            PlayerStore::SetInt(key, stock);
            level = PlayerStore::GetInt(stepKey, 0);
            PlayerStore::SetInt(stepKey, level);
        }
        // A restored or hand-edited step count stays on the ladder.
        level = level < 0 ? 0 : level > 4 ? 4 : level;
    };
    // These calls fill the entry's current values as well as the two levels. The levels come out
    // within 0 to 4, which the price and step lookups elsewhere rely on; the clamp applies to the
    // field, not to the stored count.
    ladder(Keys::UpgradeRPM(c), Keys::RPM_Step(c), entry->DefaultRPM, entry->CurrentRPM, Rpm_Level);
    ladder(Keys::UpgradeSpeed(c), Keys::SPEED_Step(c), entry->DefaultSpeed, entry->CurrentSpeed, Speed_Level);

    if (RemapButton) {
        if (GameObject* parent = RemapButton->object().parent()) parent->SetActive(entry->canRemap);
        // Level 4 is the top of a ladder, so the remap can be pressed only when both are full.
        RemapButton->interactable = Rpm_Level >= 4 && Speed_Level >= 4;
    }

    remaped = PlayerStore::GetBool(Keys::Remap(c));
    useRemaped = PlayerStore::GetBool(Keys::UseRemap(c));
    // All flags are loaded through the slots before any extra is drawn.
    for (int e = 0; e < kExtraCount; ++e) {
        ExtraSlot s = slot(e);
        *s.bought = PlayerStore::GetBool(kExtras[e].bought(c));
        *s.on = PlayerStore::GetBool(kExtras[e].on(c));
    }

    drawExtra(RemapButton, remaped, useRemaped, kRemapCost, kRemapped, kRemap);
    for (int e = 0; e < kExtraCount; ++e) {
        ExtraSlot s = slot(e);
        drawExtra(*s.button, *s.bought, *s.on, kExtras[e].price, kInstalled, kInstall);
    }

    // 360 is the full scale of the bar, so a speed of 180 fills half. The float divisor matters:
    // dividing two ints would give 0 for anything below the full scale.
    if (SpeedFill) {
        Fill(SpeedFill->object().childAt(1), entry->CurrentSpeed / 360.0f);
        Fill(SpeedFill->object().childAt(0), entry->MaxSpeed / 360.0f);
    }
    if (SpeedText) SpeedText->text = std::to_string(entry->CurrentSpeed);
    if (SpeedUpText) {
        // With the remap on, the speed key holds remapSpeed, so the distance to MaxSpeed no longer
        // means steps left to buy. The "+" text is cleared and remapSpeed is shown instead.
        if (entry->MaxSpeed != entry->CurrentSpeed && !useRemaped) {
            SpeedUpText->text = "+" + std::to_string(entry->MaxSpeed - entry->CurrentSpeed);
        } else {
            SpeedUpText->text.clear();
            if (useRemaped && SpeedText) SpeedText->text = std::to_string(entry->remapSpeed);
        }
    }
    if (rpmFill) {
        Fill(rpmFill->object().childAt(1), entry->CurrentRPM / 9000.0f);
        Fill(rpmFill->object().childAt(0), entry->MaxRPM / 9000.0f);
    }
    if (rpmText) rpmText->text = std::to_string(entry->CurrentRPM);
    if (rpmUpText)
        rpmUpText->text = entry->MaxRPM == entry->CurrentRPM
                              ? std::string()
                              : "+" + std::to_string(entry->MaxRPM - entry->CurrentRPM);

    // shared needs no check here, since without it entry would have been null and the method would
    // have returned. Brake torque comes from the car object's controller, steering and com from
    // the catalogue entry.
    if (shared->CurrentCar) {
        auto* controller = shared->CurrentCar->get<CarController>();
        if (brakeFill && controller) Fill(brakeFill->object().childAt(0), controller->brakeTorque / 8000.0f);
        if (steerFill) Fill(steerFill->object().childAt(0), entry->steering);
        if (comFill) Fill(comFill->object().childAt(0), entry->com);
    }
}

// Each level fills a quarter: level 3 gives 0.75 and level 4 a full bar. The names must keep the
// order of StepValues, or the labels would show each other's values.
void UpgradeManager::drawLadder(const Ref<Button>& ladder, int level, const std::array<int, 5>& steps) {
    if (!ladder) return;
    GameObject& l = ladder->object();
    if (GameObject* bar = l.childAt(0)) Fill(bar->childAt(0), level * 0.25f);
    const char* names[5] = {"Min", "Step1", "Step2", "Step3", "Max"};
    for (int i = 0; i < 5; ++i) SetText(l.findChild(names[i]), std::to_string(steps[static_cast<size_t>(i)]));
}

// costs[level] is the price of going from level to level + 1, so a full ladder has no entry. The
// test on more keeps level 4 from reading past the four costs.
void UpgradeManager::drawFee(const Ref<GameObject>& fee, int level, const std::array<int, 4>& costs) {
    if (!fee) return;
    bool more = level < 4;
    SetText(fee->findChild("Price"), more ? std::to_string(costs[static_cast<size_t>(level)]) : kMaxUpgrade);
    if (GameObject* icon = fee->childAt(0)) icon->SetActive(more);
}

void UpgradeManager::EnterUpgrade() {
    findSiblings();
    CarManager* entry = shared ? shared->shownEntry() : nullptr;
    if (!entry) return;
    if (gm) {
        if (gm->StartButton) gm->StartButton->interactable = false;
        if (gm->CustomizeButton) gm->CustomizeButton->interactable = false;
        if (gm->CarShopButton) gm->CarShopButton->interactable = false;
        if (gm->backButton)
            if (GameObject* inner = gm->backButton->childAt(0))
                if (auto* b = inner->get<Button>()) b->interactable = true;
        SetOpen(FindObject("CubeDetail", true), false);
        SetOpen(gm->Under_Panel.get(), false);
        Show(gm->backButton, true);
        SetOpen(gm->SidePanel.get(), false);
        if (gm->sidePanelButton) gm->sidePanelButton->interactable = false;
    }
    Show(UpgradeWindow, true);

    auto rpmSteps = StepValues(entry->DefaultRPM, entry->MaxRPM);
    auto speedSteps = StepValues(entry->DefaultSpeed, entry->MaxSpeed);
    drawLadder(RPMUpgrade, Rpm_Level, rpmSteps);
    drawLadder(SpeedUpgrade, Speed_Level, speedSteps);
    if (Rpm_Level < 4) rpmNextUp = rpmSteps[static_cast<size_t>(Rpm_Level + 1)];
    if (Speed_Level < 4) speedNextUp = speedSteps[static_cast<size_t>(Speed_Level + 1)];
    drawFee(RpmUpgrade_Fee, Rpm_Level, RpmUpgradeCost);
    drawFee(SpeedUpgrade_Fee, Speed_Level, SpeedUpgradeCost);

    if (RemapButton) RemapButton->interactable = Rpm_Level >= 4 && Speed_Level >= 4;
    // The top row's buttons make way, but the balance stays in sight while the player buys.
    if (gm && gm->Top_Panel) {
        Show(gm->Top_Panel, true);
        for (size_t i = 0; i < gm->Top_Panel->childCount(); ++i) {
            GameObject& part = gm->Top_Panel->child(i);
            part.SetActive(part.name() == "Wallet");
        }
    }
}

// Closes the buy windows too, since each is shown and hidden separately from the main one. The
// hub's buttons and panels stay as EnterUpgrade set them.
void UpgradeManager::HideUpgradeWindow() {
    Show(UpgradeWindow, false);
    for (auto* w : {&BuyRpmWindow, &BuySpeedWindow, &BuyRemapWindow, &nitroBuyWindow, &backFireBuyWindow,
                    &SmokerBuyWindow, &turboBuyWindow, &penoBuyWindow})
        Show(*w, false);
}

void UpgradeManager::noCoins() {
    if (gm) Show(gm->NoCoinWindow, true);
}

// --- ladders ----------------------------------------------------------------------------

void UpgradeManager::stepUp(bool engine) {
    int level = engine ? Rpm_Level : Speed_Level;
    if (level > 3) {
        if (gm && gm->alarmWindow) gm->alarmWindow->ShowError(kWarning, engine ? kEngineFull : kGearboxFull);
        return;
    }
    const auto& costs = engine ? RpmUpgradeCost : SpeedUpgradeCost;
    if (!Wallet::CanAfford(Price::Coins(costs[static_cast<size_t>(level)])))
        noCoins();
    else
        Show(engine ? BuyRpmWindow : BuySpeedWindow, true);
}

void UpgradeManager::stepIntialize(bool engine, int up) {
    Ref<GameObject>& window = engine ? BuyRpmWindow : BuySpeedWindow;
    if (up == 0) {
        Show(window, false);
        return;
    }
    const int c = car();
    const std::string stepKey = engine ? Keys::RPM_Step(c) : Keys::SPEED_Step(c);
    int& level = engine ? Rpm_Level : Speed_Level;
    const auto& costs = engine ? RpmUpgradeCost : SpeedUpgradeCost;
    if (level > 3) {
        Show(window, false);
        return;
    }
    // The price of the step the store holds, which is the shown level's unless the store was
    // edited out of range.
    int stored = PlayerStore::GetInt(stepKey, 0);
    stored = stored < 0 ? 0 : stored > 3 ? 3 : stored;
    const int nextUp = engine ? rpmNextUp : speedNextUp;
    bool bought = Purchases::Buy(Price::Coins(costs[static_cast<size_t>(stored)]), [&] {
        PlayerStore::SetInt(engine ? Keys::UpgradeRPM(c) : Keys::UpgradeSpeed(c), nextUp);
        PlayerStore::SetInt(stepKey, level + 1);
    });
    if (!bought) {
        noCoins();
        return;
    }
    Show(window, false);
    SyncCarInfos();
    EnterUpgrade();
}

// The engine and gearbox pairs differ only in the flag they pass: true for engine speed, false for
// the gearbox, which raises the car's speed.
void UpgradeManager::Rpm_Upgrade() {
    stepUp(true);
}
void UpgradeManager::IntializeRpmUp(int up) {
    stepIntialize(true, up);
}
void UpgradeManager::Speed_Upgrade() {
    stepUp(false);
}
void UpgradeManager::IntializeSpeedUp(int up) {
    stepIntialize(false, up);
}

// --- remap ------------------------------------------------------------------------------

void UpgradeManager::RemapUp() {
    findSiblings();
    CarManager* entry = shared ? shared->shownEntry() : nullptr;
    if (!entry) return;
    const int c = car();
    if (!remaped) {
        if (!Wallet::CanAfford(Price::Diamonds(kRemapCost)))
            noCoins();  // the coins window, as the hub has always shown here
        else
            Show(BuyRemapWindow, true);
        return;
    }
    useRemaped = !useRemaped;
    PlayerStore::SetBool(Keys::UseRemap(c), useRemaped);
    PlayerStore::SetInt(Keys::UpgradeSpeed(c), useRemaped ? entry->remapSpeed : entry->MaxSpeed);
    drawExtra(RemapButton, true, useRemaped, kRemapCost, kRemapped, kRemap);
}

void UpgradeManager::RemapIntialize(int ok) {
    if (ok == 0) {
        Show(BuyRemapWindow, false);
        return;
    }
    CarManager* entry = shared ? shared->shownEntry() : nullptr;
    if (!entry) return;
    const int c = car();
    const int remapSpeed = entry->remapSpeed;
    bool bought = Purchases::Buy(Price::Diamonds(kRemapCost), [&] {
        PlayerStore::SetBool(Keys::Remap(c), true);
        PlayerStore::SetBool(Keys::UseRemap(c), true);
        PlayerStore::SetInt(Keys::UpgradeSpeed(c), remapSpeed);
    });
    if (!bought) {
        if (gm) Show(gm->NoDiamondWindow, true);
        return;
    }
    Show(BuyRemapWindow, false);
    SyncCarInfos();
    EnterUpgrade();
}

// --- extras -----------------------------------------------------------------------------

void UpgradeManager::extraUp(int extra) {
    ExtraSlot s = slot(extra);
    const int c = car();
    if (!*s.bought) {
        if (!Wallet::CanAfford(Price::Coins(kExtras[extra].price))) {
            if (extra != kNitro) Show(*s.window, false);
            noCoins();
        } else {
            Show(*s.window, true);
        }
        return;
    }
    *s.on = !*s.on;
    PlayerStore::SetBool(kExtras[extra].on(c), *s.on);
    drawExtra(*s.button, true, *s.on, kExtras[extra].price, kInstalled, kInstall);
}

void UpgradeManager::extraIntialize(int extra, int buy) {
    ExtraSlot s = slot(extra);
    Show(*s.window, false);
    if (buy != 1) return;
    const int c = car();
    // Only a stale or scripted press can come here short: it buys nothing.
    bool bought = Purchases::Buy(Price::Coins(kExtras[extra].price), [&] {
        PlayerStore::SetBool(kExtras[extra].bought(c), true);
        PlayerStore::SetBool(kExtras[extra].on(c), true);
    });
    if (!bought) {
        noCoins();
        return;
    }
    *s.bought = *s.on = true;
    drawExtra(*s.button, true, true, kExtras[extra].price, kInstalled, kInstall);
}

// Each extra has a pair of these: the press on its button and the answer from its buy window. They
// only pass on the extra's number, which picks the slot and the table row.
void UpgradeManager::NitroUp() {
    extraUp(kNitro);
}
void UpgradeManager::nitroIntialize(int buy) {
    extraIntialize(kNitro, buy);
}
void UpgradeManager::BackFireUp() {
    extraUp(kBackfire);
}
void UpgradeManager::backFireIntialize(int buy) {
    extraIntialize(kBackfire, buy);
}
void UpgradeManager::SmokerUp() {
    extraUp(kSmoker);
}
void UpgradeManager::smokerIntialize(int buy) {
    extraIntialize(kSmoker, buy);
}
void UpgradeManager::TurboUp() {
    extraUp(kTurbo);
}
void UpgradeManager::turboIntialize(int buy) {
    extraIntialize(kTurbo, buy);
}
void UpgradeManager::PenoUp() {
    extraUp(kPeno);
}
void UpgradeManager::penoIntialize(int buy) {
    extraIntialize(kPeno, buy);
}

}  // namespace kavrel
