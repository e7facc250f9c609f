#include "city/MissionCommon.hpp"

#include "city/SingleManager.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Log.hpp"
#include "platform/physics/Physics.hpp"

namespace kavrel {

// Accepts just the chassis collider, so wheels or other parts of the same car don't set off a
// trigger as well.
CarController* CarBody(Collider& other) {
    GameObject& root = other.gameObject().root();
    auto* car = root.get<CarController>();
    if (!car || !car->chassis || car->chassis.get() != &other.gameObject()) return nullptr;
    return car;
}

CarController* PlayerCarBody(Collider& other) {
    CarController* car = CarBody(other);
    if (!car) return nullptr;
    GameObject& root = car->object();
    if (root.CompareTag("Opponent") || !root.CompareTag("Player")) return nullptr;
    return car;
}

namespace {

void EachOther(Component& self, void (CityMission::*fn)()) {
    // The search also reaches child objects, so the second test keeps to missions on the same
    // object as `self`.
    for (CityMission* m : self.object().getAllInChildren<CityMission>(true))
        if (m != &self && &m->object() == &self.object()) (m->*fn)();
}

}  // namespace

void HideOtherMissions(Component& self) {
    EachOther(self, &CityMission::HideLevel);
}

void ShowOtherMissions(Component& self) {
    EachOther(self, &CityMission::ShowLevel);
}

// Makes the body kinematic and clears its speed before moving it, so old motion doesn't carry
// over. MissionPlacedHold then releases it.
void SetCarDown(GameObject& car, Vector3 position, Quaternion rotation) {
    auto* body = car.get<Rigidbody>();
    if (body) {
        body->isKinematic = true;
        body->velocity = {};
        body->angularVelocity = {};
    }
    car.transform().setPosition(position);
    car.transform().setRotation(rotation);
    // Placing the car again during a hold reuses the component and restarts its count.
    if (body) car.getOrAdd<MissionPlacedHold>().steps = 2;
}

void MissionPlacedHold::FixedUpdate() {
    // With steps = 2 the first physics step just counts down and the second releases the body,
    // again at zero speed.
    if (--steps > 0) return;
    if (auto* body = object().get<Rigidbody>()) {
        body->isKinematic = false;
        body->velocity = {};
        body->angularVelocity = {};
    }
    Destroy(*this);
}

bool CityGameRunning() {
    return static_cast<bool>(SingleManager::instance);
}

void MissionOff(std::string_view mission, const std::string& why) {
    Log::Warning(std::string(mission) + " is off: " + why);
}

}  // namespace kavrel
