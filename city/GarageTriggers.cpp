#include "city/GarageTriggers.hpp"

#include <string>

#include "kits/vehicle/Vehicle.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

void GarageTrigger::OnTriggerEnter(Collider& other) {
    GameObject& root = other.gameObject().root();
    if (!root.CompareTag("Player")) return;
    // The repair goes to the active player vehicle, which may be null, and not to the object that
    // touched.
    if (CarController* car = CarSceneManager::activePlayerVehicle()) car->Repair();
}

void TriggerGarage::SetWeatherEffects(GameObject& player, bool playing) {
    for (ParticleSystem* p : player.getAllInChildren<ParticleSystem>(true)) {
        const std::string& n = p->object().name();
        // Effects are picked by a case-sensitive part of their name, so other particles under the
        // player keep running.
        if (n.find("Rain") == std::string::npos && n.find("Snow") == std::string::npos) continue;
        if (playing)
            p->Play();
        else
            p->Stop();
    }
}

void TriggerGarage::OnTriggerEnter(Collider& other) {
    GameObject& root = other.gameObject().root();
    if (root.CompareTag("Player")) SetWeatherEffects(root, false);
}

void TriggerGarage::OnTriggerExit(Collider& other) {
    GameObject& root = other.gameObject().root();
    if (root.CompareTag("Player")) SetWeatherEffects(root, true);
}

}  // namespace kavrel
