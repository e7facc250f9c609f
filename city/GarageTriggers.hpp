#pragma once
// The city's covered garage: its repair point mends the player's car, and under its roof the
// rain and snow the player carries along stop falling.
#include "platform/core/Object.hpp"

namespace kavrel {

class Collider;

class GarageTrigger : public Component {
  public:
    void OnTriggerEnter(Collider& other) override;
};

class TriggerGarage : public Component {
  public:
    void OnTriggerEnter(Collider& other) override;
    void OnTriggerExit(Collider& other) override;
    // Stops (false) or restarts (true) the rain and snow under `player`.
    static void SetWeatherEffects(GameObject& player, bool playing);
};

}  // namespace kavrel
