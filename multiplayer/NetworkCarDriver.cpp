#include "multiplayer/NetworkCarDriver.hpp"

#include "city/PlayerControls.hpp"
#include "platform/Minimap.hpp"
#include "platform/Physics.hpp"
#include "platform/Scene.hpp"
#include "platform/Vehicle.hpp"
#include "platform/net/NetworkIdentity.hpp"

namespace kavrel {

void NetworkCarDriver::Update() {
    auto* ni = object().get<NetworkIdentity>();
    if (!ni || ni->netId == 0) return;  // not spawned by a session yet
    bool owner = ni->isLocalOwner;
    if (side_ == (owner ? Side::Owner : Side::Follower)) return;
    apply(owner);
}

void NetworkCarDriver::apply(bool owner) {
    side_ = owner ? Side::Owner : Side::Follower;
    auto* car = object().get<CarController>();
    if (car) car->canControl = owner;
    // A follower's body would fight the received transforms.
    if (auto* body = object().get<Rigidbody>()) body->isKinematic = !owner;
    if (!owner) {
        if (car && CarSceneManager::activePlayerVehicle() == car)
            CarSceneManager::SetActivePlayerVehicle(nullptr);
        return;
    }
    if (!car) return;
    CarSceneManager::SetActivePlayerVehicle(car);
    for (auto* controls : FindObjectsOfType<PlayerControls>()) controls->car = *car;
    for (auto* chase : FindObjectsOfType<ChaseCamera>()) {
        chase->target = *car;
        chase->Snap();
    }
    Minimap::SetTarget(&object());
}

void NetworkCarDriver::OnDestroy() {
    auto* car = object().get<CarController>();
    if (car && CarSceneManager::activePlayerVehicle() == car)
        CarSceneManager::SetActivePlayerVehicle(nullptr);
}

}  // namespace kavrel
