// The city game's logic per frame on "map0": the player's car dressed and driving under the
// city game, with its traffic around it, every component the city puts on them running. With
// the empty physics backend the figure is the game's own cost; with Bullet, the whole headless
// frame. The cases of 0 to 60 traffic cars with Bullet give a traffic car's share of a frame
// (the "traffic" counter says how many drove: a car may have come before the limit was set).
// The frames are a fixed count, so two builds are compared over the same frames of the city.
// Under callgrind, collect only in MeasuredFrame and divide by its calls:
//   valgrind --tool=callgrind --toggle-collect='*MeasuredFrame*' bench_citygame \
//     --benchmark_filter='CityFrame/traffic:60/night:0/bullet:1'
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>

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

// The measured frames only, by name, for callgrind's --toggle-collect.
// Counted over every run of the program, so callgrind's total divides by it.
long long measuredCalls = 0;
[[gnu::noinline]] void MeasuredFrame(Engine& engine) {
    ++measuredCalls;
    engine.Step();
}

// The city on "map0" with the player's car spawned by the city game, before any traffic.
void OpenCity(Engine& engine, bool bullet, int night) {
    if (bullet) engine.SetPhysicsBackend(CreateBulletPhysicsBackend());
    RegisterGameContent();
    PlayerStore::SetInt(Keys::SelectedCar, 1);
    PlayerStore::SetInt(Keys::SelectedCarMulti, 1);
    PlayerStore::SetInt(Keys::GameTimes, night);  // 1: night, lamps lit
    SceneManager::LoadScene("map0");
}

void BM_CityFrame(benchmark::State& state) {
    Log::SetEcho(false);
    auto dir = std::filesystem::temp_directory_path() / ("kavrel-bench-city-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        OpenCity(engine, state.range(2) != 0, static_cast<int>(state.range(1)));
        engine.StepFrames(2);
        auto* traffic = FindObjectOfType<TrafficManager>(true);
        if (traffic) traffic->maxCars = static_cast<int>(state.range(0));
        // Spawn, dress, and let the traffic fill up.
        engine.StepFrames(600);
        CarController* car = CarSceneManager::activePlayerVehicle();
        for (auto _ : state) MeasuredFrame(engine);
        state.counters["traffic"] = traffic ? traffic->activeCount() : 0;
        state.counters["measured_calls"] = static_cast<double>(measuredCalls);
        state.counters["player"] = car ? 1 : 0;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CityFrame)
    ->Args({20, 0, 0})
    ->Args({20, 1, 0})
    ->Args({0, 0, 1})
    ->Args({20, 0, 1})
    ->Args({40, 0, 1})
    ->Args({60, 0, 1})
    ->ArgNames({"traffic", "night", "bullet"})
    ->Iterations(100)
    ->Unit(benchmark::kMicrosecond);

// The frames in which the traffic fills up around the player, one new car model a frame: the
// worst of them is the hitch a player sees when the city opens. Every frame from the city's
// first until `traffic` cars drive (and 60 more), with Bullet.
void BM_TrafficFills(benchmark::State& state) {
    Log::SetEcho(false);
    auto dir =
        std::filesystem::temp_directory_path() / ("kavrel-bench-city-fill-" + std::to_string(::getpid()));
    double worst = 0, total = 0, frames = 0, filledAt = 0;
    for (auto _ : state) {
        std::filesystem::remove_all(dir);
        Engine engine(EngineConfig{.dataDir = dir.string()});
        OpenCity(engine, true, 0);
        engine.StepFrames(2);  // the scene is built and the player's car spawned
        auto* traffic = FindObjectOfType<TrafficManager>(true);
        if (!traffic) {
            state.SkipWithError("no traffic");
            break;
        }
        traffic->maxCars = static_cast<int>(state.range(0));
        int after = 0;
        for (int f = 0; f < 2000 && after < 60; ++f) {
            auto t0 = std::chrono::steady_clock::now();
            MeasuredFrame(engine);
            double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            worst = std::max(worst, ms);
            total += ms;
            ++frames;
            if (after > 0 || traffic->activeCount() >= traffic->maxCars) {
                if (after == 0) filledAt = f + 1;
                ++after;
            }
        }
    }
    std::filesystem::remove_all(dir);
    state.counters["worst_frame_ms"] = worst;
    state.counters["mean_frame_ms"] = frames > 0 ? total / frames : 0;
    state.counters["filled_after_frames"] = filledAt;
}
BENCHMARK(BM_TrafficFills)->Arg(60)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
