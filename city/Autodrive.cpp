// The console's `autodrive on|off`: the player's car goes to the package's computer driver along
// a route of the map's lanes, so scripts can drive missions and races without holding the keys.
#include <string>

#include "city/LaneRoute.hpp"
#include "city/PlayerCar.hpp"
#include "city/PlayerControls.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/PlayerDriver.hpp"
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
        // Enabled again or for the first time, it takes the wheel from the player.
        if (auto* player = car->object().get<PlayerDriver>()) player->setEnabled(false);
        driver->setEnabled(false);
        driver->setEnabled(true);
        return "ok on";
    }
    if (driver) driver->setEnabled(false);
    PlayerCar::Possess(*car);
    return "ok off";
}

}  // namespace

void RegisterAutodriveCommand() {
    Automation::AddCommand("autodrive", Autodrive);
}

}  // namespace kavrel
