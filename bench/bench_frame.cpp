// The frame loop's own cost: 10,000 objects, each with a component that has an Update.
#include <benchmark/benchmark.h>

#include <filesystem>

#include "platform/Engine.hpp"
#include "platform/Log.hpp"
#include "platform/Scene.hpp"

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

}  // namespace
