#include "city/Speedometer.hpp"

#include <algorithm>
#include <cmath>

#include "city/SingleManager.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

std::string Speedometer::SpeedLabel(float kmh) {
    if (!std::isfinite(kmh)) return "0";
    return std::to_string(static_cast<int>(std::lround(std::min(std::fabs(kmh), 999.0f))));
}

std::string Speedometer::GearLabel(const CarController& car) {
    if (!car.engineRunning) return "N";
    return SingleManager::GearLabel(car.currentGear);
}

std::string Speedometer::RpmLabel(float rpm) {
    if (!std::isfinite(rpm) || rpm < 0) rpm = 0;
    return std::to_string(static_cast<int>(std::lround(std::min(rpm, 99990.0f) / 10)) * 10);
}

void Speedometer::LateUpdate() {
    const CarController* car = CarSceneManager::activePlayerVehicle();
    if (!car) return;
    if (speedText) speedText->text = SpeedLabel(car->speed);
    if (gearText) gearText->text = GearLabel(*car);
    if (rpmText) rpmText->text = RpmLabel(car->engineRPM);
    if (rpmBar && car->maxEngineRPM > 0) rpmBar->setFillAmount(car->engineRPM / car->maxEngineRPM);
}

}  // namespace kavrel
