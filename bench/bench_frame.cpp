// The frame loop's own cost: 10,000 objects, each with a component that has an Update; 40 idle
// garage car models (most of their components have nothing to do each frame); reading world
// transforms deep in a model; walking the renderers of 40 models as a renderer would.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Registries.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

struct Spinner : Component {
    float angle = 0;
    void Update() override { angle += 1.0f; }
};

void BM_FrameWithUpdates(benchmark::State& state) {
    Log::SetEcho(false);
    const int count = static_cast<int>(state.range(0));
    auto dir = std::filesystem::temp_directory_path() / "kavrel-bench-frame";
    {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        SceneManager::Register("BenchFrame", [count](Scene& s) {
            auto& root = s.add("Root");
            for (int i = 0; i < count; ++i) root.add("Obj").add<Spinner>();
        });
        SceneManager::LoadScene("BenchFrame");
        engine.Step();
        engine.Step();
        for (auto _ : state) engine.Step();
        state.counters["objects"] = count;
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_FrameWithUpdates)->Arg(10000)->Unit(benchmark::kMicrosecond);

void BM_InstantiateAndDestroy(benchmark::State& state) {
    Log::SetEcho(false);
    auto dir = std::filesystem::temp_directory_path() / "kavrel-bench-inst";
    {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        SceneManager::Register("BenchInst", [](Scene& s) { s.add("Holder"); });
        SceneManager::LoadScene("BenchInst");
        engine.Step();
        GameObject* holder = SceneManager::GetActiveScene()->find("Holder");
        for (auto _ : state) {
            for (int i = 0; i < 100; ++i) holder->add("Obj").add<Spinner>();
            for (size_t i = 0; i < holder->childCount(); ++i) Destroy(holder->child(i));
            engine.Step();
        }
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_InstantiateAndDestroy)->Unit(benchmark::kMicrosecond);

// A garage floor with `count` car models standing on it, nothing driving them.
struct IdleCars {
    test::TestEngine engine;
    std::vector<GameObject*> cars;
    explicit IdleCars(int count) {
        RegisterGameContent();
        SceneManager::Register("BenchIdleCars", [](Scene& s) { s.add("Floor"); });
        SceneManager::LoadScene("BenchIdleCars");
        engine->Step();
        GameObject* floor = SceneManager::GetActiveScene()->find("Floor");
        const auto& all = Catalogue::Get().Cars;
        for (int i = 0; i < count; ++i) {
            auto prefab = Resources::Load<Prefab>("GarageCars/" +
                                                  all[static_cast<size_t>(i) % all.size()].garageCarName);
            GameObject& car = Resources::Instantiate(*prefab, floor);
            car.transform().setPosition({static_cast<float>(i) * 4.0f, 0, 0});
            cars.push_back(&car);
        }
        engine->StepFrames(3);  // every Start has run
    }
};

void BM_FrameIdleCarModels(benchmark::State& state) {
    IdleCars g(static_cast<int>(state.range(0)));
    for (auto _ : state) g.engine->Step();
    state.counters["cars"] = static_cast<double>(g.cars.size());
}
BENCHMARK(BM_FrameIdleCarModels)->Arg(40)->Unit(benchmark::kMicrosecond);

// World position of every object of one model: the model standing still (Arg 0), and moved a
// little before each pass (Arg 1), so nothing cached from the last pass can be reused.
void BM_WorldTransformReads(benchmark::State& state) {
    IdleCars g(1);
    std::vector<Transform*> all;
    std::function<void(GameObject&)> collect = [&](GameObject& o) {
        all.push_back(&o.transform());
        for (size_t i = 0; i < o.childCount(); ++i) collect(o.child(i));
    };
    collect(*g.cars[0]);
    const bool moving = state.range(0) != 0;
    float x = 0;
    for (auto _ : state) {
        if (moving) g.cars[0]->transform().setPosition({x += 0.01f, 0, 0});
        Vector3 sum{};
        for (Transform* t : all) sum += t->position();
        benchmark::DoNotOptimize(sum);
    }
    state.counters["transforms"] = static_cast<double>(all.size());
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_WorldTransformReads)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// The renderers a backend serves, from the engine's registry; the models are not walked.
template <class Fn>
void ForEachRenderer(IdleCars& g, Fn fn) {
    for (Renderer* r : g.engine->registries().renderers) fn(*r);
}

// What a renderer does to find its work: every enabled renderer of 40 models, its bounds.
void BM_RendererWalk(benchmark::State& state) {
    IdleCars g(40);
    size_t count = 0;
    for (auto _ : state) {
        count = 0;
        Vector3 sum{};
        ForEachRenderer(g, [&](Renderer& r) {
            sum += r.transform().position();
            ++count;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.counters["renderers"] = static_cast<double>(count);
}
BENCHMARK(BM_RendererWalk)->Unit(benchmark::kMicrosecond);

}  // namespace
