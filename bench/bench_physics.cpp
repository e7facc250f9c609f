// The car simulation's cost per car per physics step: 1, 20 and 40 cars driving circles on a
// city-sized ground, each step being the controllers' fixed update and the physics step (the
// frame is one fixed step long, and the cars have no wheel models, so nothing else of note
// runs). Placing the wheel models is a per-frame cost, measured on its own. Under callgrind,
// filter to one case, collect only in MeasuredStep, and divide by MeasuredStep's calls and the
// cars:
//   valgrind --tool=callgrind --toggle-collect='*MeasuredStep*' bench_physics --benchmark_filter=Step/20$
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "tests/support/CarWorld.hpp"

using namespace kavrel;

namespace {

// The measured steps only, by name, for callgrind's --toggle-collect.
[[gnu::noinline]] void MeasuredStep(Engine& engine, float dt) {
    engine.Step(dt);
}

// A world of `cars` cars driving circles among some of a city's walls, run until they are moving.
template <class Measure>
void DrivingCars(benchmark::State& state, Measure measure) {
    Log::SetEcho(false);
    const int cars = static_cast<int>(state.range(0));
    auto dir = std::filesystem::temp_directory_path() / "kavrel-bench-physics";
    {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        engine.SetPhysicsBackend(CreateBulletPhysicsBackend());
        CarControllerSettings::setControllerType(ControllerType::Mobile);
        std::vector<CarController*> list;
        SceneManager::Register("BenchPhysics", [&](Scene& s) {
            test::AddGround(s);
            // Some of a city around them: walls the broad phase has to keep apart from the cars.
            for (int i = 0; i < 200; ++i)
                test::AddWall(s, {-1000.0f + (i % 20) * 100, 5, -1000.0f + (i / 20) * 200}, {20, 10, 20});
            for (int i = 0; i < cars; ++i) {
                auto& cc = test::AddCar(s, {(i % 8) * 60.0f, 0.3f, (i / 8) * 60.0f});
                list.push_back(&cc);
            }
        });
        SceneManager::LoadScene("BenchPhysics");
        float dt = Time::fixedDeltaTime();
        for (int i = 0; i < 200; ++i) {
            for (CarController* c : list) {
                c->throttleInput = c->speed < 50 ? 0.6f : 0.1f;
                c->steerInput = 0.4f;
            }
            engine.Step(dt);
        }
        measure(engine, dt, list);
        state.counters["cars"] = cars;
        // Microseconds per car and iteration: a rate of car-iterations per microsecond, inverted.
        state.counters["per_car_us"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * cars * 1e-6,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    std::error_code ignored;  // a second run of the benchmark may have cleared it already
    std::filesystem::remove_all(dir, ignored);
}

void BM_CarPhysicsStep(benchmark::State& state) {
    DrivingCars(state, [&](Engine& engine, float dt, std::vector<CarController*>& list) {
        // The wheel models are placed once a frame, not once a step: without them the step is
        // what is left.
        for (CarController* c : list) c->wheelModels = {};
        for (auto _ : state) MeasuredStep(engine, dt);
    });
}
BENCHMARK(BM_CarPhysicsStep)->Arg(1)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

// Placing every car's four wheel models from their colliders, as each frame does.
void BM_CarWheelModels(benchmark::State& state) {
    DrivingCars(state, [&](Engine&, float, std::vector<CarController*>& list) {
        for (auto _ : state)
            for (CarController* c : list) c->AlignWheels();
    });
}
BENCHMARK(BM_CarWheelModels)->Arg(1)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
