// The soak: the "map0" circuit raced 10 laps by 7 opponents on Bullet, headless and as fast as
// the machine goes. Every opponent must cover the 10 laps within a bounded game time; the
// recoveries (reverses and resets) are counted per lap and printed, with the game time run
// and how much faster than real time it ran.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "bench/RaceSetup.hpp"
#include "content/Content.hpp"
#include "kits/WaypointCircuit.hpp"
#include "platform/core/Engine.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Keys.hpp"
#include "race/NewRaceManager.hpp"
#include "race/OpponentDriver.hpp"
#include "race/RaceProgress.hpp"

using namespace kavrel;

namespace {

// Races a full field to the finish in simulated time and fails the benchmark unless every opponent
// gets there. Each iteration builds its own engine, sets the race up through the manager's sliders
// and lets it start before looking up the drivers. From then on a fixed-step loop reads each
// driver's progress and recovery counter after every frame, until all have covered the laps or the
// time limit is reached. The totals are printed before the verdict, so a failed run still shows
// its numbers.
constexpr int kLaps = 10;
constexpr int kOpponents = 7;
constexpr float kMaxGameSeconds = 1800;  // 10 laps take about 12 minutes

void BM_RaceSoak(benchmark::State& state) {
    Log::SetEcho(false);
    auto dir = std::filesystem::temp_directory_path() / "kavrel-bench-race-soak";
    std::filesystem::remove_all(dir);
    for (auto _ : state) {
        Engine engine(EngineConfig{.dataDir = dir.string()});
        RegisterGameContent();
        engine.SetPhysicsBackend(CreateBulletPhysicsBackend());
        NewRaceManager* rm = bench::OpenRaceMap(engine);
        if (!rm) {
            state.SkipWithError("no race manager");
            break;
        }
        // A fixed seed, so that runs are set up from the same starting value.
        rm->Seed(11);
        rm->racersSlider->setValue(kOpponents);
        rm->lapSlider->setValue(kLaps);
        rm->difficultSlider->setValue(2);
        rm->StartLevel();
        int respawns = 0;
        // The listener holds a reference to the local `respawns`, so it has to be removed before
        // this iteration ends.
        int id = Log::AddListener([&](LogType, const std::string& line) {
            if (line == "Respawned") ++respawns;
        });
        engine.StepFrames(200);
        auto* circuit = rm->pathContainer->get<WaypointCircuit>();
        std::vector<OpponentDriver*> drivers = FindObjectsOfType<OpponentDriver>();
        // Starting from zero, recoveries made during the 200 frames above are booked in the first
        // measured frame.
        std::vector<int> lastRecoveries(drivers.size(), 0);
        std::vector<int> perLap(kLaps, 0);
        auto t0 = std::chrono::steady_clock::now();
        float game = 0;
        const float frame = 1.0f / 60;
        auto lapOf = [&](OpponentDriver* d) {
            auto* t = d->getComponent<NewProgressTracker>();
            // Laps completed, counted from 0: 2.5 circuit lengths give 2. Progress behind the
            // start gives -1.
            return static_cast<int>(std::floor(t->progressDistance / circuit->Length));
        };
        bool done = false;
        while (!done && game < kMaxGameSeconds) {
            engine.Step(frame);
            game += frame;
            // Assumed true each frame until a driver short of the laps clears it.
            done = true;
            for (size_t i = 0; i < drivers.size(); ++i) {
                int lap = lapOf(drivers[i]);
                if (drivers[i]->recoveries != lastRecoveries[i]) {
                    // The clamp keeps the index in range: -1 before the line counts as the first
                    // lap, and 10 or more, for a driver still going after its finish, as the last.
                    perLap[static_cast<size_t>(std::clamp(lap, 0, kLaps - 1))] +=
                        drivers[i]->recoveries - lastRecoveries[i];
                    lastRecoveries[i] = drivers[i]->recoveries;
                }
                done = done && lap >= kLaps;
            }
        }
        // Wall time and `game` both cover the loop alone, so their ratio leaves out the setup and
        // the first 200 frames.
        double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        int finished = 0, resets = 0, total = 0;
        for (OpponentDriver* d : drivers) {
            finished += lapOf(d) >= kLaps ? 1 : 0;
            resets += d->resets;
            total += d->recoveries;
        }
        Log::RemoveListener(id);
        std::printf(
            "soak: %zu opponents, %d finished %d laps in %.0f s of game time, %.1f s wall (%.0fx real "
            "time)\n",
            drivers.size(), finished, kLaps, game, wall, game / wall);
        std::printf("soak: recoveries %d (of which resets %d), roof or wrong-way respawns %d\n", total,
                    resets, respawns);
        for (int l = 0; l < kLaps; ++l)
            std::printf("soak: lap %2d recoveries %d\n", l + 1, perLap[size_t(l)]);
        state.counters["finished"] = finished;
        state.counters["recoveries"] = total;
        state.counters["recoveries_per_lap"] = static_cast<double>(total) / kLaps;
        state.counters["game_s"] = game;
        state.counters["x_realtime"] = game / wall;
        // The second test catches a field of the wrong size, which could otherwise pass: with no
        // drivers, 0 finished would equal 0.
        if (finished != static_cast<int>(drivers.size()) || drivers.size() != kOpponents)
            state.SkipWithError("not every opponent finished the soak");
    }
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_RaceSoak)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace
