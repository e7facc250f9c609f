// Scene files at city size: a street of lamps, each a collider with a light and a drawn
// post, read and checked, written back, built into a scene and captured again.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/render/Render.hpp"

using namespace kavrel;

namespace {

// Each lamp becomes a parent object with a collider and a spot light, plus one child post, under a
// single Street root, so 2000 lamps give 1 + 2 * 2000 = 4001 objects. The mesh and material are
// registered under the same names the post's fields refer to, so the two places must change
// together.
std::string Street(int lamps) {
    Resources::Register("BenchScene/Post", Mesh::Cylinder(0.1f, 4));
    Resources::Register("BenchScene/Metal", std::make_shared<Material>("Standard", "Metal"));
    Json children = Json::array();
    for (int i = 0; i < lamps; ++i) {
        Json post = {{"name", "Post"},
                     {"components", Json::array({{{"type", "MeshRenderer"},
                                                  {"fields",
                                                   {{"sharedMaterials", Json::array({"BenchScene/Metal"})},
                                                    {"mesh", "BenchScene/Post"}}}}})}};
        // Lamps stand 12.5 apart along x and alternate between z 0 and z 9, while the y rotation
        // cycles through 0, 90, 180 and 270. Lamp 3 gets position (37.5, 0, 9) and rotation (0,
        // 270, 0).
        children.push_back(
            {{"name", "Lamp" + std::to_string(i)},
             {"transform", {{"position", {i * 12.5, 0, (i % 2) * 9.0}}, {"rotation", {0, (i % 4) * 90, 0}}}},
             {"components",
              Json::array(
                  {{{"type", "BoxCollider"}, {"fields", {{"center", {0, 2, 0}}, {"size", {0.3, 4, 0.3}}}}},
                   {{"type", "Light"},
                    {"fields",
                     {{"type", "Spot"}, {"color", "FFE0B0FF"}, {"intensity", 1.5}, {"range", 18}}}}})},
             {"children", Json::array({post})}});
    }
    Json doc = {{"version", 1}, {"objects", Json::array({{{"name", "Street"}, {"children", children}}})}};
    return WriteJsonDocument(doc);
}

void BM_SceneFileRead(benchmark::State& state) {
    Log::SetEcho(false);
    // The text is made once before the loop, so the figure covers parsing and destroying the
    // SceneFile but not generating the JSON.
    std::string text = Street(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        SceneFile f = SceneFile::Parse(text, "street.json");
        benchmark::DoNotOptimize(f.ok());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size()));
    // Two objects per lamp, the lamp and its post, plus the street root.
    state.counters["objects"] = static_cast<double>(state.range(0) * 2 + 1);
}
BENCHMARK(BM_SceneFileRead)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SceneFileWrite(benchmark::State& state) {
    SceneFile f = SceneFile::Parse(Street(static_cast<int>(state.range(0))), "street.json");
    for (auto _ : state) benchmark::DoNotOptimize(f.Write());
}
BENCHMARK(BM_SceneFileWrite)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SceneFileBuild(benchmark::State& state) {
    SceneFile f = SceneFile::Parse(Street(static_cast<int>(state.range(0))), "street.json");
    for (auto _ : state) {
        // A fresh scene per pass keeps objects from piling up across iterations; its construction
        // and destruction are part of the measured time.
        Scene s("Street");
        f.Build(s);
        benchmark::DoNotOptimize(s.roots().size());
    }
}
BENCHMARK(BM_SceneFileBuild)->Arg(2000)->Unit(benchmark::kMillisecond);

void BM_SceneFileCapture(benchmark::State& state) {
    SceneFile f = SceneFile::Parse(Street(static_cast<int>(state.range(0))), "street.json");
    Scene s("Street");
    // The scene is filled once, outside the loop, so that building it does not count towards the
    // capture.
    f.Build(s);
    for (auto _ : state) benchmark::DoNotOptimize(SceneFile::Capture(s).ok());
}
BENCHMARK(BM_SceneFileCapture)->Arg(2000)->Unit(benchmark::kMillisecond);

}  // namespace
