// The console's `goto NAME`: puts the player's car at a named place (a mission's start marker),
// so scripts reach a mission without driving across the city first.
#include "race/RaceConsole.hpp"

#include <string>

#include "kits/vehicle/Vehicle.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/physics/Physics.hpp"
#include "race/NewRaceManager.hpp"

namespace kavrel {

namespace {

std::string Goto(Engine&, std::string_view rest) {
    if (rest.empty()) return "error: goto NAME";
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (!car) return "error: no player car";
    GameObject* place = Automation::Find(rest);
    if (!place) return "error: no object '" + std::string(rest) + "'";
    // Set down on its wheels, as it would stand there.
    Vector3 p = place->transform().position() + Vector3::up() * (WheelReach(car->object()) + 0.05f);
    PlaceCar(car->object(), p, car->transform().rotation());
    return "ok";
}

}  // namespace

void RegisterRaceCommands() {
    Automation::AddCommand("goto", Goto);
}

}  // namespace kavrel
