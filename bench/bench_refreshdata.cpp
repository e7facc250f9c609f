// The garage's car dressing against a phone's frame (16.7 ms): the dearest single frame of a
// full RefreshData (a new car: load, create, dress), of a repeat on the shown car, and the cost
// of creating one garage model and of dressing it at once.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "car/CarGarage.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "garage/SharedData.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

using Clock = std::chrono::steady_clock;

struct Garage {
    test::TestEngine engine;
    Garage() {
        RegisterGameContent();
        SceneManager::Register("BenchGarage", [](Scene& s) {
            GameObject& spawner = s.add("CarSpawner");
            s.add("GarageController").add<SharedData>().carSpawner = spawner;
        });
        SceneManager::LoadScene("BenchGarage");
        engine->StepFrames(2);
    }
    SharedData& sd() { return *SharedData::instance; }

    // Runs one RefreshData to its end; returns the dearest frame and the whole run, in ms.
    std::pair<double, double> Refresh(int index) {
        sd().carGarageId = index;
        auto t0 = Clock::now();
        sd().StartRefreshData(index);
        double worst = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        while (sd().refreshing()) {
            auto f0 = Clock::now();
            engine->Step();
            worst = std::max(worst, std::chrono::duration<double, std::milli>(Clock::now() - f0).count());
        }
        return {worst, std::chrono::duration<double, std::milli>(Clock::now() - t0).count()};
    }
};

void Report(benchmark::State& state, double worst, double total, int runs) {
    state.counters["worst_frame_ms"] = worst;
    state.counters["run_ms"] = total / std::max(runs, 1);
    state.counters["share_of_16.7ms"] = worst / 16.7;
}

// Browsing: every run replaces the model, so every frame of the dressing is paid in full.
void BM_RefreshData_NewCar(benchmark::State& state) {
    Garage g;
    const int cars = static_cast<int>(Catalogue::Get().Cars.size());
    int next = 0, runs = 0;
    double worst = 0, total = 0;
    for (auto _ : state) {
        auto [w, t] = g.Refresh(next);
        next = (next + 7) % cars;
        worst = std::max(worst, w);
        total += t;
        ++runs;
    }
    Report(state, worst, total, runs);
}
BENCHMARK(BM_RefreshData_NewCar)->Unit(benchmark::kMillisecond);

// A cancel in customisation: the same car re-read and re-dressed on its kept model.
void BM_RefreshData_SameCar(benchmark::State& state) {
    Garage g;
    g.Refresh(3);
    int runs = 0;
    double worst = 0, total = 0;
    for (auto _ : state) {
        auto [w, t] = g.Refresh(3);
        worst = std::max(worst, w);
        total += t;
        ++runs;
    }
    Report(state, worst, total, runs);
}
BENCHMARK(BM_RefreshData_SameCar)->Unit(benchmark::kMillisecond);

// Creating one fully equipped garage model (every rim, spoiler and part in it).
void BM_InstantiateGarageModel(benchmark::State& state) {
    Garage g;
    auto prefab = Resources::Load<Prefab>(
        "GarageCars/" + Catalogue::Get().Cars[static_cast<size_t>(state.range(0))].garageCarName);
    size_t objects = 0;
    for (auto _ : state) {
        GameObject& car = Resources::Instantiate(*prefab);
        state.PauseTiming();
        if (objects == 0) {
            std::function<size_t(GameObject&)> count = [&](GameObject& o) {
                size_t n = 1;
                for (size_t i = 0; i < o.childCount(); ++i) n += count(o.child(i));
                return n;
            };
            objects = count(car);
        }
        Destroy(car);
        g.engine->Step();
        state.ResumeTiming();
    }
    state.counters["objects"] = static_cast<double>(objects);
}
BENCHMARK(BM_InstantiateGarageModel)->Arg(0)->Arg(28)->Unit(benchmark::kMicrosecond);

// The dresser's own frame: CarGarage.StartThis on a loaded car.
void BM_CarGarageStartThis(benchmark::State& state) {
    Garage g;
    g.Refresh(3);
    CarGarage* cg = g.sd().currentCarGarage();
    for (auto _ : state) cg->StartThis(g.sd().Look(), g.sd().garageCubemap);
}
BENCHMARK(BM_CarGarageStartThis)->Unit(benchmark::kMicrosecond);

}  // namespace
