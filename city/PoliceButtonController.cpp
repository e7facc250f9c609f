#include "city/PoliceButtonController.hpp"

#include <cmath>

#include "car/CarAdditions.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Time.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

namespace {
const std::shared_ptr<Material>& Unlit() {
    static const std::shared_ptr<Material> m = [] {
        auto d = std::make_shared<Material>("Standard", "PoliceLightOff");
        d->SetColor("_BaseColor", Color(0.12f, 0.12f, 0.14f, 1));
        return d;
    }();
    return m;
}
}  // namespace

GameObject* PoliceButtonController::FittedBar(CarController& car) {
    GameObject* extra = car.object().findDeep("Extra");
    GameObject* bars = extra ? extra->findChild("PoliceLights") : nullptr;
    if (!bars) return nullptr;
    for (size_t i = 1; i < bars->childCount(); ++i)
        if (bars->child(i).activeSelf()) return &bars->child(i);
    return nullptr;
}

void PoliceButtonController::Start() {
    if (!button) button = object().get<Button>();
    if (button) button->interactable = false;
    Invoke([this] { StartCode(); }, 10);
}

void PoliceButtonController::StartCode() {
    if (button) button->interactable = true;
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (button && (!car || !FittedBar(*car))) button->object().SetActive(false);
}

void PoliceButtonController::PoliceLightController() {
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (!car || !FittedBar(*car)) return;
    CarAdditions& additions = CarAdditions::Of(car->object());
    additions.policeLightOn = !additions.policeLightOn;
    clock_ = 0;
}

void PoliceButtonController::showLights(GameObject& bar, bool on) {
    clock_ += Time::deltaTime();
    bool redTurn = std::fmod(clock_, flashPeriod) < flashPeriod / 2;
    for (const char* side : {"Red", "Blue"}) {
        GameObject* lamp = bar.findChild(side);
        auto* r = lamp ? lamp->get<MeshRenderer>() : nullptr;
        if (!r || r->sharedMaterials.empty()) continue;
        auto it = lit_.find(r);
        if (it == lit_.end()) it = lit_.emplace(r, r->sharedMaterials[0]).first;
        // Red and blue take turns; a bar with one lamp flashes it every other beat.
        bool isRed = side[0] == 'R';
        bool lampOn = on && (bar.findChild("Blue") == nullptr ? redTurn : redTurn == isRed);
        const std::shared_ptr<Material>& want = lampOn ? it->second : Unlit();
        if (r->sharedMaterials[0] != want) r->sharedMaterials = {want};
    }
}

void PoliceButtonController::Update() {
    CarController* car = CarSceneManager::activePlayerVehicle();
    if (car != car_.get()) {
        // A new car: its lights start switched off.
        car_ = car;
        lit_.clear();
        if (car) CarAdditions::Of(car->object()).policeLightOn = false;
    }
    if (!car) return;
    if (GameObject* bar = FittedBar(*car)) showLights(*bar, CarAdditions::Of(car->object()).policeLightOn);
}

}  // namespace kavrel
