#include "city/CarMoverManager.hpp"

#include <cmath>

#include "car/CarEvents.hpp"
#include "car/PenomaticManager.hpp"
#include "city/ChallangeManager.hpp"
#include "city/PlayerCar.hpp"
#include "city/SingleManager.hpp"
#include "city/Traffic.hpp"
#include "kits/Analytics.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"

namespace kavrel {

namespace {

constexpr const char* kProgression = "CarShopLevel";

// Does nothing when the panel, the child or its text is absent, so callers need not check the
// panel's layout.
void SetText(GameObject* panel, size_t child, const std::string& text) {
    if (!panel || child >= panel->childCount()) return;
    if (auto* t = panel->child(child).getInChildren<Text>(true)) t->text = text;
}

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

GameObject* PlaceChild(const Ref<GameObject>& place, size_t i) {
    return place && i < place->childCount() ? &place->child(i) : nullptr;
}

GameObject* Marker(const char* prefab, GameObject& at, CarMoverManager& cm) {
    auto p = Resources::Load<Prefab>(prefab);
    if (!p) {
        MissionOff("Deliveries", std::string("there is no marker \"") + prefab + "\"");
        return nullptr;
    }
    GameObject& m = Resources::Instantiate(*p, at.transform().position(), at.transform().rotation());
    for (CarShopTrigger* t : m.getAllInChildren<CarShopTrigger>(true)) t->cm = cm;
    Minimap::CreateIcon(m, mapmarks::kDelivery, true);
    return &m;
}

}  // namespace

// Two places are the minimum because pickup and destination must differ, and each needs four
// children because the end point is child 3. One bad place makes the whole map unusable, since the
// draw does not skip places.
bool CarMoverManager::usable() const {
    int good = 0;
    for (const auto& p : shopCarSpawnPoint) good += p && p->childCount() >= 4;
    return good >= 2 && good == static_cast<int>(shopCarSpawnPoint.size());
}

int CarMoverManager::draw(int lo, int hi) {
    return std::uniform_int_distribution<int>(lo, hi)(rng_);
}

void CarMoverManager::Start() {
    Invoke([this] { CreateLvl(); }, kOfferDelay);
    InvokeRepeating(
        [this] {
            // CheckSpeed returns early until this is set, so a direct call before the first timer
            // tick has no effect.
            checking_ = true;
            CheckSpeed();
        },
        kFirstCheck, 1);
}

void CarMoverManager::Awake() {
    instance = *this;
    // Only the customer's car counts (Collided checks that a delivery is running).
    // A Ref, not `this`: it reads as empty should the listener outlive the component.
    collisions_ =
        CarEvents::carCollided.AddListener([self = Ref<CarMoverManager>(*this)](const CarCollided& e) {
            if (self && self->carShopSpawned && self->carShopSpawned.get() == e.car.get<CarController>())
                self->Collided();
        });
}

void CarMoverManager::OnDestroy() {
    CarEvents::carCollided.RemoveListener(collisions_);
    if (instance.get() == this) instance.reset();
}

void CarMoverManager::CreateLvl() {
    // An offer standing or being driven is kept.
    if (inLevel || carShopSpawned) return;
    if (!usable()) {
        MissionOff("Deliveries", "the map needs at least two delivery places with Place, Car, Start and End");
        return;
    }
    std::vector<int> list;
    for (int i = 0; i < static_cast<int>(shopCarSpawnPoint.size()); ++i) list.push_back(i);
    // The last entry of the list is never drawn, for the pickup and for the destination.
    int at = draw(0, static_cast<int>(list.size()) - 2);
    carSpawnPosition = list[static_cast<size_t>(at)];
    list.erase(list.begin() + at);
    int reach = list.size() >= 2 ? draw(0, static_cast<int>(list.size()) - 2) : 0;
    carSpawnPositionReach = list[static_cast<size_t>(reach)];
    int carNumber = draw(0, kCustomerCars - 1);
    maxSpeedLimited = 40 + 20 * draw(0, 2);
    rewardCoins = draw(400, 799);

    const Ref<GameObject>& place = shopCarSpawnPoint[static_cast<size_t>(carSpawnPosition)];
    GameObject* carAt = PlaceChild(place, 1);
    GameObject* startAt = PlaceChild(place, 2);
    auto prefab = Resources::Load<Prefab>("CarShopCars/" + std::to_string(carNumber));
    if (!prefab || !carAt || !startAt) {
        MissionOff("Deliveries",
                   "there is no customer car \"CarShopCars/" + std::to_string(carNumber) + "\"");
        return;
    }
    GameObject& car =
        Resources::Instantiate(*prefab, carAt->transform().position(), carAt->transform().rotation());
    carShopSpawned = car.get<CarController>();
    if (!carShopSpawned) {
        Destroy(car);
        MissionOff("Deliveries", "the customer car has no car controller");
        return;
    }
    carShopSpawned->canControl = false;
    if (GameObject* m = Marker("StartTriggerCarMove", *startAt, *this)) triggerStartLevel = *m;
}

void CarMoverManager::StartLevelStatus() {
    Show(startPanel, true);
    SetText(startPanel.get(), 2, "پاداش : " + std::to_string(rewardCoins));
    SetText(startPanel.get(), 1, "حداکثر سرعت مجاز : " + std::to_string(maxSpeedLimited));
}

void CarMoverManager::EndLevelStatus() {
    Show(endPanel, true);
    SetText(endPanel.get(), 1, std::to_string(rewardCoins) + " سکه دریافت شد. ");
}

void CarMoverManager::StartLevel() {
    if (inLevel || !carShopSpawned) return;
    inLevel = true;
    Analytics::ProgressionEvent(ProgressionStatus::Start, kProgression);
    Show(startPanel, false);
    if (triggerStartLevel) {
        Minimap::RemoveIcon(*triggerStartLevel);
        Destroy(*triggerStartLevel);
        triggerStartLevel.reset();
    }
    if (GameObject* endAt = PlaceChild(shopCarSpawnPoint[static_cast<size_t>(carSpawnPositionReach)], 3))
        if (GameObject* m = Marker("EndTriggerCarMove", *endAt, *this)) triggerEndLevel = *m;
    if (auto* peno = object().get<PenomaticManager>()) {
        if (peno->PenomaticButton)
            if (auto* b = peno->PenomaticButton->get<Button>()) b->interactable = false;
        Show(peno->PenomaticPanel, false);
    }
    if (SingleManager::instance && SingleManager::instance->MyCar) {
        CarController* mine = SingleManager::instance->MyCar.get();
        mine->KillEngine();
        mine->canControl = false;
    }
    carShopSpawned->canControl = true;
    carShopSpawned->StartEngine();
    carShopSpawned->object().setTag("Player");
    PlayerCar::Possess(*carShopSpawned);
    Show(errorSpeedLimit, false);
    HideOtherMissions(*this);
}

// Runs once a second. A reward of 600 driven constantly over the limit reaches 0 on the twelfth
// pass, and the thirteenth fails the delivery.
void CarMoverManager::CheckSpeed() {
    if (!checking_ || !inLevel || !carShopSpawned) return;
    if (rewardCoins == 0) {
        // Cleared before the delayed FailLevel, so the passes in between neither queue a second
        // failure nor take further penalties.
        inLevel = false;
        Show(failPanel, true);
        Invoke([this] { FailLevel(); }, kFailDelay);
        return;
    }
    if (rewardText) {
        if (GameObject* panel = rewardText->object().parent()) panel->SetActive(true);
        rewardText->text = std::to_string(rewardCoins);
    }
    // The absolute value makes reversing count as well; driving exactly at the limit is allowed.
    if (std::fabs(carShopSpawned->speed) > static_cast<float>(maxSpeedLimited)) {
        Show(errorSpeedLimit, true);
        SetText(errorSpeedLimit.get(), 0, std::to_string(maxSpeedLimited));
        rewardCoins = Penalised(rewardCoins);
    } else {
        Show(errorSpeedLimit, false);
    }
}

// Only lowers the reward. If it reaches 0, the failure follows on the next CheckSpeed pass.
void CarMoverManager::Collided() {
    if (inLevel) rewardCoins = Penalised(rewardCoins);
}

void CarMoverManager::FinishLevel() {
    endDelivery(true);
}

void CarMoverManager::FailLevel() {
    endDelivery(false);
}

void CarMoverManager::endDelivery(bool finished) {
    inLevel = false;
    if (auto* peno = object().get<PenomaticManager>())
        if (peno->PenomaticButton)
            if (auto* b = peno->PenomaticButton->get<Button>()) b->interactable = true;
    Analytics::ProgressionEvent(finished ? ProgressionStatus::Complete : ProgressionStatus::Fail,
                                kProgression);
    if (rewardText)
        if (GameObject* panel = rewardText->object().parent()) panel->SetActive(false);
    Show(endPanel, false);
    if (!finished) Show(failPanel, false);
    if (carShopSpawned) carShopSpawned->canControl = false;
    if (SingleManager::instance && SingleManager::instance->MyCar) {
        CarController* mine = SingleManager::instance->MyCar.get();
        mine->canControl = true;
        mine->StartEngine();
        PlayerCar::Possess(*mine);
    }
    ShowOtherMissions(*this);
    Show(errorSpeedLimit, false);
    Coin::AddCoin(finished ? rewardCoins : 0);
    if (finished) ChallangeManager::Count("delivery");
    clearOffer();
    Invoke([this] { CreateLvl(); }, finished ? kNextAfterFinish : kNextAfterFail);
}

void CarMoverManager::clearOffer() {
    for (Ref<GameObject>* o : {&triggerStartLevel, &triggerEndLevel}) {
        if (*o) {
            Minimap::RemoveIcon(**o);
            Destroy(**o);
        }
        o->reset();
    }
    if (carShopSpawned) Destroy(carShopSpawned->object());
    carShopSpawned.reset();
}

// Only the start marker is hidden; the waiting car stays where it stands.
void CarMoverManager::HideLevel() {
    Show(triggerStartLevel, false);
}

void CarMoverManager::ShowLevel() {
    Show(triggerStartLevel, true);
}

void CarShopTrigger::OnTriggerEnter(Collider& other) {
    if (!cm || !PlayerCarBody(other)) return;
    const std::string& n = object().root().name();
    // The prefix of the root's name gives the marker's role, and inLevel must agree: a start
    // marker offers nothing during a drive, an end marker nothing outside one.
    if (n.starts_with("StartTrigger") && !cm->inLevel)
        cm->StartLevelStatus();
    else if (n.starts_with("EndTrigger") && cm->inLevel)
        cm->EndLevelStatus();
}

void CarShopTrigger::OnTriggerExit(Collider& other) {
    if (!cm || !PlayerCarBody(other)) return;
    // inLevel is not tested on the way out, so a panel still closes if the state changed while the
    // car stood in the marker.
    const std::string& n = object().root().name();
    if (n.starts_with("StartTrigger"))
        Show(cm->startPanel, false);
    else if (n.starts_with("EndTrigger"))
        Show(cm->endPanel, false);
}

}  // namespace kavrel
