// The city HUD's costs: the minimap drawing the lanes around a moving car (redrawn every frame
// here, the worst case), and the layout check over the city screen as laid out.
#include <benchmark/benchmark.h>

#include "content/Content.hpp"
#include "kits/Minimap.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/UiCheck.hpp"
#include "platform/render/UiLayout.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

void BM_MinimapLanesRedraw(benchmark::State& state) {
    Log::SetEcho(false);
    test::TestEngine engine;
    RegisterGameContent();
    SceneManager::LoadScene("map0");
    engine->StepFrames(5);
    Minimap* map = Minimap::Current();
    GameObject* target = map ? map->mapTarget.get() : nullptr;
    if (!map || !target) {
        state.SkipWithError("no minimap or car in map0");
        return;
    }
    Vector3 at = target->transform().position();
    float x = 0;
    for (auto _ : state) {
        x += 3;  // metres a frame: a redraw every frame
        if (x > 300) x = 0;
        target->transform().setPosition({at.x + x, at.y, at.z});
        map->LateUpdate();
    }
    state.counters["lanes"] = static_cast<double>(map->roads.size());
    state.counters["draws"] = map->roadDraws();
}
BENCHMARK(BM_MinimapLanesRedraw)->Unit(benchmark::kMicrosecond);

void BM_CityLayoutCheck(benchmark::State& state) {
    Log::SetEcho(false);
    test::TestEngine engine;
    RegisterGameContent();
    SceneManager::LoadScene("map0");
    engine->StepFrames(5);
    UiLayout layout;
    layout.Build(engine->registries(), {1920, 1080});
    size_t faults = 0;
    for (auto _ : state) faults = CheckLayout(layout).size();
    state.counters["elements"] = static_cast<double>(layout.elements().size());
    state.counters["faults"] = static_cast<double>(faults);
}
BENCHMARK(BM_CityLayoutCheck)->Unit(benchmark::kMicrosecond);

}  // namespace
