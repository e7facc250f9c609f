#pragma once
// The race benchmarks' start: car 1 with its stock upgrades and ride height on "map0".
#include "platform/core/Engine.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "race/NewRaceManager.hpp"

namespace kavrel::bench {

// The race manager of the loaded map, or null when the map did not come up.
inline NewRaceManager* OpenRaceMap(Engine& engine) {
    PlayerStore::SetInt(Keys::SelectedCar, 1);
    PlayerStore::SetInt(Keys::UpgradeSpeed(1), 160);
    PlayerStore::SetInt(Keys::UpgradeRPM(1), 7000);
    // Without a ride height the dresser lifts the wheels clear of the road.
    PlayerStore::SetFloat(Keys::FrontHeight(1), -0.35f);
    PlayerStore::SetFloat(Keys::RearHeight(1), -0.35f);
    SceneManager::LoadScene("map0");
    engine.StepFrames(150);
    return NewRaceManager::Instance.get();
}

}  // namespace kavrel::bench
