#include "city/PoliceManager.hpp"

#include <cmath>

#include "city/MissionCommon.hpp"
#include "city/MoeiManager.hpp"
#include "city/SingleManager.hpp"
#include "platform/Physics.hpp"
#include "platform/UI.hpp"
#include "platform/Vehicle.hpp"
#include "playerdata/Coin.hpp"

namespace kavrel {

namespace {

Text* TextAt(GameObject& parent, size_t i) {
    return i < parent.childCount() ? parent.child(i).get<Text>() : nullptr;
}

}  // namespace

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
        if (banner->childCount() > 1)
            if (auto* img = banner->child(size_t{1}).get<Image>()) img->setEnabled(false);
    }
    int paid = 0;
    if (s >= kPayingSpeed) {
        paid = s / 2;
        Coin::AddCoin(paid);
        if (m) m->ShowWindow(std::to_string(paid) + " دوربین", true);
    }
    if (banner && banner->childCount() > 2)
        if (Text* t = TextAt(banner->child(size_t{2}), 0)) t->text = SpeedLabel(s);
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
    bool found = bestDistance < kFar;
    bestDistance = kFar;
    return found ? bestDistanceId : -1;
}

void WaterTrigger::Recover(GameObject& car, int id) {
    if (id < 0 || static_cast<size_t>(id) >= SpawnPoints.size() || !SpawnPoints[static_cast<size_t>(id)])
        return;
    const Transform& at = SpawnPoints[static_cast<size_t>(id)]->transform();
    car.transform().setPosition(at.position());
    car.transform().setRotation(at.rotation());
    if (auto* body = car.get<Rigidbody>()) {
        body->velocity = {};
        body->angularVelocity = {};
    }
}

void WaterTrigger::OnTriggerEnter(Collider& other) {
    GameObject& root = other.gameObject().root();
    if (!root.CompareTag("Player") && !root.CompareTag("Police")) return;
    if (other.gameObject().CompareTag("PoliceEnter")) return;
    GameObject* parent = other.gameObject().parent();
    Vector3 p = (parent ? *parent : other.gameObject()).transform().position();
    Recover(root, Nearest(p));
}

}  // namespace kavrel
