// The save snapshot of a player with all 47 cars dressed: what the build and the restore cost
// in CPU time, in total and in their worst frame (the launch save runs behind a loading text,
// so a long frame is a visible stutter).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <memory>
#include <string>

#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "playerdata/SaveSnapshot.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// The monotonic clock has an arbitrary zero but does not jump when the system time is set, so the
// result is useful for differences. Seconds and nanoseconds are joined: 3 s and 500,000,000 ns
// give 3.5.
double WallSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Counts CPU time of the calling thread alone: time spent asleep, blocked or on other threads does
// not show here, and that is the gap to WallSeconds.
double ThreadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) * 1e-9;
}

// Owns the data a build fills in and is the component the routines are started on. The benchmarks
// read data after a routine has ended, so it has to outlive the run.
struct Host : Component {
    MyGameData data;
    int versionData = 1;
    Ref<Text> loadingText;
    // The two callbacks do nothing, so whatever the routine signals through them adds no work to
    // the timing.
    SnapshotContext context() {
        return {data, versionData, loadingText, {}, [] {}, [] {}};
    }
};

// Variant v of a fully dressed car; two variants differ in every value, so restoring one over
// the other rewrites every key (the store skips writes of an equal value).
void PopulateCar(int car, int v) {
    // Variant 0 sets the flags below to true and variant 1 to false; NullPelak is inverted but
    // still flips between the two.
    const bool on = v == 0;
    // The variant number becomes one channel of most colours below, so the packed colour changes
    // between variants while the other channels stay put.
    const auto b = static_cast<uint8_t>(v);
    PlayerStore::SetInt(Keys::YourCars(car), 1);
    PlayerStore::SetString(Keys::IranPelak(car), v ? "۱۲ب۳۴۵ایران۴۴" : "۹۹ج۱۱۱ایران۱۰");
    PlayerStore::SetBool(Keys::NullPelak(car), !on);
    PlayerStore::SetFloat(Keys::Benzin_Car_(car), 31.25f + v);
    PlayerStore::SetFloat(Keys::PenomaticCharge(car), 640.5f - v);
    PlayerStore::SetFloat(Keys::FrontHeight(car), -0.35f + v * 0.01f);
    PlayerStore::SetFloat(Keys::RearHeight(car), -0.33f - v * 0.01f);
    PlayerStore::SetFloat(Keys::FCamber(car), 3.5f + v);
    PlayerStore::SetFloat(Keys::RCamber(car), 4.5f + v);
    for (auto key : {Keys::Remap, Keys::UseRemap, Keys::Nitro, Keys::UseNitro, Keys::Smoker, Keys::UseSmoker,
                     Keys::Turbo, Keys::UseTurbo, Keys::BackFire, Keys::UseBackFire, Keys::Peno,
                     Keys::UsePeno, Keys::BuyedStickers, Keys::InteriorBuy, Keys::PoliceLightBuyed})
        PlayerStore::SetBool(key(car), on);
    PlayerStore::SetInt(Keys::UpgradeRPM(car), 7500 + v);
    PlayerStore::SetInt(Keys::RPM_Step(car), 4 - v);
    PlayerStore::SetInt(Keys::UpgradeSpeed(car), 240 + v);
    PlayerStore::SetInt(Keys::SPEED_Step(car), 4 - v);
    PlayerStore::SetInt(Keys::RimCar(car), 7 + v);
    PlayerStore::SetInt(Keys::SpoilerCar(car), 3 + v);
    PlayerStore::SetInt(Keys::Poosteh(car), 5 + v);
    PlayerStore::SetColor32(Keys::CarColor(car), Color32(200, 20, b, 255));
    PlayerStore::SetColor32(Keys::CarGlass(car), Color32(0, 0, b, 120));
    PlayerStore::SetColor32(Keys::CarInterior(car), Color32(90, 60, b, 255));
    PlayerStore::SetColor32(Keys::FrontLightColor(car), Color32(255, 250, b, 255));
    PlayerStore::SetColor32(Keys::FlusherLightColor(car), Color32(0, 128, b, 255));
    PlayerStore::SetString(Keys::Stickers(car), v ? "3,0,12,7,0,0,1,0,0,9" : "0,0,1,0,0,0,0,0,0,0");
    PlayerStore::SetInt(Keys::CoverSteering(car), 2 + v);
    PlayerStore::SetString(Keys::Emojis(car), v ? "1,2,0,4,0,5" : "0,0,0,0,0,1");
    PlayerStore::SetInt(Keys::PoliceLights(car), 1 + v);
    PlayerStore::SetString(Keys::CustomData(car), v ? "1:2:1:0:2" : "0:0:0:0:1");
    // Rims, spoilers and wraps take two keys each, a flag and a colour: 2 * (28 + 10 + 13) = 102
    // keys per car, or 4794 for 47 cars. The products stay within a byte, the largest being 27 * 9
    // = 243.
    for (int j = 0; j < 28; ++j) {
        PlayerStore::SetBool(Keys::CarRingBuyed(car, j), on);
        PlayerStore::SetColor32(Keys::CarRimColor(car, j), Color32(uint8_t(j * 9), 40, b, 255));
    }
    for (int j = 0; j < 10; ++j) {
        PlayerStore::SetBool(Keys::CarSpoilerBuyed(car, j), on);
        PlayerStore::SetColor32(Keys::CarSpoilerColor(car, j), Color32(10, uint8_t(j * 20), b, 255));
    }
    for (int j = 0; j < 13; ++j) {
        PlayerStore::SetBool(Keys::CarPoostehBuyed(car, j), on);
        PlayerStore::SetColor32(Keys::CarPoostehColor(car, j), Color32(1, 2, uint8_t(j), uint8_t(200 + v)));
    }
}

// One engine and one fully dressed store for the whole run.
struct World {
    // As a member the engine is constructed before the constructor body runs, so it is up before
    // the first store write below.
    test::TestEngine engine;
    Host* host = nullptr;
    World() {
        Log::SetEcho(false);
        PlayerStore::SetInt(Keys::Coins, 250000);
        PlayerStore::SetInt(Keys::numberKeyUseds, 5);
        for (int n = 0; n < 5; ++n)
            PlayerStore::SetString(Keys::stringKeyUseds(n), "GIFT" + std::to_string(n));
        for (int car = 0; car < 47; ++car) PopulateCar(car, 0);
        engine->Step();  // commit
        // The host is owned by the scene object; World keeps a plain pointer to it, valid for as
        // long as that object exists.
        GameObject& obj = SceneManager::PersistentScene().add("SaveManager");
        host = &obj.add<Host>();
        host->loadingText = obj.add("LoadingText").add<RtlText>();
        engine->Step();
    }
    // Built on the first call and shared by the benchmarks that follow, so what one of them leaves
    // in the store or in the host's data is what the next one finds.
    static World& Get() {
        static World w;
        return w;
    }
};

// Runs a routine to its end; per-frame CPU time of the main thread, the start included.
template <class Start>
void RunFrames(benchmark::State& state, Start start) {
    // Fetched before the loop so that the first call, which fills the store for 47 cars, stays out
    // of the timing.
    World& w = World::Get();
    double worst = 0, total = 0, wallWorst = 0, wallTotal = 0;
    int frames = 0;
    for (auto _ : state) {
        // Starting the routine is measured like a frame of its own, since work may be done before
        // the first step; it enters the totals and the worst figures but not the frame count.
        double c0 = ThreadCpuSeconds(), w0 = WallSeconds();
        RoutineHandle h = start(w);
        double frameCpu = ThreadCpuSeconds() - c0, frameWall = WallSeconds() - w0;
        double cpu = frameCpu, wall = frameWall;
        worst = std::max(worst, frameCpu);
        wallWorst = std::max(wallWorst, frameWall);
        // One engine step is one frame. The whole step is timed, so whatever else the engine does
        // in it is included.
        while (IsRunning(h)) {
            c0 = ThreadCpuSeconds();
            w0 = WallSeconds();
            w.engine->Step();
            frameCpu = ThreadCpuSeconds() - c0;
            frameWall = WallSeconds() - w0;
            worst = std::max(worst, frameCpu);
            wallWorst = std::max(wallWorst, frameWall);
            cpu += frameCpu;
            wall += frameWall;
            ++frames;
        }
        total += cpu;
        wallTotal += wall;
        // Hands the library CPU seconds in place of its own clock, which takes effect only with
        // UseManualTime on the registration.
        state.SetIterationTime(cpu);
    }
    const double n = double(state.iterations());
    // Totals and the frame count are averaged over the iterations, while the worst figures are the
    // maximum over the whole run. Two iterations of 0.03 s and 0.05 s report a total of 0.08 *
    // 1000 / 2 = 40 ms.
    state.counters["cpu_total_ms"] = total * 1e3 / n;
    state.counters["cpu_worst_frame_ms"] = worst * 1e3;
    state.counters["wall_total_ms"] = wallTotal * 1e3 / n;
    state.counters["wall_worst_frame_ms"] = wallWorst * 1e3;
    state.counters["frames"] = double(frames) / n;
}

void BM_SnapshotBuild(benchmark::State& state) {
    RunFrames(state, [](World& w) { return w.host->StartRoutine(MakeData(w.host->context())); });
    // Serialises the data left by the last iteration, after the loop, so it costs the measurement
    // nothing.
    state.counters["document_bytes"] = double(SnapshotToJson(World::Get().host->data).size());
}
BENCHMARK(BM_SnapshotBuild)->UseManualTime()->Unit(benchmark::kMillisecond);

// The document of the dressed store, built through the routine as the game does.
std::string BuiltDocument(World& w) {
    RoutineHandle h = w.host->StartRoutine(MakeData(w.host->context()));
    while (IsRunning(h)) w.engine->Step();
    return SnapshotToJson(w.host->data);
}

void BM_SnapshotRestore(benchmark::State& state) {
    World& world = World::Get();
    std::string docs[2];
    // The order matters: variant 1 is written first and variant 0 last, so the store ends on 0 and
    // the first restore, of docs[1], changes it. The step after populating commits the writes
    // before the document is built.
    for (int v : {1, 0}) {
        for (int car = 0; car < 47; ++car) PopulateCar(car, v);
        world.engine->Step();
        docs[v] = BuiltDocument(world);
    }
    // The store holds variant 0; each restore brings the other one.
    int next = 1;
    RunFrames(state, [&](World& w) {
        RoutineHandle h = w.host->StartRoutine(LoadNewData(w.host->context(), docs[next]));
        // Flipped after the routine has been started, so the restores run 1, 0, 1, 0 and each one
        // overwrites the opposite variant. The library may call this function several times; next
        // and the store are reset on each call.
        next = 1 - next;
        return h;
    });
}
BENCHMARK(BM_SnapshotRestore)->UseManualTime()->Unit(benchmark::kMillisecond);

// The document alone: text out and text in, no store and no frames.
void BM_SnapshotToJson(benchmark::State& state) {
    World& w = World::Get();
    // Called for its side effect of filling the host's data; the returned text is dropped.
    BuiltDocument(w);
    for (auto _ : state) benchmark::DoNotOptimize(SnapshotToJson(w.host->data));
}
BENCHMARK(BM_SnapshotToJson)->Unit(benchmark::kMicrosecond);

void BM_SnapshotParse(benchmark::State& state) {
    // The text reflects whatever the store holds at this point and is built once, outside the
    // loop.
    std::string doc = BuiltDocument(World::Get());
    for (auto _ : state) benchmark::DoNotOptimize(SnapshotFromJson(doc));
}
BENCHMARK(BM_SnapshotParse)->Unit(benchmark::kMicrosecond);

}  // namespace
