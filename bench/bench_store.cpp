// Player store reads and writes against a plain hash map, and the worst frame the game has:
// a full save restore that rewrites about 6,000 keys and commits them at once.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/core/Log.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

using namespace kavrel;

namespace {

using Clock = std::chrono::steady_clock;

// The key names a restore writes: per car, the car record and every rim, spoiler and wrap.
struct RestoreKeys {
    // Grouped by the setter that BM_RestoreFrame uses for them. The ints include on/off flags,
    // which are written there as integers.
    std::vector<std::string> ints, floats, strings, colours;
    size_t size() const { return ints.size() + floats.size() + strings.size() + colours.size(); }
};

// Built on the first call and kept for the rest of the program, so callers may hold references to
// its lists. One car gives 77 ints, 6 floats, 4 strings and 56 colours, 143 keys in all, and 42
// cars give 6006.
const RestoreKeys& restoreKeys() {
    static const RestoreKeys keys = [] {
        RestoreKeys k;
        for (int car = 0; car < 42; ++car) {
            for (auto key : {Keys::YourCars(car),
                             Keys::RimCar(car),
                             Keys::SpoilerCar(car),
                             Keys::Poosteh(car),
                             Keys::NullPelak(car),
                             Keys::Remap(car),
                             Keys::Nitro(car),
                             Keys::Smoker(car),
                             Keys::Turbo(car),
                             Keys::BackFire(car),
                             Keys::Peno(car),
                             Keys::UseRemap(car),
                             Keys::UseNitro(car),
                             Keys::UseSmoker(car),
                             Keys::UseTurbo(car),
                             Keys::UseBackFire(car),
                             Keys::UsePeno(car),
                             Keys::UpgradeRPM(car),
                             Keys::RPM_Step(car),
                             Keys::UpgradeSpeed(car),
                             Keys::SPEED_Step(car),
                             Keys::BuyedStickers(car),
                             Keys::InteriorBuy(car),
                             Keys::CoverSteering(car),
                             Keys::PoliceLightBuyed(car),
                             Keys::PoliceLights(car)})
                k.ints.push_back(key);
            for (auto key : {Keys::Benzin_Car_(car), Keys::PenomaticCharge(car), Keys::FrontHeight(car),
                             Keys::RearHeight(car), Keys::FCamber(car), Keys::RCamber(car)})
                k.floats.push_back(key);
            for (auto key :
                 {Keys::IranPelak(car), Keys::Stickers(car), Keys::Emojis(car), Keys::CustomData(car)})
                k.strings.push_back(key);
            for (auto key : {Keys::CarColor(car), Keys::CarGlass(car), Keys::CarInterior(car),
                             Keys::FrontLightColor(car), Keys::FlusherLightColor(car)})
                k.colours.push_back(key);
            // The parts add 28 + 10 + 13 = 51 flags to the 26 ints above and 51 colours to the 5
            // above. Building the names here keeps string formatting out of the timed loops that
            // walk these lists.
            for (int j = 0; j < 28; ++j) k.ints.push_back(Keys::CarRingBuyed(car, j));
            for (int j = 0; j < 28; ++j) k.colours.push_back(Keys::CarRimColor(car, j));
            for (int j = 0; j < 10; ++j) k.ints.push_back(Keys::CarSpoilerBuyed(car, j));
            for (int j = 0; j < 10; ++j) k.colours.push_back(Keys::CarSpoilerColor(car, j));
            for (int j = 0; j < 13; ++j) k.ints.push_back(Keys::CarPoostehBuyed(car, j));
            for (int j = 0; j < 13; ++j) k.colours.push_back(Keys::CarPoostehColor(car, j));
        }
        return k;
    }();
    return keys;
}

// Opens the stores once in a throwaway folder and fills them with a full save.
void openStores() {
    // The initialiser of a static local runs once, so each benchmark can call this first and the
    // stores are opened a single time, whichever benchmark a filter selects.
    static bool done = [] {
        Log::SetEcho(false);
        std::string dir = (std::filesystem::temp_directory_path() / "kavrel-bench-store-XXXXXX").string();
        // mkdtemp replaces the six X characters in the string's own buffer and creates the folder,
        // so dir must be a writable string and holds the real path afterwards.
        if (!mkdtemp(dir.data())) return false;
        detail::OpenStores(dir);
        const RestoreKeys& k = restoreKeys();
        // Writes 42 * 77 = 3234 integer keys, the same ones the get and set benchmarks cycle
        // through, so that reads find a stored value.
        for (auto& key : k.ints) PlayerStore::SetInt(key, 1);
        PlayerStore::Commit();
        // Exit handlers run in reverse order of registration. The key lists were built before this
        // point, so the stores close before those lists are destroyed.
        std::atexit([] { detail::CloseStores(); });
        return true;
    }();
    (void)done;
}

// Holds the same integer keys as the store, so both sides of the comparison look up the same
// strings among the same number of entries.
std::unordered_map<std::string, int> plainMap() {
    std::unordered_map<std::string, int> m;
    for (auto& key : restoreKeys().ints) m[key] = 1;
    return m;
}

// Time of `n` operations on the plain map, for the ratio reported next to each store figure.
template <class Op>
double mapNanos(size_t n, Op op) {
    // Times a single call and returns the total, not a time per operation. The callable runs its
    // own loop of n, so the cost of calling it is paid once.
    auto t0 = Clock::now();
    op(n);
    return std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
}

void BM_StoreGetInt(benchmark::State& state) {
    openStores();
    const auto& keys = restoreKeys().ints;
    size_t i = 0;
    // The library's own timing cannot be read from inside the function, so a second clock is kept
    // to work out the ratio.
    auto t0 = Clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(PlayerStore::GetInt(keys[i], 0));
        // Wraps by comparison instead of a division, which would add to an operation this short.
        // The map loop does the same, so the overhead is alike on both sides.
        if (++i == keys.size()) i = 0;
    }
    double storeNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    auto map = plainMap();
    double mapNs = mapNanos(state.iterations(), [&](size_t n) {
        size_t j = 0;
        for (size_t it = 0; it < n; ++it) {
            auto f = map.find(keys[j]);
            benchmark::DoNotOptimize(f == map.end() ? 0 : f->second);
            if (++j == keys.size()) j = 0;
        }
    });
    state.counters["map_ns"] = mapNs / state.iterations();
    // Both totals cover the same number of operations, so they divide directly: 300,000 ns against
    // 100,000 ns gives 3.
    state.counters["x_map"] = storeNs / mapNs;
}
BENCHMARK(BM_StoreGetInt);

void BM_StoreSetInt(benchmark::State& state) {
    openStores();
    const auto& keys = restoreKeys().ints;
    size_t i = 0;
    int v = 0;
    auto t0 = Clock::now();
    for (auto _ : state) {
        // The value grows with each write, so within a run a key is not given the number it
        // received on the previous pass, and an equal value cannot turn the write into a no-op.
        PlayerStore::SetInt(keys[i], ++v);
        if (++i == keys.size()) i = 0;
    }
    // Taken before the commit, so the ratio compares setting alone with the map.
    double storeNs = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    PlayerStore::Commit();  // after the timed loop: keeps the pending set from growing across runs
    auto map = plainMap();
    double mapNs = mapNanos(state.iterations(), [&](size_t n) {
        size_t j = 0;
        int w = 0;
        for (size_t it = 0; it < n; ++it) {
            // The result of find is used unchecked because plainMap was filled from this same key
            // list, so the lookup cannot miss.
            map.find(keys[j])->second = ++w;
            if (++j == keys.size()) j = 0;
        }
        // Marks the map as used so that the compiler cannot drop the writes.
        benchmark::DoNotOptimize(map);
    });
    state.counters["map_ns"] = mapNs / state.iterations();
    state.counters["x_map"] = storeNs / mapNs;
}
BENCHMARK(BM_StoreSetInt);

// One frame of a save restore: every key rewritten with a new value, then the commit.
void BM_RestoreFrame(benchmark::State& state) {
    openStores();
    const RestoreKeys& k = restoreKeys();
    int round = 0;
    double setMs = 0, commitMs = 0;
    for (auto _ : state) {
        // The round number goes into each value below, so a key differs from what the previous
        // round left in it; round 3 writes 3, 1.5, a string ending in 3 and a colour whose first
        // channel is 3.
        ++round;
        auto t0 = Clock::now();
        for (auto& key : k.ints) PlayerStore::SetInt(key, round);
        for (auto& key : k.floats) PlayerStore::SetFloat(key, round * 0.5f);
        for (auto& key : k.strings) PlayerStore::SetString(key, "0,0,0,0,0,0,0,0,0," + std::to_string(round));
        // The cast wraps at 256, so round 256 writes channel 0, which still differs from the 255
        // of the round before.
        for (auto& key : k.colours)
            PlayerStore::SetColor32(key, Color32{static_cast<uint8_t>(round), 0, 0, 255});
        // Splits the frame into the setters and the commit, reported as separate averages, so a
        // slowdown can be traced to one of them.
        auto t1 = Clock::now();
        PlayerStore::Commit();
        auto t2 = Clock::now();
        setMs += std::chrono::duration<double, std::milli>(t1 - t0).count();
        commitMs += std::chrono::duration<double, std::milli>(t2 - t1).count();
    }
    // 143 keys for each of 42 cars, 6006 in total.
    state.counters["keys"] = static_cast<double>(k.size());
    state.counters["set_ms"] = setMs / state.iterations();
    state.counters["commit_ms"] = commitMs / state.iterations();
}
BENCHMARK(BM_RestoreFrame)->Unit(benchmark::kMillisecond);

// The common frame: a purchase writes a handful of keys.
void BM_PurchaseFrame(benchmark::State& state) {
    openStores();
    int round = 0;
    for (auto _ : state) {
        ++round;
        PlayerStore::SetInt(Keys::Coins, 5000 - round);
        // The rounds walk through the 28 rims of car 3: round 29 touches rim 1 again. The flag key
        // takes the round number itself, so its value changes on each visit.
        PlayerStore::SetInt(Keys::CarRingBuyed(3, round % 28), round);
        PlayerStore::SetInt(Keys::RimCar(3), round % 28);
        PlayerStore::SetColor32(Keys::CarRimColor(3, round % 28), Color32{255, 255, 255, 255});
        // Committing in each round makes the figure the cost of a complete small frame of four
        // keys, not of the setters alone.
        PlayerStore::Commit();
    }
}
BENCHMARK(BM_PurchaseFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
