// The race on "map0" with 7 opponents and 20 traffic cars (the traffic is switched back on
// after the start, the worst case): the game's logic per frame on the empty physics backend,
// the whole frame on Bullet (physics per car per step is the difference over the cars and
// steps), and the opponent driver's own cost per car and step.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "bench/RaceSetup.hpp"
#include "city/Traffic.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Keys.hpp"
#include "race/NewRaceManager.hpp"
#include "race/OpponentDriver.hpp"

using namespace kavrel;

namespace {

// Opens the city, starts a race of 7 opponents and steps until they drive.
TrafficManager* StartRace(Engine& engine, bool bullet) {
    RegisterGameContent();
    if (bullet) engine.SetPhysicsBackend(CreateBulletPhysicsBackend());
    PlayerStore::SetInt(Keys::SelectedCarMulti, 1);
    NewRaceManager* rm = bench::OpenRaceMap(engine);
    if (!rm) return nullptr;
    rm->racersSlider->setValue(7);
    rm->lapSlider->setValue(3);
    rm->difficultSlider->setValue(3);
    rm->StartLevel();
    engine.StepFrames(200);
    auto* traffic = FindObjectOfType<TrafficManager>(true);
    if (traffic) {
        traffic->object().SetActive(true);
        traffic->maxCars = 20;
    }
    engine.StepFrames(300);
    return traffic;
}

void Frame(benchmark::State& state, bool bullet, const char* folder) {
    Log::SetEcho(false);
    auto dir = std::filesystem::temp_directory_path() / folder;
    std::filesystem::remove_all(dir);
    {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        TrafficManager* traffic = StartRace(engine, bullet);
        for (auto _ : state) engine.Step();
        NewRaceManager* rm = NewRaceManager::Instance.get();
        state.counters["racers"] = rm ? static_cast<double>(rm->racers.size()) : 0;
        state.counters["traffic"] = traffic ? traffic->activeCount() : 0;
        // Physics steps per frame at the default frame and fixed times.
        state.counters["steps_per_frame"] = (1.0 / 60) / Time::fixedDeltaTime();
    }
    std::filesystem::remove_all(dir);
}

void BM_RaceFrameLogic(benchmark::State& state) {
    Frame(state, false, "kavrel-bench-race-logic");
}
BENCHMARK(BM_RaceFrameLogic)->Unit(benchmark::kMicrosecond);

void BM_RaceFrameWithPhysics(benchmark::State& state) {
    Frame(state, true, "kavrel-bench-race-physics");
}
BENCHMARK(BM_RaceFrameWithPhysics)->Unit(benchmark::kMicrosecond);

void BM_OpponentDriverPerCar(benchmark::State& state) {
    Log::SetEcho(false);
    auto dir = std::filesystem::temp_directory_path() / "kavrel-bench-race-driver";
    std::filesystem::remove_all(dir);
    {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        StartRace(engine, true);
        auto drivers = FindObjectsOfType<OpponentDriver>();
        for (auto _ : state)
            for (OpponentDriver* d : drivers) {
                CarControls c;
                d->Drive(c, 1.0f / 50);
                benchmark::DoNotOptimize(c);
            }
        state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(drivers.size()));
        state.counters["cars"] = static_cast<double>(drivers.size());
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_OpponentDriverPerCar)->Unit(benchmark::kMicrosecond);

}  // namespace
