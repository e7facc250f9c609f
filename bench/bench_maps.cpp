// The two cities side by side: reading the map file, checking a signed bundle of it, and
// building it into a live city scene. With KAVREL_BENCH_MAP_URL (and KAVREL_BENCH_MAP_KEY, the
// bundle's public key; ca_file from the environment for HTTPS) it also downloads and checks
// that bundle the way the garage does; bench/map_download.sh runs it against curl.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "content/CityMaps.hpp"
#include "content/Content.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/files/Signing.hpp"
#include "platform/http/Http.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

std::string MapPath(int which) {
    return which == 0 ? std::string(KAVREL_SOURCE_DIR) + "/data/maps/map0.json"
                      : std::string(KAVREL_SOURCE_DIR) + "/data/bundles/map1v8/scenes/map1v8.json";
}
const char* MapName(int which) {
    return which == 0 ? "map0" : "map1v8";
}

struct World {
    fs::path dir = fs::temp_directory_path() / ("kavrel-bench-maps-" + std::to_string(::getpid()));
    std::unique_ptr<Engine> engine;
    std::string publicKey;
    World() {
        Log::SetEcho(false);
        fs::create_directories(dir);
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = (dir / "data").string()});
        RegisterGameContent();
        std::string error;
        signing::GenerateKeyPair((dir / "key.pem").string(), publicKey, error);
        for (int which : {0, 1}) {
            std::ifstream in(MapPath(which), std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            AssetBundle::WriteSignedBundle(
                bundle(which), MapName(which), 1,
                Json::array(
                    {{{"name", std::string(MapName(which)) + "-bench"}, {"file", "scenes/map.json"}}}),
                {{"scenes/map.json", text.str()}}, (dir / "key.pem").string(), error);
        }
    }
    ~World() {
        engine.reset();
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string bundle(int which) const { return (dir / (std::string(MapName(which)) + ".bundle")).string(); }
};

World& TheWorld() {
    static World w;
    return w;
}

void BM_ReadMap(benchmark::State& state) {
    TheWorld();
    for (auto _ : state) {
        SceneFile file = SceneFile::Read(MapPath(static_cast<int>(state.range(0))));
        benchmark::DoNotOptimize(file.ok());
    }
    state.SetLabel(MapName(static_cast<int>(state.range(0))));
}
BENCHMARK(BM_ReadMap)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_CheckBundle(benchmark::State& state) {
    World& w = TheWorld();
    int which = static_cast<int>(state.range(0));
    for (auto _ : state) {
        std::string why = AssetBundle::Verify(w.bundle(which), w.publicKey);
        if (!why.empty()) state.SkipWithError(why.c_str());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(fs::file_size(w.bundle(which))));
    state.SetLabel(MapName(which));
}
BENCHMARK(BM_CheckBundle)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// Building the city from its file into a live scene, as opening it does (the city game, its
// traffic and the player's car are not part of this).
void BM_LoadCity(benchmark::State& state) {
    World& w = TheWorld();
    int which = static_cast<int>(state.range(0));
    SceneFile file = SceneFile::Read(MapPath(which));
    std::string name = std::string("Bench") + MapName(which);
    SceneManager::Register(name, [file](Scene& s) { LoadCityMap(s, file); });
    for (auto _ : state) {
        SceneManager::LoadScene(name);
        w.engine->Step();
        state.PauseTiming();
        SceneManager::LoadScene("BenchEmpty");
        w.engine->Step();
        state.ResumeTiming();
    }
    state.SetLabel(MapName(which));
}
BENCHMARK(BM_LoadCity)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Setup([](const benchmark::State&) {
    if (!SceneManager::IsRegistered("BenchEmpty")) SceneManager::Register("BenchEmpty", [](Scene&) {});
});

// Download and check, as the garage's downloader does, from the address bench/map_download.sh
// serves.
void BM_DownloadAndCheck(benchmark::State& state) {
    const char* url = std::getenv("KAVREL_BENCH_MAP_URL");
    const char* key = std::getenv("KAVREL_BENCH_MAP_KEY");
    if (!url || !key) {
        state.SkipWithError("set KAVREL_BENCH_MAP_URL and KAVREL_BENCH_MAP_KEY (bench/map_download.sh)");
        return;
    }
    World& w = TheWorld();
    fs::create_directories(w.dir / "Maps");
    std::string target = (w.dir / "Maps" / "map1v8").string(), pub = key;
    std::uint64_t bytes = 0;
    for (auto _ : state) {
        fs::remove(target);
        auto req =
            HttpRequest::Download(url, target, target + "temp").SetVerifier([pub](const std::string& temp) {
                return AssetBundle::Verify(temp, pub);
            });
        req.Send();
        while (!req.isDone()) {
            w.engine->Step();
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        if (!req.succeeded()) {
            state.SkipWithError(req.error().c_str());
            return;
        }
        bytes += fs::file_size(target);
    }
    state.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_DownloadAndCheck)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

}  // namespace
