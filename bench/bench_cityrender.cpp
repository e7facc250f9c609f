// Drawing the city on "map0" behind the player's car with 20 traffic cars around it, by day and
// by night. BM_CityDrawList is our CPU cost of one frame's drawing on the engine's side
// (gathering the registries, the interface layout, culling, sorting, instancing into the draw
// list) at each graphics tier, with the draw calls it takes. BM_CitySoftwareFrame draws that
// list at 1280x720 with the OpenGL renderer on Mesa's software rasteriser (llvmpipe) and reads
// the pixels back, so the figure is the whole frame's drawing with no GPU.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "city/Traffic.hpp"
#include "content/Content.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/DrawListBuilder.hpp"
#include "platform/render/Render.hpp"
#include "platform/render/detail/GlRenderer.hpp"
#include "platform/store/Store.hpp"
#include "platform/window/Display.hpp"
#include "platform/window/Input.hpp"
#include "playerdata/Keys.hpp"

using namespace kavrel;

namespace {

struct City {
    std::filesystem::path dir;
    std::unique_ptr<Engine> engine;
    explicit City(int night) {
        Log::SetEcho(false);
        dir = std::filesystem::temp_directory_path() /
              ("kavrel-bench-cityrender-" + std::to_string(::getpid()));
        std::filesystem::remove_all(dir);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dir.string()});
        Display::SetSize(1280, 720);
        Input::SetScreenSize({1280, 720});
        RegisterGameContent();
        PlayerStore::SetInt(Keys::SelectedCar, 1);
        PlayerStore::SetInt(Keys::SelectedCarMulti, 1);
        PlayerStore::SetInt(Keys::GameTimes, night);
        SceneManager::LoadScene("map0");
        engine->StepFrames(2);
        if (auto* traffic = FindObjectOfType<TrafficManager>(true)) traffic->maxCars = 20;
        engine->StepFrames(600);  // spawned, dressed, the traffic filled up
    }
    ~City() {
        engine.reset();
        std::filesystem::remove_all(dir);
    }
    int traffic() const {
        auto* t = FindObjectOfType<TrafficManager>(true);
        return t ? t->activeCount() : 0;
    }
};

struct Builder {
    FrameList frame;
    UiLayout layout;
    DrawListBuilder builder;
    DrawList list;
    void Build(Engine& engine, int tier) {
        layout.Build(engine.registries(), {1280, 720});
        frame.Gather(engine.registries(), 0);
        builder.Build(frame, engine.registries(), layout, {1280, 720}, tier, list);
    }
};

void Counters(benchmark::State& state, const DrawList& list, int traffic) {
    state.counters["drawCalls"] = list.cost.drawCalls;
    state.counters["stateChanges"] = list.cost.stateChanges;
    state.counters["triangles"] = static_cast<double>(list.cost.triangles);
    state.counters["culled"] = list.cost.meshesCulled;
    state.counters["traffic"] = traffic;
}

void BM_CityDrawList(benchmark::State& state) {
    int tier = static_cast<int>(state.range(0));
    City city(static_cast<int>(state.range(1)));
    Builder b;
    b.Build(*city.engine, tier);  // the first layouts and glyphs are made once
    for (auto _ : state) {
        b.Build(*city.engine, tier);
        benchmark::DoNotOptimize(b.list.views.data());
    }
    Counters(state, b.list, city.traffic());
}
BENCHMARK(BM_CityDrawList)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"tier", "night"})
    ->Unit(benchmark::kMicrosecond);

void BM_CitySoftwareFrame(benchmark::State& state) {
    int tier = static_cast<int>(state.range(0));
    City city(static_cast<int>(state.range(1)));
    if (std::string why = Display::StartOffscreen(*city.engine); !why.empty()) {
        state.SkipWithError(why.c_str());
        return;
    }
    auto* gl = dynamic_cast<detail::GlRenderer*>(&city.engine->renderBackend());
    if (!gl) {
        state.SkipWithError("no renderer");
        return;
    }
    city.engine->StepFrames(2);
    Builder b;
    b.Build(*city.engine, tier);
    std::vector<uint8_t> pixels;
    int w = 0, h = 0;
    gl->Draw(b.list);  // uploads outside the loop
    gl->ReadFrame(w, h, pixels);
    for (auto _ : state) {
        gl->Draw(b.list);
        gl->ReadFrame(w, h, pixels);  // waits for the frame
        benchmark::DoNotOptimize(pixels.data());
    }
    Counters(state, b.list, city.traffic());
    state.counters["width"] = w;
}
BENCHMARK(BM_CitySoftwareFrame)
    ->ArgsProduct({{0, 1, 2}, {0, 1}})
    ->ArgNames({"tier", "night"})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
