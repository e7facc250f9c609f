#pragma once
// What the city's missions share: which collider is the player's car body, and whether the
// city game is running (a trigger placed in another scene stays quiet).
#include <string>
#include <string_view>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"

namespace kavrel {

class CarController;
class Collider;

// A mission with a start marker on the map. The missions sit together on the city's controller
// object: one that starts hides the others' start markers and shows them again when it ends.
class CityMission : public Component {
  public:
    virtual void HideLevel() = 0;
    virtual void ShowLevel() = 0;
};
// HideLevel or ShowLevel on every other mission on `self`'s object.
void HideOtherMissions(Component& self);
void ShowOtherMissions(Component& self);

// The player's car when `other` is its body collider (the chassis box), else null. Wheels and
// the car's own trigger volumes never count, so a pass is counted once.
CarController* PlayerCarBody(Collider& other);
// The car whose body `other` is, whatever drives it; null for anything else.
CarController* CarBody(Collider& other);
// True while a city game is on the scene.
bool CityGameRunning();
// Puts a car down at a place, at rest: its body is held still for two physics steps so the
// simulation takes the new pose instead of pulling the car back to the old one.
void SetCarDown(GameObject& car, Vector3 position, Quaternion rotation);

class MissionPlacedHold : public Component {
  public:
    int steps = 2;
    void FixedUpdate() override;
};

// The console's `mission` command.
void RegisterMissionCommand();
// A mission's log line when its map data is missing or broken: the mission stays off.
void MissionOff(std::string_view mission, const std::string& why);

}  // namespace kavrel
