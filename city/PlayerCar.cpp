#include "city/PlayerCar.hpp"

#include "city/PlayerControls.hpp"
#include "city/Traffic.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/PlayerDriver.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "playerdata/InputBindings.hpp"

namespace kavrel {

void PlayerCar::Possess(CarController& car) {
    CarController* before = CarSceneManager::activePlayerVehicle();
    if (before && before != &car)
        if (auto* old = before->object().get<PlayerDriver>()) old->setEnabled(false);
    ApplyStoredBindings();
    auto& driver = car.object().getOrAdd<PlayerDriver>();
    driver.setEnabled(true);
    car.SetDriver(&driver);
    CarSceneManager::SetActivePlayerVehicle(&car);
    for (ChaseCamera* cam : FindObjectsOfType<ChaseCamera>(true)) {
        // A camera that followed nobody yet shows the car at once instead of flying in.
        bool fresh = !cam->target;
        cam->target = car;
        if (fresh) cam->Snap();
        if (auto* c = cam->object().get<Camera>()) CarSceneManager::SetActivePlayerCamera(c);
    }
    Minimap::SetTarget(&car.object());
    for (PlayerControls* pc : FindObjectsOfType<PlayerControls>(true)) pc->car = car;
    for (TrafficManager* traffic : FindObjectsOfType<TrafficManager>(true)) traffic->SetPlayer(&car.object());
}

void PlayerCar::Release(const CarController& car) {
    if (CarSceneManager::activePlayerVehicle() == &car) CarSceneManager::SetActivePlayerVehicle(nullptr);
}

}  // namespace kavrel
