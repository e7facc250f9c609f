// The network's costs: bytes of a car's full state and of a typical change, the bytes a client
// receives for every player's new look, a command's round trip on loopback, and an 8-player
// room on loopback (bandwidth per client, and the frame time
// of the host with its 7 clients in one process, an upper bound for the host alone), its cars
// in circles or along the city map's lanes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "car/CarIfo.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

using Clock = std::chrono::steady_clock;

struct Room {
    test::TestEngine engine;
    std::shared_ptr<Prefab> car;
    std::vector<NetworkManager*> managers;  // 0 is the host

    explicit Room(int players, bool transforms = true) {
        Log::SetEcho(false);
        SceneManager::Register("BenchNet", [](Scene& s) { s.add("World"); });
        SceneManager::LoadScene("BenchNet");
        engine->Step();
        car = std::make_shared<Prefab>();
        car->name = "Car";
        car->build = [transforms](GameObject& g) {
            g.add<NetworkIdentity>().syncTransform = transforms;
            g.add<CarIfo>();
        };
        for (int i = 0; i < players; ++i) {
            auto& m = SceneManager::GetActiveScene()->add("M" + std::to_string(i)).add<NetworkManager>();
            m.spawnPrefabs = {car};
            m.autoCreatePlayer = false;
            m.port = i == 0 ? 0 : managers[0]->boundPort();
            if (i == 0 ? !m.StartHost() : !m.StartClient()) std::abort();
            managers.push_back(&m);
        }
        Until([&] { return managers[0]->connectionCount() == static_cast<size_t>(players); });
        for (int conn : managers[0]->connections()) managers[0]->Spawn(0, {}, Quaternion::identity(), conn);
        Until([&] {
            for (auto* m : managers)
                if (m->spawned().size() != static_cast<size_t>(players)) return false;
            return true;
        });
        // Every owner has sent its record and switches: nothing of the start is still on its way.
        Until([&] {
            for (auto* m : managers)
                for (auto* ni : m->spawned())
                    if (!ni->object().get<CarIfo>()->known) return false;
            return true;
        });
        for (int i = 0; i < 10; ++i) {
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    template <class F>
    void Until(F done) {
        auto end = Clock::now() + std::chrono::seconds(10);
        while (!done() && Clock::now() < end) {
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!done()) std::abort();
    }
    // Every player's own car, as its side holds it.
    GameObject* OwnCar(NetworkManager& m) {
        for (auto* ni : m.spawned())
            if (ni->isLocalOwner) return &ni->object();
        return nullptr;
    }
};

void BM_CarStateBytes(benchmark::State& state) {
    test::TestEngine engine;
    SceneManager::Register("BenchCar", [](Scene& s) { s.add("World"); });
    SceneManager::LoadScene("BenchCar");
    engine->Step();
    auto& c = SceneManager::GetActiveScene()->add("Car").add<CarIfo>();
    c.SetString(CarIfo::IndexOf("PelakText"), "12D34542");
    size_t full = 0, change = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        NetWriter w;
        c.OnSerialize(w, true);
        full = w.size();
        // Clears whatever earlier sets marked as changed, so the partial state below holds just
        // the paint and the rim.
        c.syncVarDirtyBits = 0;
        // A typical change: a new paint and rim, as the owner's dressing sends them.
        c.SetColor(CarIfo::IndexOf("BodyColor"), Color(0.1f, 0.2f, static_cast<float>(n % 7) / 7, 1));
        // Consecutive iterations differ in both values: n = 4 gives blue 4/7 and rim 5, n = 5
        // gives blue 5/7 and rim 1.
        c.SetInt(CarIfo::IndexOf("Rim_Id"), n % 5 + 1);
        NetWriter u;
        c.OnSerialize(u, false);
        change = u.size();
        benchmark::DoNotOptimize(u.data().data());
    }
    state.counters["full_state_bytes"] = static_cast<double>(full);
    state.counters["change_bytes(colour+rim)"] = static_cast<double>(change);
}
BENCHMARK(BM_CarStateBytes);

void BM_CommandRoundTrip(benchmark::State& state) {
    Room room(2);
    auto* owner = room.OwnCar(*room.managers[1])->get<CarIfo>();
    bool on = owner->Nos;
    for (auto _ : state) {
        on = !on;
        NetWriter w;
        w.WriteBool(on);
        owner->SendCommand("CmdNos", w);
        auto end = Clock::now() + std::chrono::seconds(2);
        while (owner->Nos != on && Clock::now() < end) room.engine->Step();
    }
    state.SetLabel("command to the host and its client call back, on loopback");
}
BENCHMARK(BM_CommandRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// What a client receives when every player of an 8-player room gives its car a whole new look
// (every field changed), as each owner sends it on arrival: the looks alone, no transforms.
void BM_LookBytesPerClient(benchmark::State& state) {
    Room room(8, false);
    auto settle = [&] {
        for (int i = 0; i < 10; ++i) {
            room.engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    };
    settle();
    double perClient = 0;
    int n = 0;
    for (auto _ : state) {
        ++n;
        std::vector<uint64_t> start;
        for (auto* m : room.managers) start.push_back(m->stats().wireBytesReceived);
        for (size_t i = 0; i < room.managers.size(); ++i) {
            auto* owner = room.OwnCar(*room.managers[i])->get<CarIfo>();
            CarLook l = owner->look;
            float v = static_cast<float>(n % 9) / 9;
            l.RimSelected = n % 20 + 1, l.SpoilerSelected = n % 5 + 1, l.DecalSelected = n % 7 + 1;
            l.FrontHeight = -0.3f - v * 0.1f, l.RearHeight = -0.31f - v * 0.1f;
            l.FrontCamber = v, l.RearCamber = -v;
            for (Color* c : {&l.BodyColor, &l.Rim_Color, &l.Spoiler_Color, &l.PoostehColor, &l.GlassColor,
                             &l.InteriorColor, &l.FrontLightColor, &l.FlusherLightColor})
                *c = Color(v, 1 - v, 0.5f, 1);
            l.IranianPelak = "1" + std::to_string(n % 10) + "D34542";
            l.WithoutPelak = n % 2 == 0;
            l.CoverSteeringBought = n % 3 + 1, l.PoliceLightSelected = n % 3 + 1;
            l.Emojies = std::to_string(n % 4 + 1) + ",0,0,0,0,1";
            l.Stickers = std::to_string(n % 4 + 1) + ",2,0,0,0,0,0,0,0,3";
            l.CustomData = std::to_string(n % 3 + 1) + ":0:2:0:1";
            owner->ChangeLook(l);
        }
        settle();
        uint64_t sum = 0;
        for (size_t i = 1; i < room.managers.size(); ++i)
            sum += room.managers[i]->stats().wireBytesReceived - start[i];
        perClient += static_cast<double>(sum) / 7;
    }
    state.counters["bytes_per_client(8 whole looks)"] = perClient / n;
    state.counters["bytes_per_client_per_look"] = perClient / n / 8;
}
BENCHMARK(BM_LookBytesPerClient)->Iterations(50)->Unit(benchmark::kMillisecond)->UseRealTime();

// The city's lanes from the shipped map, by name, with the lanes each one leads on to.
struct Lanes {
    struct Lane {
        std::vector<Vector3> nodes;
        std::vector<std::string> next;
    };
    std::map<std::string, Lane> byName;
    std::vector<std::string> names;

    Lanes() {
        std::ifstream in(KAVREL_SOURCE_DIR "/data/maps/map0.json");
        // Parsing without exceptions: a missing or broken map gives a discarded value and leaves
        // `names` empty, which the lane benchmark reports as an error.
        Json map = Json::parse(in, nullptr, false);
        std::function<void(const Json&)> walk = [&](const Json& o) {
            for (auto& c : o.value("components", Json::array()))
                if (c.value("type", "") == "TrafficLane") {
                    Lane l;
                    for (auto& n : c["fields"]["nodes"]) l.nodes.push_back({n[0], n[1], n[2]});
                    for (auto& n : c["fields"].value("next", Json::array())) l.next.push_back(n);
                    // Shorter lanes are dropped, so each stored lane has a first node to start
                    // from and a segment to drive. A `next` entry may therefore name a lane that
                    // isn't in `byName`.
                    if (l.nodes.size() >= 2) {
                        names.push_back(o.value("name", ""));
                        byName[names.back()] = l;
                    }
                }
            for (auto& ch : o.value("children", Json::array())) walk(ch);
        };
        if (!map.is_discarded())
            for (auto& o : map["objects"]) walk(o);
    }
};

// A car at a city driving speed along lane after lane.
struct LaneDriver {
    const Lanes* lanes;
    std::string lane;
    // The last node reached; `at` lies between it and node + 1.
    size_t node = 0;
    Vector3 at{};
    int turns = 0;

    // Spends `metres` segment by segment, so what is left at a node carries over to the next one.
    // With 0.23 m to go and a node 0.10 m ahead, the car passes it and moves 0.13 m further on.
    // The position is set once, at the end.
    void Drive(float metres, GameObject& car) {
        while (metres > 0) {
            const auto& l = lanes->byName.at(lane);
            if (node + 1 >= l.nodes.size()) {
                // On to the next lane (one of them, in turn), or back to this one's start.
                std::string next = lane;
                // Starts at a different successor each time and wraps past unknown ones: with 3
                // successors and turns = 4 it tries 1, 2, then 0. Without a known successor `next`
                // stays this lane.
                for (size_t k = 0; k < l.next.size(); ++k)
                    if (lanes->byName.count(l.next[(static_cast<size_t>(turns) + k) % l.next.size()])) {
                        next = l.next[(static_cast<size_t>(turns) + k) % l.next.size()];
                        break;
                    }
                ++turns;
                lane = next;
                node = 0;
                at = lanes->byName.at(lane).nodes[0];
                continue;
            }
            Vector3 to = l.nodes[node + 1];
            float left = Vector3::Distance(at, to);
            if (left <= metres) {
                metres -= left;
                at = to;
                ++node;
            } else {
                // `left` is greater than `metres` here, and that is above zero, so the division is
                // sound; coinciding nodes take the branch above.
                Vector3 dir = (to - at) * (1.0f / left);
                at = at + dir * metres;
                car.transform().setRotation(Quaternion::LookRotation(dir));
                metres = 0;
            }
        }
        car.transform().setPosition(at);
    }
};

// Every player drives its own car for `frames` frames at wall-clock pace, moved by `move`; the
// bandwidth each client received and the host sent, and the host's frame time.
void RunRoom(benchmark::State& state, const std::function<void(size_t, GameObject&, double)>& move) {
    Room room(8);
    const double frame = 1.0 / 60;
    double t = 0, stepSeconds = 0;
    long frames = 0;
    std::vector<uint64_t> start;
    // Baselines taken once the room is complete, so connecting and spawning don't count towards
    // the bandwidth.
    for (auto* m : room.managers) start.push_back(m->stats().wireBytesReceived);
    uint64_t hostStart = room.managers[0]->stats().wireBytesSent;
    auto began = Clock::now();
    for (auto _ : state) {
        t += frame;
        for (size_t i = 0; i < room.managers.size(); ++i)
            if (GameObject* car = room.OwnCar(*room.managers[i])) move(i, *car, t);
        // Just the engine step is timed; moving the cars and the sleep below stay out of the frame
        // time.
        auto s0 = Clock::now();
        room.engine->Step();
        stepSeconds += std::chrono::duration<double>(Clock::now() - s0).count();
        ++frames;
        // Each deadline is counted from `began`, not from the last frame, so delays don't add up:
        // frame 60 is due 1 s after the start however long the earlier ones took.
        std::this_thread::sleep_until(
            began + std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(frame * static_cast<double>(frames))));
    }
    double elapsed = std::chrono::duration<double>(Clock::now() - began).count();
    double worst = 0, sum = 0;
    for (size_t i = 1; i < room.managers.size(); ++i) {
        double kbs =
            static_cast<double>(room.managers[i]->stats().wireBytesReceived - start[i]) / elapsed / 1000;
        worst = std::max(worst, kbs);
        sum += kbs;
    }
    state.counters["client_in_kB/s_max"] = worst;
    // Seven clients: the room of 8 less the host, which the loop skips by starting at 1.
    state.counters["client_in_kB/s_mean"] = sum / 7;
    state.counters["host_out_kB/s"] =
        static_cast<double>(room.managers[0]->stats().wireBytesSent - hostStart) / elapsed / 1000;
    state.counters["frame_ms_8_sessions"] = stepSeconds / static_cast<double>(frames) * 1000;
    state.counters["datagram_limit"] = static_cast<double>(room.managers[0]->stats().largestDatagram);
}

void BM_EightPlayerRoom(benchmark::State& state) {
    // Every player drives its own car in a circle.
    RunRoom(state, [](size_t i, GameObject& car, double t) {
        // One radian per second at radius 30, so 30 units a second, with neighbouring players one
        // radian apart.
        float a = static_cast<float>(t) + static_cast<float>(i);
        car.transform().setPosition({30 * std::cos(a), 0, 30 * std::sin(a)});
        car.transform().setRotation(Quaternion::Euler({0, a * 57.3f, 0}));
    });
}
// 600 frames at 1/60 s make about 10 seconds of paced driving.
BENCHMARK(BM_EightPlayerRoom)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_EightPlayerRoomOnCityLanes(benchmark::State& state) {
    static const Lanes lanes;
    if (lanes.names.size() < 8) {
        state.SkipWithError("the city map has no lanes");
        return;
    }
    // Each player on a lane of its own, at the lanes' 50 km/h.
    std::vector<LaneDriver> drivers;
    for (size_t i = 0; i < 8; ++i) {
        // Spreads the players evenly over the list: 20 lanes give indices 0, 2, 5, 7, 10, 12, 15
        // and 17. Fewer than 8 lanes would repeat an index, hence the check above.
        const std::string& name = lanes.names[i * lanes.names.size() / 8];
        // `turns` starts at the player's number, so cars that reach the same junction needn't all
        // take the same way on.
        drivers.push_back({&lanes, name, 0, lanes.byName.at(name).nodes[0], static_cast<int>(i)});
    }
    RunRoom(state, [&](size_t i, GameObject& car, double) { drivers[i].Drive(13.9f / 60, car); });
}
BENCHMARK(BM_EightPlayerRoomOnCityLanes)->Iterations(600)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
