#include "multiplayer/NetworkCarDriver.hpp"

#include "city/LaneRoute.hpp"
#include "city/PlayerControls.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/NetworkIdentity.hpp"
#include "platform/physics/Physics.hpp"

namespace kavrel {

void NetworkCarDriver::Update() {
    auto* ni = object().get<NetworkIdentity>();
    if (!ni || ni->netId == 0) return;  // not spawned by a session yet
    Side want = ni->isLocalOwner                          ? Side::Owner
                : ni->isServer && ni->ownerConnection < 0 ? Side::Computer
                                                          : Side::Follower;
    if (side_ == want) return;
    apply(want);
}

void NetworkCarDriver::apply(Side side) {
    side_ = side;
    const bool owner = side == Side::Owner;
    auto* car = object().get<CarController>();
    if (car) car->canControl = owner;
    // A follower's body would fight the received transforms.
    if (auto* body = object().get<Rigidbody>()) body->isKinematic = side == Side::Follower;
    if (side == Side::Computer && car) {
        auto& driver = object().getOrAdd<CarAI>();
        driver.car = car;
        // Each computer driver turns its own way at the junctions.
        driver.pathNodes = LaneRoute(*car, computerTurn);
        driver.currentNode = 0;
        driver.loop = true;
        driver.setEnabled(true);
        car->externalController = true;
    }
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
