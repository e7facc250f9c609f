// The car simulation's cost per car per physics step: 1, 20 and 40 cars driving circles on a
// city-sized ground, each step being the controllers' fixed update and the physics step (the
// frame is one fixed step long, so nothing else of note runs). Under callgrind, filter to one
// case, collect only in MeasuredStep, and divide by the iterations and the cars:
//   valgrind --tool=callgrind --toggle-collect='*MeasuredStep*' bench_physics --benchmark_filter=/20$
#include <benchmark/benchmark.h>

#include <filesystem>
#include <vector>

#include "platform/Engine.hpp"
#include "platform/Log.hpp"
#include "platform/Scene.hpp"
#include "platform/Time.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "tests/support/CarWorld.hpp"

using namespace kavrel;

namespace {

// The measured steps only, by name, for callgrind's --toggle-collect.
[[gnu::noinline]] void MeasuredStep(Engine& engine, float dt) {
    engine.Step(dt);
}

void BM_CarPhysicsStep(benchmark::State& state) {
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
        for (auto _ : state) MeasuredStep(engine, dt);
        state.counters["cars"] = cars;
        // Microseconds per car and step: a rate of car-steps per microsecond, inverted.
        state.counters["per_car_step_us"] =
            benchmark::Counter(static_cast<double>(state.iterations()) * cars * 1e-6,
                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_CarPhysicsStep)->Arg(1)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
