// Our CPU cost of one garage frame's drawing on the engine's side: gathering the frame from the
// registries, the interface's one layout, culling, sorting, text and batches into the plain
// draw list; the backend and the GPU driver are left out (the list is built, not submitted). Counters give
// the draw calls, state changes and triangles the frame would take, and how many text layouts each frame had
// to build.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "content/Content.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/DrawListBuilder.hpp"
#include "platform/render/Render.hpp"
#include "platform/text/Text.hpp"
#include "platform/ui/UI.hpp"
#include "platform/window/Input.hpp"

using namespace kavrel;

namespace {

// The shop as a new player first sees it: the first car on its stand and the list of cars.
void OpenShop(Engine& engine) {
    Automation console(engine);
    SceneManager::LoadScene("GPGScene");
    engine.Step();
    console.Execute("until-scene Garage 60");
    console.Execute("frames 30");
    console.Execute("press AlarmWindow/Window/Box/ok");
    console.Execute("press CarShopButton");
    console.Execute("frames 90");
}

void GarageFrame(benchmark::State& state, int extraLabels) {
    Log::SetEcho(false);
    auto dir = std::filesystem::temp_directory_path() / "kavrel-bench-render";
    {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        RegisterGameContent();
        Input::SetScreenSize({1280, 720});
        OpenShop(engine);
        if (extraLabels > 0) {
            // The hub's screen canvas, a root of the garage scene (car models carry canvases too).
            GameObject* canvas = nullptr;
            for (auto& r : SceneManager::GetActiveScene()->roots())
                if (r->name() == "Canvas") canvas = r.get();
            for (int i = 0; i < extraLabels; ++i) {
                auto& o = canvas->add("BenchLabel" + std::to_string(i));
                auto& rt = o.add<RectTransform>();
                rt.anchorMin = {0.02f + 0.09f * static_cast<float>(i % 10),
                                0.1f + 0.07f * static_cast<float>(i / 10)};
                rt.anchorMax = {rt.anchorMin.x + 0.08f, rt.anchorMin.y + 0.06f};
                rt.sizeDelta = {0, 0};
                o.add<RtlText>().text = "برچسب " + std::to_string(i);
            }
            engine.Step();
        }
        FrameList frame;
        UiLayout layout;
        DrawListBuilder builder;
        DrawList list;
        auto build = [&] {
            layout.Build(engine.registries(), {1280, 720});
            frame.Gather(engine.registries(), 0);
            builder.Build(frame, engine.registries(), layout, {1280, 720}, 2, list);
        };
        // One frame outside the loop: the labels' first layouts and the glyphs are made once.
        build();
        uint64_t builtBefore = TextSystem::Get().layoutsBuilt();
        for (auto _ : state) {
            build();
            benchmark::DoNotOptimize(list.ui.data());
        }
        state.counters["drawCalls"] = list.cost.drawCalls;
        state.counters["stateChanges"] = list.cost.stateChanges;
        state.counters["triangles"] = static_cast<double>(list.cost.triangles);
        state.counters["uiBatches"] = static_cast<double>(list.uiBatches.size());
        state.counters["meshDraws"] = static_cast<double>(
            list.views.empty() ? 0 : list.views[0].opaque.size() + list.views[0].transparent.size());
        state.counters["culled"] = list.cost.meshesCulled;
        state.counters["layoutsPerFrame"] =
            static_cast<double>(TextSystem::Get().layoutsBuilt() - builtBefore) /
            static_cast<double>(state.iterations());
    }
    std::filesystem::remove_all(dir);
}

void BM_GarageFrame(benchmark::State& state) {
    GarageFrame(state, 0);
}
BENCHMARK(BM_GarageFrame)->Unit(benchmark::kMicrosecond);

void BM_GarageFrameWith100UnchangedLabels(benchmark::State& state) {
    GarageFrame(state, 100);
}
BENCHMARK(BM_GarageFrameWith100UnchangedLabels)->Unit(benchmark::kMicrosecond);

}  // namespace
