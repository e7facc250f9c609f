// The car simulation's cost per car per physics step: 1, 20 and 40 cars driving circles on
// the city's own ground tiles among some of its walls, each step being the controllers' fixed
// update and the physics step (the frame is one fixed step long, and the cars have no wheel
// models, so nothing else of note runs). A car that leaves its wheels or the land fails the
// run: a falling car costs next to nothing and would flatter the figure. Placing the wheel
// models is a per-frame cost, measured on its own. The steps are a fixed count: the cars'
// state moves on with every step, so two builds are compared over the same steps only when
// both run as many. Under callgrind, filter to one case and collect only in MeasuredStep,
// then divide the total by the measured_calls counter (warm-up left out) and the cars:
//   valgrind --tool=callgrind --toggle-collect='*MeasuredStep*' bench_physics --benchmark_filter=Step/20/
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "content/CityProps.hpp"
#include "content/Content.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "tests/support/CarWorld.hpp"

using namespace kavrel;

namespace {

// The measured steps only, by name, for callgrind's --toggle-collect.
// Counted over every run of the program, so callgrind's total divides by it.
long long measuredCalls = 0;
[[gnu::noinline]] void MeasuredStep(Engine& engine, float dt) {
    ++measuredCalls;
    engine.Step(dt);
}

constexpr int kMaxCars = 40;
// The land of the city: x and z from -800 to 800, in the map's 400 m tiles.
constexpr float kLandHalf = 800;

Vector3 CarStart(int i) {
    return {(i % 8) * 60.0f, 0.3f, (i / 8) * 60.0f};
}

// Some of a city around the cars: walls the broad phase has to keep apart from them, none
// within reach of a car's circle.
std::vector<Vector3> WallCentres() {
    std::vector<Vector3> out;
    for (float z = -700; z <= 700 && out.size() < 200; z += 100)
        for (float x = -750; x <= 750 && out.size() < 200; x += 75) {
            bool clear = true;
            for (int i = 0; i < kMaxCars && clear; ++i) {
                Vector3 c = CarStart(i);
                clear = std::fabs(c.x - x) > 50 || std::fabs(c.z - z) > 50;
            }
            if (clear) out.push_back({x, 5, z});
        }
    return out;
}

// Empty when every car stands on all four wheels on the land; else what went wrong.
std::string OffTheGround(const std::vector<CarController*>& list) {
    for (size_t i = 0; i < list.size(); ++i) {
        Vector3 p = list[i]->transform().position();
        if (!(p.y > -1 && p.y < 5 && std::fabs(p.x) < kLandHalf && std::fabs(p.z) < kLandHalf))
            return "car " + std::to_string(i) + " left the world";
        for (auto& w : list[i]->wheelColliders)
            if (!w || !w->isGrounded) return "car " + std::to_string(i) + " left its wheels";
    }
    return {};
}

// A world of `cars` cars driving circles among some of a city's walls, run until they are moving.
template <class Measure>
void DrivingCars(benchmark::State& state, Measure measure) {
    Log::SetEcho(false);
    const int cars = static_cast<int>(state.range(0));
    auto dir =
        std::filesystem::temp_directory_path() / ("kavrel-bench-physics-" + std::to_string(::getpid()));
    {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        engine.SetPhysicsBackend(CreateBulletPhysicsBackend());
        CarControllerSettings::setControllerType(ControllerType::Mobile);
        std::vector<CarController*> list;
        RegisterGameContent();
        auto tile = Resources::Load<Mesh>("CityMeshes/GroundTile");
        SceneManager::Register("BenchPhysics", [&](Scene& s) {
            GameObject& ground = s.add("Ground");
            const float size = cityprops::kGroundTile;
            for (float z = -kLandHalf + size / 2; z < kLandHalf; z += size)
                for (float x = -kLandHalf + size / 2; x < kLandHalf; x += size) {
                    GameObject& t = ground.add("Tile");
                    t.transform().setPosition({x, 0, z});
                    t.add<MeshCollider>().sharedMesh = tile;
                }
            for (Vector3 c : WallCentres()) test::AddWall(s, c, {20, 10, 20});
            for (int i = 0; i < cars; ++i) list.push_back(&test::AddCar(s, CarStart(i)));
        });
        SceneManager::LoadScene("BenchPhysics");
        float dt = Time::fixedDeltaTime();
        for (int i = 0; i < 200; ++i) {
            for (CarController* c : list) {
                CarControls& held = test::Held(*c);
                held.throttle = c->speed < 50 ? 0.6f : 0.1f;
                held.steer = 0.4f;
            }
            engine.Step(dt);
        }
        if (std::string fault = OffTheGround(list); !fault.empty()) state.SkipWithError(fault.c_str());
        measure(engine, dt, list);
        if (std::string fault = OffTheGround(list); !fault.empty()) state.SkipWithError(fault.c_str());
        state.counters["cars"] = cars;
        state.counters["measured_calls"] = static_cast<double>(measuredCalls);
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
BENCHMARK(BM_CarPhysicsStep)->Arg(1)->Arg(20)->Arg(40)->Iterations(300)->Unit(benchmark::kMicrosecond);

// Placing every car's four wheel models from their colliders, as each frame does.
void BM_CarWheelModels(benchmark::State& state) {
    DrivingCars(state, [&](Engine&, float, std::vector<CarController*>& list) {
        for (auto _ : state)
            for (CarController* c : list) c->AlignWheels();
    });
}
BENCHMARK(BM_CarWheelModels)->Arg(1)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

}  // namespace
