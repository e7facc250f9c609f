#pragma once
// Waiting for the player's car of a freshly loaded map: it is dressed over a few frames.
#include "car/CarInfo_Offline.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Engine.hpp"

namespace kavrel::test {

// Steps until the player's car wears its parts, for at most `frames` frames.
inline void StepUntilPlayerCarDressed(Engine& engine, int frames = 120) {
    for (int i = 0; i < frames; ++i) {
        CarController* c = CarSceneManager::activePlayerVehicle();
        auto* info = c ? c->object().get<CarInfo_Offline>() : nullptr;
        if (info && info->dressed) return;
        engine.Step();
    }
}

}  // namespace kavrel::test
