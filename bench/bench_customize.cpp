// The customisation screen's live trials against a 0.5 ms budget per frame: trying a rim and
// a wrap (the handler plus the frame it lands in), and every frame of the reload a cancel
// starts. Measured on the real garage scene with the shown car's panels open.
#include <benchmark/benchmark.h>
#include <time.h>

#include <algorithm>

#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "customize/CustomizeManager.hpp"
#include "garage/SharedData.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// This thread's CPU time, in ms: what the game's code costs, whatever else the machine runs.
double CpuMs() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

struct Screen {
    test::TestEngine engine;
    Screen() {
        RegisterGameContent();
        PlayerStore::SetInt(Keys::YourCars(3), 1);
        PlayerStore::SetInt(Keys::SavedCar, 3);
        SceneManager::LoadScene("Garage");
        settle();
        cm().EnterCustomize();
        engine->Step();
    }
    CustomizeManager& cm() { return *CustomizeManager::instance; }
    void settle() {
        engine->StepFrames(2);
        for (int i = 0; i < 600 && SharedData::instance && SharedData::instance->refreshing(); ++i)
            engine->Step();
        engine->Step();
    }
    // A handler and the frame that follows it, in CPU ms.
    template <class F>
    double frame(F&& f) {
        double t0 = CpuMs();
        f();
        engine->Step();
        return CpuMs() - t0;
    }
};

void Report(benchmark::State& state, double worst, double total, int n) {
    state.counters["worst_frame_cpu_ms"] = worst;
    state.counters["mean_frame_cpu_ms"] = total / std::max(n, 1);
    state.counters["share_of_0.5ms"] = worst / 0.5;
}

void BM_RimsSelect(benchmark::State& state) {
    Screen s;
    s.cm().RimsCustomize();
    const int rims = static_cast<int>(Catalogue::Get().Rims.size());
    int next = 1, n = 0;
    double worst = 0, total = 0;
    for (auto _ : state) {
        double ms = s.frame([&] { s.cm().RimsSelect(next); });
        next = (next + 1) % rims;
        worst = std::max(worst, ms);
        total += ms;
        ++n;
    }
    Report(state, worst, total, n);
}
BENCHMARK(BM_RimsSelect)->Unit(benchmark::kMicrosecond);

void BM_DecalSelect(benchmark::State& state) {
    Screen s;
    s.cm().DecalCustomize();
    const int wraps = static_cast<int>(Catalogue::Get().Decals.size());
    int next = 1, n = 0;
    double worst = 0, total = 0;
    for (auto _ : state) {
        double ms = s.frame([&] { s.cm().DecalSelect(next); });
        next = (next + 1) % wraps;
        worst = std::max(worst, ms);
        total += ms;
        ++n;
    }
    Report(state, worst, total, n);
}
BENCHMARK(BM_DecalSelect)->Unit(benchmark::kMicrosecond);

// A rim tried, then cancelled: the worst of the cancel's own frame and every reload frame.
void BM_CancelBuyReload(benchmark::State& state) {
    Screen s;
    int n = 0;
    double worst = 0, total = 0;
    for (auto _ : state) {
        state.PauseTiming();
        s.cm().RimsCustomize();
        s.cm().RimsSelect(5);
        s.engine->Step();
        state.ResumeTiming();
        double ms = s.frame([&] { s.cm().CancelBuy(); });
        worst = std::max(worst, ms);
        total += ms;
        ++n;
        for (int i = 0; i < 600 && SharedData::instance->refreshing(); ++i) {
            ms = s.frame([] {});
            worst = std::max(worst, ms);
            total += ms;
            ++n;
        }
    }
    Report(state, worst, total, n);
}
BENCHMARK(BM_CancelBuyReload)->Unit(benchmark::kMicrosecond);

}  // namespace
