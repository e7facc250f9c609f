#include "city/PoliceManager.hpp"

#include <algorithm>
#include <cmath>

#include "city/BarManager.hpp"
#include "city/ChallangeManager.hpp"
#include "city/MissionCommon.hpp"
#include "city/MoeiManager.hpp"
#include "city/SingleManager.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Coin.hpp"

namespace kavrel {

namespace {

void Show(const Ref<GameObject>& o, bool on) {
    if (o) o->SetActive(on);
}

Text* TextAt(GameObject& parent, size_t i) {
    return i < parent.childCount() ? parent.child(i).get<Text>() : nullptr;
}

}  // namespace

void PoliceManager::OnDestroy() {
    // Clears the shared reference just when it points here, so destroying an old manager does not
    // drop a newer one.
    if (instance.get() == this) instance.reset();
}

void PoliceManager::fill(float v) {
    for (auto& img : PoliceFillers)
        if (img) img->setFillAmount(v);
}

void PoliceManager::Update() {
    Tick(Time::deltaTime());
}

void PoliceManager::Tick(float dt) {
    if (!inLevel) {
        fill(0);
        return;
    }
    // The meter shows the time left before this step changes it: 2 of 5 seconds left gives 1 - 2 /
    // 5 = 0.6.
    timeFiller = 1 - timeToWanted / kFull;
    fill(timeFiller);
    timeToWanted = std::clamp(timeToWanted, 0.0f, kFull);
    timeToWanted += inZone ? -dt : dt;
    // From the full 5 s down to 0.5 s takes 4.5 s in the zone without a break, so the player is
    // caught with the meter at about 0.9.
    if (!losed && timeToWanted <= kCaughtAt) {
        losed = true;
        LosePolice();
    }
}

// Opens the cargo run's losing menus, then returns the chase to its starting values so the next
// one begins with an empty meter. inLevel stays false until another police car's Start sets it.
// The wanted text goes away a second later.
void PoliceManager::LosePolice() {
    Log::Info("Losed");
    Show(WantedText, true);
    BarManager* b = bar ? bar.get() : BarManager::instance.get();
    if (b) {
        b->WantedMenu();
        b->LoseEndMenu();
    }
    losed = false;
    inLevel = false;
    inZone = false;
    timeFiller = 0;
    timeToWanted = kFull;
    fill(0);
    Invoke([this] { DeactiveWantedText(); }, 1);
}

void PoliceManager::DeactiveWantedText() {
    Show(WantedText, false);
}

GameObject* policeComponen::PoliceTarget() {
    CarController* player = CarSceneManager::activePlayerVehicle();
    if (!player) return nullptr;
    GameObject& root = player->object();
    GameObject* t = root.findChild("PoliceTarget");
    if (!t) t = &root.add("PoliceTarget");
    return t;
}

void policeComponen::Start() {
    if (PoliceManager::instance) PoliceManager::instance->inLevel = true;
    GameObject& root = object().root();
    root.setTag("Police");
    auto* car = root.get<CarController>();
    if (!car) return;
    car->canControl = true;
    auto& ai = root.getOrAdd<CarAI>();
    ai.car = car;
    ai.maxSpeed = 140;
    ai.loop = false;
    chaseTarget = PoliceTarget();
    ai.setEnabled(true);
}

void policeComponen::Update() {
    auto* ai = object().root().get<CarAI>();
    if (!ai) return;
    if (!chaseTarget) {
        ai->pathNodes.clear();  // the driver stands on its brakes
        return;
    }
    // The driver's path is the target and a point beyond it, so it never counts the chase done.
    const Transform& t = chaseTarget->transform();
    ai->pathNodes = {t.position(), t.position() + t.forward() * 20};
    ai->currentNode = 0;
}

void PoliceEntered::OnTriggerEnter(Collider& other) {
    GameObject& root = other.gameObject().root();
    // The body test keeps wheels and other colliders of the same police car from switching the
    // zone.
    if (!root.CompareTag("Police") || !CarBody(other)) return;
    if (PoliceManager::instance) PoliceManager::instance->inZone = true;
    if (auto* p = root.get<policeComponen>()) p->chaseTarget.reset();
}

void PoliceEntered::OnTriggerExit(Collider& other) {
    GameObject& root = other.gameObject().root();
    if (!root.CompareTag("Police") || !CarBody(other)) return;
    // One leaving clears the zone even while another is still inside.
    if (PoliceManager::instance) PoliceManager::instance->inZone = false;
    if (auto* p = root.get<policeComponen>()) p->chaseTarget = policeComponen::PoliceTarget();
}

std::string SpeedCamera::SpeedLabel(int kmh) {
    return std::to_string(kmh) + " کیلومتر بر ساعت";
}

void SpeedCamera::OnTriggerExit(Collider& other) {
    if (!CityGameRunning()) return;
    if (CarController* car = PlayerCarBody(other)) Measure(std::fabs(car->speed));
}

int SpeedCamera::Measure(float kmh) {
    SingleManager* sm = SM ? SM.get() : SingleManager::instance.get();
    MoeiManager* m = M ? M.get() : MoeiManager::instance.get();
    GameObject* banner = sm ? sm->TrapAnimator.get() : nullptr;
    // A broken speed reading shows 0 rather than paying out.
    int s = std::isfinite(kmh) && kmh > 0 && kmh < 100000 ? static_cast<int>(kmh) : 0;
    if (banner) {
        banner->SetActive(true);
        if (auto* a = banner->get<Animator>()) a->Play("TrapOpen");
        if (Text* t = TextAt(*banner, 0)) t->text.clear();
        // The banner is read by child order: 0 is a text to clear, 1 an image to hide, and the
        // first child of 2 carries the measured speed.
        if (banner->childCount() > 1)
            if (auto* img = banner->child(size_t{1}).get<Image>()) img->setEnabled(false);
    }
    int paid = 0;
    if (s >= kPayingSpeed) {
        // Whole numbers throughout: 137.8 km/h is cut to 137 and pays 68. 99.9 becomes 99 and pays
        // nothing.
        paid = s / 2;
        Coin::AddCoin(paid);
        ChallangeManager::Count("camera");
        if (m) m->ShowWindow(std::to_string(paid) + " دوربین", true);
    }
    if (banner && banner->childCount() > 2)
        if (Text* t = TextAt(banner->child(size_t{2}), 0)) t->text = SpeedLabel(s);
    // Drops the closing call left from an earlier pass, so a second pass within three seconds
    // keeps the banner up for its full time.
    CancelInvoke();
    Invoke([this] { DisableTrap(); }, kBannerTime);
    return paid;
}

void SpeedCamera::DisableTrap() {
    SingleManager* sm = SM ? SM.get() : SingleManager::instance.get();
    GameObject* banner = sm ? sm->TrapAnimator.get() : nullptr;
    if (!banner) return;
    if (auto* a = banner->get<Animator>()) a->Play("TrapClose");
    banner->SetActive(false);
}

int WaterTrigger::Nearest(Vector3 p) {
    for (size_t i = 0; i < SpawnPoints.size(); ++i) {
        if (!SpawnPoints[i]) continue;
        float d = Vector3::Distance(p, SpawnPoints[i]->transform().position());
        if (d < bestDistance) {
            bestDistance = d;
            bestDistanceId = static_cast<int>(i);
        }
    }
    // A distance still at kFar means no point was found. The search keeps its best value in a
    // member, so it has to be put back before the next call.
    bool found = bestDistance < kFar;
    bestDistance = kFar;
    return found ? bestDistanceId : -1;
}

// Does nothing for an id without a point, which includes the -1 that Nearest returns when it finds
// none.
void WaterTrigger::Recover(GameObject& car, int id) {
    if (id < 0 || static_cast<size_t>(id) >= SpawnPoints.size() || !SpawnPoints[static_cast<size_t>(id)])
        return;
    const Transform& at = SpawnPoints[static_cast<size_t>(id)]->transform();
    SetCarDown(car, at.position(), at.rotation());
}

void WaterTrigger::OnTriggerEnter(Collider& other) {
    GameObject& root = other.gameObject().root();
    if (!root.CompareTag("Player") && !root.CompareTag("Police")) return;
    // The police zone is a wide volume of the player's car; its touching the water does not mean
    // that the car fell in.
    if (other.gameObject().CompareTag("PoliceEnter")) return;
    GameObject* parent = other.gameObject().parent();
    // The place is measured at the collider's parent where it has one, while the whole car, its
    // root, is what gets moved.
    Vector3 p = (parent ? *parent : other.gameObject()).transform().position();
    Recover(root, Nearest(p));
}

}  // namespace kavrel
