// The city: "map0" read and checked, loaded into a scene with its props and set-up, and the
// traffic logic of one frame with 20 cars around a player driving along the north road.
#include <benchmark/benchmark.h>

#include <string>

#include "city/CityMap.hpp"
#include "city/Traffic.hpp"
#include "content/CityMaps.hpp"
#include "content/Content.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

void BM_Map0Read(benchmark::State& state) {
    Log::SetEcho(false);
    test::TestEngine engine;
    RegisterGameContent();
    std::string path = CityMapPath("map0");
    for (auto _ : state) {
        SceneFile f = SceneFile::Read(path);
        benchmark::DoNotOptimize(f.ok());
    }
}
BENCHMARK(BM_Map0Read)->Unit(benchmark::kMillisecond);

// From the file on disk to a live city: read, build, props, lanes linked, places checked.
void BM_Map0Load(benchmark::State& state) {
    Log::SetEcho(false);
    test::TestEngine engine;
    RegisterGameContent();
    SceneManager::Register("BenchEmpty", [](Scene& s) { s.add("Nothing"); });
    for (auto _ : state) {
        SceneManager::LoadScene("map0");
        engine->Step();
        benchmark::DoNotOptimize(FindObjectOfType<CityMapSetup>());
        state.PauseTiming();
        SceneManager::LoadScene("BenchEmpty");
        engine->Step();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Map0Load)->Unit(benchmark::kMillisecond);

void BM_TrafficFrame(benchmark::State& state) {
    Log::SetEcho(false);
    test::TestEngine engine;
    RegisterGameContent();
    SceneManager::LoadScene("map0");
    engine->Step();
    Scene& s = *SceneManager::GetActiveScene();
    GameObject& player = s.add("Player");
    Vector3 at = s.find("SpawnPoint")->transform().position();
    player.transform().setPosition(at);
    auto* tm = s.find("CarsTraffic")->get<TrafficManager>();
    tm->maxCars = static_cast<int>(state.range(0));
    tm->SetPlayer(&player);
    engine->StepFrames(200);  // filled, one new car a frame
    tm->setEnabled(false);    // stepped by hand below, nothing else in the frame
    // The player drives east and back along the north road at 72 km/h.
    float x = at.x, dir = 1;
    for (auto _ : state) {
        x += dir * 20 / 60.0f;
        if (x > 560 || x < -560) dir = -dir;
        player.transform().setPosition({x, at.y, at.z});
        tm->Step(1 / 60.0f);
    }
    state.counters["cars"] = tm->activeCount();
    state.counters["recycled"] = tm->recycledTotal();
}
BENCHMARK(BM_TrafficFrame)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

// A whole headless frame of the city with its traffic: every component's update, the minimap,
// the engine sounds, with or without the physics simulation; no drawing.
void BM_CityFrame(benchmark::State& state) {
    Log::SetEcho(false);
    test::TestEngine engine;
    RegisterGameContent();
    bool physics = state.range(1) > 0;
    if (physics) engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    SceneManager::LoadScene("map0");
    engine->Step();
    Scene& s = *SceneManager::GetActiveScene();
    GameObject* spawn = s.find("SpawnPoint");
    auto prefab = Resources::Load<Prefab>("OfflineCars/0");
    GameObject& mine =
        Resources::Instantiate(*prefab, spawn->transform().position(), spawn->transform().rotation());
    auto* tm = s.find("CarsTraffic")->get<TrafficManager>();
    tm->maxCars = static_cast<int>(state.range(0));
    tm->useComputerDriver = state.range(1) > 1;
    engine->StepFrames(200);
    Vector3 at = spawn->transform().position();
    float x = at.x, dir = 1;
    for (auto _ : state) {
        x += dir * 20 / 60.0f;
        if (x > 560 || x < -560) dir = -dir;
        mine.transform().setPosition({x, at.y, at.z});
        engine->Step();
    }
    state.counters["cars"] = tm->activeCount();
}
// Second argument: 0 no physics backend, 1 Bullet with kinematic traffic, 2 Bullet with the
// traffic on the computer driver.
BENCHMARK(BM_CityFrame)->Args({20, 0})->Args({20, 1})->Args({20, 2})->Unit(benchmark::kMicrosecond);

// Building one city car model: what the traffic spends on a frame in which it adds a car.
void BM_CityCarInstantiate(benchmark::State& state) {
    Log::SetEcho(false);
    test::TestEngine engine;
    RegisterGameContent();
    SceneManager::Register("BenchEmpty", [](Scene& s) { s.add("Nothing"); });
    SceneManager::LoadScene("BenchEmpty");
    engine->Step();
    auto prefab = Resources::Load<Prefab>("OfflineCars/0");
    for (auto _ : state) {
        GameObject& car = Resources::Instantiate(*prefab);
        state.PauseTiming();
        Destroy(car);
        engine->Step();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CityCarInstantiate)->Unit(benchmark::kMillisecond);

}  // namespace
