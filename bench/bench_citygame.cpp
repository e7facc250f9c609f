// The city game's logic per frame on "map0": the player's car dressed and driving under the
// city game, with 20 traffic cars around it, every component the city puts on them running.
// With the empty physics backend the figure is the game's own cost; with Bullet, the whole
// headless frame.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "city/Traffic.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

using namespace kavrel;

namespace {

void BM_CityFrame(benchmark::State& state) {
    Log::SetEcho(false);
    auto dir = std::filesystem::temp_directory_path() / "kavrel-bench-city";
    std::filesystem::remove_all(dir);
    {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        if (state.range(2)) engine.SetPhysicsBackend(CreateBulletPhysicsBackend());
        RegisterGameContent();
        PlayerStore::SetInt(Keys::SelectedCar, 1);
        PlayerStore::SetInt(Keys::SelectedCarMulti, 1);
        PlayerStore::SetInt(Keys::GameTimes, static_cast<int>(state.range(1)));  // 1: night, lamps lit
        SceneManager::LoadScene("map0");
        engine.StepFrames(2);
        auto* traffic = FindObjectOfType<TrafficManager>(true);
        if (traffic) traffic->maxCars = static_cast<int>(state.range(0));
        // Spawn, dress, and let the traffic fill up.
        engine.StepFrames(600);
        CarController* car = CarSceneManager::activePlayerVehicle();
        if (car) car->throttleInput = 1;
        for (auto _ : state) engine.Step();
        state.counters["traffic"] = traffic ? traffic->activeCount() : 0;
        state.counters["player"] = car ? 1 : 0;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CityFrame)
    ->Args({20, 0, 0})
    ->Args({20, 1, 0})
    ->Args({20, 0, 1})
    ->ArgNames({"traffic", "night", "bullet"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
