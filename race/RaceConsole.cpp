// The console's `goto NAME`: puts the player's car at a named place (a mission's start marker),
// so scripts reach a mission without driving across the city first.
#include "race/RaceConsole.hpp"

#include <string>

#include "car/Drive.hpp"
#include "platform/Automation.hpp"
#include "platform/Physics.hpp"
#include "platform/Vehicle.hpp"

namespace kavrel {

namespace {

std::string Goto(Engine&, std::string_view rest) {
    if (rest.empty()) return "error: goto NAME";
    CarController* car = drive::PlayerCar();
    if (!car) return "error: no player car";
    GameObject* place = Automation::Find(rest);
    if (!place) return "error: no object '" + std::string(rest) + "'";
    Vector3 p = place->transform().position() + Vector3::up() * 0.5f;
    car->transform().setPosition(p);
    if (Rigidbody* rb = car->body()) {
        rb->velocity = Vector3::zero();
        rb->angularVelocity = Vector3::zero();
    }
    return "ok";
}

}  // namespace

void RegisterRaceCommands() {
    Automation::AddCommand("goto", Goto);
}

}  // namespace kavrel
