// The console's `autodrive on|off`: the player's car goes to the package's computer driver along
// a route of the map's lanes, so scripts can drive missions and races without holding the keys.
#include <string>

#include "city/LaneRoute.hpp"
#include "city/PlayerControls.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

namespace {

std::string Autodrive(Engine&, std::string_view rest) {
    if (rest != "on" && rest != "off") return "error: autodrive on|off";
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (!car) return "error: no player car";
    auto* driver = car->object().get<CarAI>();
    if (rest == "on") {
        if (!driver) driver = &car->object().add<CarAI>();
        driver->car = car;
        driver->pathNodes = LaneRoute(*car);
        driver->currentNode = 0;
        driver->loop = true;
        driver->setEnabled(true);
        car->externalController = true;
        return "ok on";
    }
    if (driver) driver->setEnabled(false);
    car->externalController = false;
    car->throttleInput = car->brakeInput = car->steerInput = 0;
    return "ok off";
}

}  // namespace

void RegisterAutodriveCommand() {
    Automation::AddCommand("autodrive", Autodrive);
}

}  // namespace kavrel
