// Building a car's model from its data: the lofted body, glass, trim, wheels and every variant
// part, from nothing (BuildGarageCarModel, meshes included) and from the registered prefab whose
// meshes are shared. The target is 2 ms a car; the counter "ms_per_car" is the mean over all cars.
#include <benchmark/benchmark.h>

#include <chrono>

#include "catalogue/Catalogue.hpp"
#include "content/CarModels.hpp"
#include "content/Content.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

struct Stage {
    test::TestEngine engine;
    Stage() {
        RegisterGameContent();
        SceneManager::Register("BenchCars", [](Scene& s) { s.add("Floor"); });
        SceneManager::LoadScene("BenchCars");
        engine->Step();
    }
};

void BM_BuildCarModelFromData(benchmark::State& state) {
    Stage stage;
    const CatalogueData& cat = Catalogue::Get();
    int cars = static_cast<int>(cat.Cars.size());
    double total = 0;
    long built = 0;
    for (auto _ : state) {
        for (int i = 0; i < cars; ++i) {
            auto t0 = std::chrono::steady_clock::now();
            GameObject& root = SceneManager::GetActiveScene()->add("Car");
            BuildGarageCarModel(root, cat, i);
            total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            ++built;
            Destroy(root);
        }
        stage.engine->Step();
    }
    state.counters["ms_per_car"] = total / static_cast<double>(built);
}
BENCHMARK(BM_BuildCarModelFromData)->Unit(benchmark::kMillisecond);

void BM_InstantiateCarPrefab(benchmark::State& state) {
    Stage stage;
    const CatalogueData& cat = Catalogue::Get();
    int cars = static_cast<int>(cat.Cars.size());
    double total = 0, triangles = 0, draws = 0;
    long built = 0;
    for (auto _ : state) {
        for (int i = 0; i < cars; ++i) {
            auto prefab =
                Resources::Load<Prefab>("GarageCars/" + cat.Cars[static_cast<size_t>(i)].garageCarName);
            auto t0 = std::chrono::steady_clock::now();
            GameObject& car = Resources::Instantiate(*prefab);
            total += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            ++built;
            // What the car costs to draw as shown: its shown meshes, one draw per material.
            for (auto* r : car.getAllInChildren<MeshRenderer>(false)) {
                if (!r->mesh) continue;
                triangles += static_cast<double>(r->mesh->triangles.size() / 3);
                draws += static_cast<double>(r->sharedMaterials.size());
            }
            Destroy(car);
        }
        stage.engine->Step();
    }
    state.counters["ms_per_car"] = total / static_cast<double>(built);
    state.counters["triangles_per_car"] = triangles / static_cast<double>(built);
    state.counters["draws_per_car"] = draws / static_cast<double>(built);
}
BENCHMARK(BM_InstantiateCarPrefab)->Unit(benchmark::kMillisecond);

}  // namespace
