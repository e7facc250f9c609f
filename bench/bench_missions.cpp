// The city's missions per frame on "map0": a cargo run under way with its two police cars
// chasing the player's car, the parking bay open, 20 traffic cars around. BM_MissionLogic
// times only the missions' own per-frame work; BM_CityFrameWithMissions the whole headless
// frame with the empty physics backend (the game's own cost).
#include <benchmark/benchmark.h>

#include <filesystem>

#include "city/BarManager.hpp"
#include "city/Challanges.hpp"
#include "city/PoliceManager.hpp"
#include "city/Traffic.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

using namespace kavrel;

namespace {

struct MissionCity {
    explicit MissionCity(const std::filesystem::path& dir) : engine(EngineConfig{.dataDir = dir.string()}) {
        RegisterGameContent();
        PlayerStore::SetInt(Keys::SelectedCar, 1);
        SceneManager::LoadScene("map0");
        engine.StepFrames(2);
        if (auto* traffic = FindObjectOfType<TrafficManager>(true)) traffic->maxCars = 20;
        engine.StepFrames(300);
        if (BarManager::instance) BarManager::instance->PlayerSetStart();
        if (Challanges::instance) Challanges::instance->ShowParkTrigger();
        engine.StepFrames(60);
    }
    Engine engine;
};

std::filesystem::path Dir() {
    Log::SetEcho(false);
    auto dir = std::filesystem::temp_directory_path() / "kavrel-bench-missions";
    std::filesystem::remove_all(dir);
    return dir;
}

void BM_MissionLogic(benchmark::State& state) {
    auto dir = Dir();
    {
        MissionCity city(dir);
        auto police = FindObjectsOfType<policeComponen>(true);
        auto bays = FindObjectsOfType<ParkingManager>(true);
        PoliceManager* pm = PoliceManager::instance.get();
        BarManager* bm = BarManager::instance.get();
        const float dt = 1.0f / 60;
        for (auto _ : state) {
            if (pm) pm->Tick(dt);
            for (auto* p : police) p->Update();
            for (auto* b : bays) b->Tick(dt);
            if (bm) bm->MyUpdate();
        }
        state.counters["police"] = static_cast<double>(police.size());
        state.counters["running"] = bm && bm->inLevel ? 1 : 0;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_MissionLogic)->Unit(benchmark::kMicrosecond);

void BM_CityFrameWithMissions(benchmark::State& state) {
    auto dir = Dir();
    {
        MissionCity city(dir);
        for (auto _ : state) city.engine.Step();
        state.counters["police"] = static_cast<double>(FindObjectsOfType<policeComponen>(true).size());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CityFrameWithMissions)->Unit(benchmark::kMicrosecond);

}  // namespace
