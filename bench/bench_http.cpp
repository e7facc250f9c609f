// What web requests cost the frame: the engine's per-frame poll while HTTPS requests start,
// shake hands and stream a download on loopback. The transfers themselves run on the worker
// thread; a frame should only pay for copying progress and taking over finished requests.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Config.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/http/Http.hpp"

#ifndef KAVREL_BINARY_DIR
#define KAVREL_BINARY_DIR ""  // the harness's server process is not used here
#endif
#include "tests/server/ServerHarness.hpp"
#include "tests/support/LoopbackServer.hpp"

using namespace kavrel;
using Clock = std::chrono::steady_clock;

namespace {

struct Setup {
    std::filesystem::path dir = std::filesystem::temp_directory_path() / "kavrel-bench-http";
    std::unique_ptr<Engine> engine;
    std::unique_ptr<test::LoopbackServer> server;
    std::string body;

    Setup() {
        Log::SetEcho(false);
        const auto& certs = test::TestCerts::Get();
        Config::Set("ca_file", certs.ca.string());
        body.resize(32 * 1024 * 1024);
        std::mt19937 rng(7);
        for (auto& c : body) c = static_cast<char>(rng());
        server = std::make_unique<test::LoopbackServer>(
            [this](const test::SeenRequest& r) {
                return r.target == "/big" ? test::Answer{.body = body} : test::Answer{.body = "ok"};
            },
            certs.cert.string(), certs.key.string());
        engine = std::make_unique<Engine>(EngineConfig{.dataDir = dir.string()});
    }
    ~Setup() {
        engine.reset();
        server.reset();
        Config::Unset("ca_file");
        std::filesystem::remove_all(dir);
    }
};

// Times one frame and keeps the dearest. The untimed pause after it lets the worker make
// progress between frames, as the rest of a real frame would.
double TimedStep(Engine& engine, double& dearest) {
    auto t = Clock::now();
    engine.Step();
    double us = std::chrono::duration<double, std::micro>(Clock::now() - t).count();
    dearest = std::max(dearest, us);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    return us;
}

// A new HTTPS request every frame, each a fresh connection with its handshake and the loading
// of the certificate authorities, up to 8 in flight.
void BM_FrameWhileHttpsRequestsStart(benchmark::State& state) {
    Setup s;
    std::vector<HttpRequest> flying;
    double dearest = 0;
    long finished = 0;
    for (auto _ : state) {
        std::erase_if(flying, [&](HttpRequest& r) { return r.isDone() && ++finished; });
        if (flying.size() < 8) {
            flying.push_back(HttpRequest::Get(s.server->url("/small")).SetTimeout(10));
            flying.back().Send();
        }
        state.SetIterationTime(TimedStep(*s.engine, dearest) / 1e6);
    }
    state.counters["dearest_frame_us"] = dearest;
    state.counters["requests_done"] = static_cast<double>(finished);
}
BENCHMARK(BM_FrameWhileHttpsRequestsStart)->UseManualTime()->Iterations(3000)->Unit(benchmark::kMicrosecond);

// A 32 MiB download over HTTPS streaming to disk, restarted whenever it ends.
void BM_FrameWhileDownloading(benchmark::State& state) {
    Setup s;
    std::string path = (s.dir / "map1v8").string();
    HttpRequest req;  // none yet: reads as done
    double dearest = 0;
    long downloads = 0;
    for (auto _ : state) {
        if (req.isDone()) {
            if (req.succeeded()) ++downloads;
            req = HttpRequest::Download(s.server->url("/big"), path, path + "temp");
            req.Send();
        }
        state.SetIterationTime(TimedStep(*s.engine, dearest) / 1e6);
    }
    state.counters["dearest_frame_us"] = dearest;
    state.counters["downloads_done"] = static_cast<double>(downloads);
}
BENCHMARK(BM_FrameWhileDownloading)->UseManualTime()->Iterations(20000)->Unit(benchmark::kMicrosecond);

}  // namespace
