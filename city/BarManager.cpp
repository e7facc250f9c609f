#include "city/BarManager.hpp"

#include <cmath>
#include <string>

#include "car/PenomaticManager.hpp"
#include "city/ChallangeManager.hpp"
#include "city/PoliceManager.hpp"
#include "city/SingleManager.hpp"
#include "kits/Analytics.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Resources.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"

namespace kavrel {

namespace {

constexpr const char* kProgression = "BarLevel";
constexpr int kDrawTries = 256;

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

void SetText(GameObject* panel, size_t child, const std::string& text) {
    if (!panel || child >= panel->childCount()) return;
    if (auto* t = panel->child(child).getInChildren<Text>(true)) t->text = text;
}

float Apart(const Ref<GameObject>& a, const Ref<GameObject>& b) {
    return Vector3::Distance(a->transform().position(), b->transform().position());
}

// Locks the air suspension for a run or frees it afterwards; its manager is looked up on the
// object passed in, which is the mission's own. The closing sync brings centre of mass and
// steering in line with the wheel heights of that moment.
void SetPeno(GameObject& controller, bool usable) {
    auto* peno = controller.get<PenomaticManager>();
    if (!peno) return;
    if (peno->PenomaticButton)
        if (auto* b = peno->PenomaticButton->get<Button>()) b->interactable = usable;
    if (!usable) Show(peno->PenomaticPanel, false);
    if (peno->car) peno->NowSyncPeno();
}

GameObject* Wheel(GameObject* car, int w) {
    auto* cc = car ? car->get<CarController>() : nullptr;
    return cc && cc->wheelColliders[static_cast<size_t>(w)]
               ? &cc->wheelColliders[static_cast<size_t>(w)]->object()
               : nullptr;
}

void SetWheelHeight(GameObject* wheel, float y) {
    if (!wheel) return;
    Vector3 p = wheel->transform().localPosition();
    p.y = y;
    wheel->transform().setLocalPosition(p);
}

// The cargo models under the car's "Bars"; a model without them carries no visible load.
GameObject* Bars(GameObject* car) {
    auto* cc = car ? car->get<CarController>() : nullptr;
    if (!cc || !cc->chassis || cc->chassis->childCount() == 0) return nullptr;
    const GameObject& chassis = *cc->chassis;
    return chassis.child(size_t{0}).findChild("Bars");
}

}  // namespace

// Tests each pair once and skips empty entries; a distance of exactly 600 m is not enough.
bool BarManager::usable() const {
    for (size_t i = 0; i < Locations.size(); ++i)
        for (size_t j = i + 1; j < Locations.size(); ++j)
            if (Locations[i] && Locations[j] && Apart(Locations[i], Locations[j]) > kMinDistance) return true;
    return false;
}

void BarManager::Start() {
    FindLocations();
    InvokeRepeating([this] { MyUpdate(); }, 1, kTick);
}

void BarManager::OnDestroy() {
    // Another manager may have replaced instance in its Awake, so only the registered one clears
    // it.
    if (instance.get() == this) instance.reset();
}

GameObject* BarManager::playerCar() const {
    if (SingleManager::instance && SingleManager::instance->MyCar)
        return &SingleManager::instance->MyCar->object();
    CarController* c = CarSceneManager::activePlayerVehicle();
    return c ? &c->object() : nullptr;
}

void BarManager::FindLocations() {
    polices.clear();
    if (!usable()) {
        MissionOff("Cargo runs", "the map has no two places more than 600 m apart");
        return;
    }
    std::uniform_int_distribution<size_t> pick(0, Locations.size() - 1);
    for (int tries = 0;; ++tries) {
        Ref<GameObject> a = Locations[pick(rng_)], b = Locations[pick(rng_)];
        if (tries >= kDrawTries) {
            // Unlucky draws: the first pair far enough apart, so the run always comes.
            for (size_t i = 0; i < Locations.size() && !a; ++i)
                for (size_t j = 0; j < Locations.size(); ++j)
                    if (Locations[i] && Locations[j] && Apart(Locations[i], Locations[j]) > kMinDistance) {
                        a = Locations[i];
                        b = Locations[j];
                        break;
                    }
        }
        if (a && b && Apart(a, b) > kMinDistance) {
            StartLocation = a;
            EndLocation = b;
            break;
        }
    }
    removeMarker(startTriggerSpawned);
    if (!StartBarTrigger) return;
    GameObject& m = Resources::Instantiate(*StartBarTrigger, StartLocation->transform().position(),
                                           StartLocation->transform().rotation());
    for (BarTrigger* t : m.getAllInChildren<BarTrigger>(true)) t->BM = *this;
    Minimap::CreateIcon(m, mapmarks::kCargo, true);
    startTriggerSpawned = m;
}

void BarManager::removeMarker(Ref<GameObject>& marker) {
    if (marker) {
        Minimap::RemoveIcon(*marker);
        Destroy(*marker);
    }
    marker.reset();
}

void BarManager::ShowStartMenu() {
    if (!StartLocation || !EndLocation) return;
    Show(StartPanel, true);
    // The cast drops the fraction: 812.9 is shown as 812.
    int metres = static_cast<int>(Apart(StartLocation, EndLocation));
    SetText(StartPanel.get(), 1, "فاصله تا مقصد " + std::to_string(metres) + " متر");
}

void BarManager::HideStartMenu() {
    Show(StartPanel, false);
}

void BarManager::PlayerSetStart() {
    if (inLevel || !StartLocation || !EndLocation) return;
    GameObject* car = playerCar();
    Analytics::ProgressionEvent(ProgressionStatus::Start, kProgression);
    SetPeno(object(), false);
    Show(TimerWindow, true);
    if (GameObject* bars = Bars(car); bars && bars->childCount() > 0) {
        size_t n = std::uniform_int_distribution<size_t>(0, bars->childCount() - 1)(rng_);
        bars->SetActive(true);
        for (size_t i = 0; i < bars->childCount(); ++i) bars->child(i).SetActive(i == n);
    }
    if (GameObject* rr = Wheel(car, CarController::RearRight)) {
        defHeight = rr->transform().localPosition().y;
        loaded_ = true;
        if (defHeight < -0.25f) {
            SetWheelHeight(Wheel(car, CarController::RearLeft), defHeight + 0.1f);
            SetWheelHeight(rr, defHeight + 0.1f);
        }
    }
    if (car && !car->findChild("PoliceZone")) {
        GameObject& zone = car->add("PoliceZone");
        zone.setTag("PoliceEnter");
        zone.layer = 10;  // the trigger layer, which wheel rays leave out
        auto& box = zone.add<BoxCollider>();
        box.isTrigger = true;
        box.size = policeZone;
        zone.add<PoliceEntered>();
    }
    const Vector3 at = StartLocation->transform().position();
    const Vector3 offsets[2] = {{-6, 0, 6}, {3, 0, 3}};
    for (size_t i = 0; i < CarPolice.size() && i < 2; ++i) {
        if (!CarPolice[i]) continue;
        Vector3 p = at + offsets[i];
        Quaternion facing = Quaternion::identity();
        if (car) {
            Vector3 d = car->transform().position() - p;
            d.y = 0;
            if (d.magnitude() > 0.01f) facing = Quaternion::LookRotation(d.normalized(), Vector3::up());
        }
        polices.emplace_back(Resources::Instantiate(*CarPolice[i], p, facing));
    }
    inLevel = true;
    CoinWin = StartCoinFrom;
    HideOtherMissions(*this);
    HideStartMenu();
    removeMarker(startTriggerSpawned);
    if (EndBarTrigger) {
        GameObject& m = Resources::Instantiate(*EndBarTrigger, EndLocation->transform().position(),
                                               EndLocation->transform().rotation());
        for (BarTrigger* t : m.getAllInChildren<BarTrigger>(true)) t->BM = *this;
        Minimap::CreateIcon(m, mapmarks::kDestination, true);
        endTriggerSpawned = m;
    }
}

void BarManager::MyUpdate() {
    if (!inLevel) return;
    // One coin per 0.2 second tick: from 2000 the reward is down to 400 after 320 seconds and
    // reaches the floor of 200 after 360.
    CoinWin = CoinWin > MinimumCoin ? CoinWin - 1 : MinimumCoin;
    SetText(TimerWindow.get(), 0, std::to_string(CoinWin));
}

// 399 gives the plain line, 400 the one with diamonds. The 2 is written into the text, so it has
// to change together with kBonusDiamonds.
std::string BarManager::ResultLine(int coins) {
    if (coins < kBonusFrom) return std::to_string(coins) + " سکه دریافت کردید .";
    return std::to_string(coins) + " سکه + 2 الماس دریافت کردید ";
}

void BarManager::unload() {
    Show(TimerWindow, false);
    GameObject* car = playerCar();
    // Without a recorded rear height defHeight means nothing for this run, so the wheels are left
    // alone.
    if (loaded_) {
        loaded_ = false;
        SetWheelHeight(Wheel(car, CarController::RearLeft), defHeight);
        SetWheelHeight(Wheel(car, CarController::RearRight), defHeight);
    }
    if (GameObject* bars = Bars(car))
        for (size_t i = 0; i < bars->childCount(); ++i) bars->child(i).SetActive(false);
    for (Ref<GameObject>& p : polices)
        if (p) {
            Minimap::RemoveIcon(*p);
            Destroy(*p);
        }
    polices.clear();
    // Comes last because the sync inside must read the restored wheel heights.
    SetPeno(object(), true);
}

void BarManager::ShowEndMenu() {
    // Leaving the marker without collecting shows the same result again.
    if (!inLevel && !(EndPanel && endTriggerSpawned)) return;
    // Clearing inLevel stops the countdown in MyUpdate, so the amount shown here is the amount
    // HideEndMenu pays.
    if (inLevel) {
        if (PoliceManager::instance) {
            PoliceManager::instance->inLevel = false;
            PoliceManager::instance->losed = false;
        }
        unload();
        inLevel = false;
    }
    Show(EndPanel, true);
    SetText(EndPanel.get(), 1, ResultLine(CoinWin));
}

void BarManager::HideEndMenu() {
    if (inLevel || !endTriggerSpawned) return;
    Analytics::ProgressionEvent(ProgressionStatus::Complete, kProgression);
    Show(EndPanel, false);
    // Clearing the marker before paying makes a repeated call stop at the guard above, so a run
    // pays once.
    removeMarker(endTriggerSpawned);
    if (CoinWin >= kBonusFrom) Coin::AddDiamond(kBonusDiamonds);
    Coin::AddCoin(CoinWin);
    // A run delivered is a run the police did not catch.
    ChallangeManager::Count("cargo");
    ChallangeManager::Count("police");
    FindLocations();
    ShowOtherMissions(*this);
}

// Ends the run with no result panel and no reward. The end marker stays until LoseEndMenu removes
// it and draws the next run.
void BarManager::WantedMenu() {
    inLevel = false;
    unload();
}

void BarManager::LoseEndMenu() {
    Analytics::ProgressionEvent(ProgressionStatus::Fail, kProgression);
    Show(EndPanel, false);
    removeMarker(endTriggerSpawned);
    FindLocations();
    ShowOtherMissions(*this);
}

// Touches the start marker only; Show accepts an empty reference, so a map without a marker is
// fine.
void BarManager::HideLevel() {
    Show(startTriggerSpawned, false);
}

void BarManager::ShowLevel() {
    Show(startTriggerSpawned, true);
}

void BarTrigger::OnTriggerEnter(Collider& other) {
    if (!BM || !PlayerCarBody(other)) return;
    // The role is read from the root, since the trigger may sit on a child, and matching the
    // prefix allows a suffix on the spawned object's name.
    const std::string& n = object().root().name();
    if (n.starts_with("BarStartTrigger"))
        BM->ShowStartMenu();
    else if (n.starts_with("BarEndTrigger"))
        BM->ShowEndMenu();
}

void BarTrigger::OnTriggerExit(Collider& other) {
    if (!BM || !PlayerCarBody(other)) return;
    const std::string& n = object().root().name();
    if (n.starts_with("BarStartTrigger"))
        BM->HideStartMenu();
    else if (n.starts_with("BarEndTrigger"))
        BM->ShowEndMenu();
}

}  // namespace kavrel
