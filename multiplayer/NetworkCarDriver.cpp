#include "multiplayer/NetworkCarDriver.hpp"

#include "city/LaneRoute.hpp"
#include "city/PlayerCar.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/NetworkIdentity.hpp"
#include "platform/physics/Physics.hpp"

namespace kavrel {

void NetworkCarDriver::Update() {
    auto* ni = object().get<NetworkIdentity>();
    if (!ni || ni->netId == 0) return;  // not spawned by a session yet
    // Ownership is tested first, so a host's own car is Owner although the host is also the
    // server. A negative ownerConnection means that no player owns the car.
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
    // Only a copy that drives itself has a driver of its own; a follower's follows the wire.
    if (car) car->canControl = side != Side::Follower;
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
    }
    if (side == Side::Follower && car) object().getOrAdd<NetFollower>();
    if (auto* follower = object().get<NetFollower>()) follower->setEnabled(side == Side::Follower);
    if (auto* computer = object().get<CarAI>(); computer && side != Side::Computer)
        computer->setEnabled(false);
    if (!owner) {
        if (car) PlayerCar::Release(*car);
        return;
    }
    if (car) PlayerCar::Possess(*car);
}

void NetFollower::Drive(CarControls&, float) {
    // The wire carries the pose and the looks, not the pedals: the kinematic copy follows the
    // streamed transforms and its controls rest.
}

void NetworkCarDriver::OnDestroy() {
    if (auto* car = object().get<CarController>()) PlayerCar::Release(*car);
}

}  // namespace kavrel
