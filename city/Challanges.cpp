#include "city/Challanges.hpp"

#include <cmath>

#include "car/CarEvents.hpp"
#include "city/ChallangeManager.hpp"
#include "kits/Analytics.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"

namespace kavrel {

namespace {

constexpr const char* kProgression = "ParkingLevel";

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

// Small volumes at the two ends of the car, tagged for the bay's two ends.
void FitParkingProbes(CarController& car) {
    // Finding ParkFront means the car was fitted on an earlier attempt, so the probes are added
    // only once.
    if (!car.chassis || car.chassis->findChild("ParkFront")) return;
    auto* body = car.chassis->get<BoxCollider>();
    float half = body ? body->size().z * 0.5f : 2;
    Vector3 c = body ? body->center() : Vector3{};
    for (int end : {1, -1}) {
        GameObject& probe = car.chassis->add(end > 0 ? "ParkFront" : "ParkRear");
        probe.setTag(end > 0 ? "ParkFront" : "ParkRear");
        probe.layer = 10;
        // The probes sit 0.3 inside each end. A body 4.4 long has a half length of 2.2, which puts
        // them 1.9 ahead of and behind its centre. Without a box collider a half length of 2 is
        // assumed.
        probe.transform().setLocalPosition({c.x, c.y, c.z + end * (half - 0.3f)});
        auto& box = probe.add<BoxCollider>();
        box.isTrigger = true;
        box.size = Vector3{0.4f, 0.4f, 0.4f};
    }
}

}  // namespace

void Challanges::Awake() {
    instance = *this;
    // Only the player's car counts, and only while a bay is open (Collided checks).
    // A Ref, not `this`: it reads as empty should the listener outlive the component.
    collisions_ = CarEvents::carCollided.AddListener([self = Ref<Challanges>(*this)](const CarCollided& e) {
        if (self && CarSceneManager::activePlayerVehicle() == e.car.get<CarController>()) self->Collided();
    });
}

void Challanges::OnDestroy() {
    CarEvents::carCollided.RemoveListener(collisions_);
    if (instance.get() == this) instance.reset();
}

void Challanges::clearLevel() {
    for (Ref<GameObject>& o : Spawned)
        if (o) {
            Minimap::RemoveIcon(*o);
            // These objects are part of the map and can be drawn again, so they are switched off
            // and not destroyed.
            o->SetActive(false);
        }
    Spawned.clear();
}

void Challanges::Startlevel() {
    clearLevel();
    // Every level's places are on the map; only the drawn one shows.
    for (ParkElements& e : LevelElements) {
        Show(e.Point, false);
        Show(e.ParkTrigger, false);
        for (auto& o : e.ActiveObjects) Show(o, false);
    }
    if (LevelElements.empty()) return;
    // The last level of the list is never drawn.
    int last = std::max(0, static_cast<int>(LevelElements.size()) - 2);
    Level = std::uniform_int_distribution<int>(0, last)(rng_);
    ParkElements& e = LevelElements[static_cast<size_t>(Level)];
    if (e.Point) {
        e.Point->SetActive(true);
        for (size_t i = 0; i < e.Point->childCount(); ++i) e.Point->child(i).SetActive(true);
        Minimap::CreateIcon(*e.Point, mapmarks::kChallenge, true);
        Spawned.emplace_back(e.Point);
    }
    for (auto& o : e.ActiveObjects) {
        Show(o, true);
        Spawned.push_back(o);
    }
    DamageCount = kDamageAllowed;
    inLevel = false;
    ShowOtherMissions(*this);
}

void Challanges::ShowParkTrigger() {
    if (inLevel || LevelElements.empty()) return;
    Analytics::ProgressionEvent(ProgressionStatus::Start, kProgression);
    ParkElements& e = LevelElements[static_cast<size_t>(Level)];
    if (e.ParkTrigger) {
        e.ParkTrigger->SetActive(true);
        if (auto* pm = e.ParkTrigger->get<ParkingManager>()) {
            pm->Ch = *this;
            if (pm->Front) pm->Front->inTrigger = false;
            if (pm->Rear) pm->Rear->inTrigger = false;
        }
        Spawned.push_back(e.ParkTrigger);
    }
    DamageCount = kDamageAllowed;
    inLevel = true;
    if (CarController* car = CarSceneManager::activePlayerVehicle()) {
        FitParkingProbes(*car);
    }
    HideOtherMissions(*this);
}

// Ends the attempt and fills in the end window; nothing is paid until CompleteLevel. Clearing
// inLevel stops Tick and makes later collisions harmless.
void Challanges::Completed(int levelId) {
    inLevel = false;
    if (fil1) fil1->setFillAmount(0);
    Show(filParent, false);
    Show(EndWindow, true);
    for (auto* s : {&Star1, &Star2, &Star3}) Show(*s, true);
    int n = std::uniform_int_distribution<int>(0, 9)(rng_);
    // n runs from 0 to 9, so half of the results give one diamond in place of the coins.
    diamondWin = n < 5;
    int coins = levelId >= 0 && static_cast<size_t>(levelId) < LevelElements.size()
                    ? LevelElements[static_cast<size_t>(levelId)].reward_Star3
                    : 0;
    if (reward_Coin) reward_Coin->text = diamondWin ? "1" : std::to_string(coins);
    if (coinDiamImage) coinDiamImage->sprite = diamondWin ? diamond : coin;
}

void Challanges::CompleteLevel() {
    // The open window is the proof that a reward is due. It is closed below, so a second press
    // pays nothing.
    if (!EndWindow || !EndWindow->activeSelf()) return;
    Analytics::ProgressionEvent(ProgressionStatus::Complete, kProgression);
    clearLevel();
    // The payment has to come before Startlevel, which draws a new Level.
    if (diamondWin)
        Coin::AddDiamond(1);
    else if (static_cast<size_t>(Level) < LevelElements.size())
        Coin::AddCoin(LevelElements[static_cast<size_t>(Level)].reward_Star3);
    ChallangeManager::Count("parking");
    Show(EndWindow, false);
    inLevel = false;
    diamondWin = false;
    if (coinDiamImage) coinDiamImage->sprite = coin;
    Startlevel();
}

void Challanges::FailLevel() {
    Show(FailWindow, true);
}

void Challanges::FailLevelContniue() {
    Analytics::ProgressionEvent(ProgressionStatus::Fail, kProgression);
    clearLevel();
    Show(EndWindow, false);
    Show(FailWindow, false);
    inLevel = false;
    Startlevel();
}

void Challanges::Collided() {
    if (!inLevel) return;
    // Collisions are absorbed until the count is 0, and the next one fails: from a count of 2, the
    // third collision opens the fail window.
    if (DamageCount == 0)
        FailLevel();
    else
        --DamageCount;
}

void Challanges::HideLevel() {
    if (Spawned.empty() || !Spawned.front()) return;
    for (auto& o : Spawned) Show(o, false);
}

void Challanges::ShowLevel() {
    if (Spawned.empty() || !Spawned.front()) return;
    for (auto& o : Spawned) Show(o, true);
}

void ParkingMiniTrigger::OnTriggerEnter(Collider& other) {
    if (other.gameObject().CompareTag(TagName)) inTrigger = true;
}

void ParkingMiniTrigger::OnTriggerExit(Collider& other) {
    if (other.gameObject().CompareTag(TagName)) inTrigger = false;
}

// Works in the bay's local space, so a turned bay needs no special handling. A box 2 wide accepts
// a local x from -1 to 1, edges included.
bool ParkingMiniTrigger::Contains(Vector3 world) const {
    auto* box = object().get<BoxCollider>();
    if (!box) return false;
    Vector3 local = object().transform().InverseTransformPoint(world) - box->center();
    Vector3 half = box->size() * 0.5f;
    return std::fabs(local.x) <= half.x && std::fabs(local.y) <= half.y && std::fabs(local.z) <= half.z;
}

// Sets both flags from the probes' positions, replacing what the trigger events left. If the car,
// a probe or a sensor is missing, the flags stay as they were.
void ParkingManager::Sense() {
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (!car || !car->chassis || !Front || !Rear) return;
    GameObject* front = car->chassis->findChild("ParkFront");
    GameObject* rear = car->chassis->findChild("ParkRear");
    if (!front || !rear) return;
    Front->inTrigger = Front->Contains(front->transform().position());
    Rear->inTrigger = Rear->Contains(rear->transform().position());
}

void ParkingManager::Update() {
    Challanges* ch = Ch ? Ch.get() : Challanges::instance.get();
    // Sensing comes first, so Tick judges the car's position in this same frame.
    if (ch && ch->inLevel) Sense();
    Tick(Time::deltaTime());
}

void ParkingManager::Tick(float dt) {
    Challanges* ch = Ch ? Ch.get() : Challanges::instance.get();
    if (!ch || !ch->inLevel) return;
    // Both ends must be inside without a break; if either one leaves, the bar drops to 0 and the
    // wait starts again.
    if (!Front || !Rear || !Front->inTrigger || !Rear->inTrigger) {
        Show(ch->filParent, false);
        if (ch->fil1) ch->fil1->setFillAmount(0);
        return;
    }
    Show(ch->filParent, true);
    if (!ch->fil1) return;
    // Each frame adds its share of kFillTime, so the wait does not depend on the frame rate.
    ch->fil1->setFillAmount(ch->fil1->fillAmount() + dt / kFillTime);
    if (ch->fil1->fillAmount() >= kDoneAt) ch->Completed(levelId);
}

void TriggerStartLevel::OnTriggerEnter(Collider& other) {
    if (!other.gameObject().root().CompareTag("Player")) return;
    Challanges* ch = Ch ? Ch.get() : Challanges::instance.get();
    // Driving through a start point during an attempt must not start another one.
    if (!ch || ch->inLevel) return;
    const GameObject& point = object();
    if (point.childCount() > 1) point.child(size_t{1}).SetActive(false);
    object().SetActive(false);
    ch->ShowParkTrigger();
}

}  // namespace kavrel
