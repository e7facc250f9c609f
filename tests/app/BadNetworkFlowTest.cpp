// A room of real `kavrel` processes whose clients reach the host through kavrel-net-relay (100 ms
// each way, 20 ms of jitter, 5 % of datagrams lost): the room and every car record still arrive
// whole, and the cars the computer drives move smoothly on every other side.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>

#include "tests/app/NetProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using test::NetProcess;

namespace {

struct Look {
    std::string name;
    int car;
    const char* body;  // RRGGBBAA
    int rim;
    const char* plate;
    const char* stickers;
};

const Look kLooks[] = {
    {"Host", 2, "FF0000FF", 3, "12D34542", "1,0,0,0,0,0,0,0,0,2"},
    {"Ana", 4, "00FF00FF", 5, "55B66677", "0,3,0,0,0,0,0,0,0,0"},
    {"Bahar", 1, "0000FFFF", 1, "99C11122", "0,0,2,0,0,0,0,0,0,0"},
};

// The fields of one `key=value ...` answer part.
std::map<std::string, std::string> Fields(const std::string& part) {
    std::map<std::string, std::string> out;
    std::istringstream in(part);
    for (std::string kv; in >> kv;)
        if (auto eq = kv.find('='); eq != std::string::npos) out[kv.substr(0, eq)] = kv.substr(eq + 1);
    return out;
}

// An answer of `|`-separated cars, by car id.
std::map<int, std::map<std::string, std::string>> ByCar(const std::string& answer) {
    std::map<int, std::map<std::string, std::string>> out;
    std::stringstream ss(answer);
    for (std::string part; std::getline(ss, part, '|');) {
        auto f = Fields(part);
        if (f.count("car")) out[std::stoi(f["car"])] = f;
    }
    return out;
}

class BadNetworkFlow : public test::RoomProcessTest {
  protected:
    BadNetworkFlow() : RoomProcessTest("mp-relay") {}
    void TearDown() override {
        players.clear();
        relay.reset();
        RemoveDirUnlessFailed();
    }

    NetProcess& Player(const Look& look) {
        // The relay's delays need a longer time-out than the direct tests.
        players.push_back(std::make_unique<NetProcess>(Args(look.name, {"--script", "-"}, 5000),
                                                       dir + "/" + look.name + ".log"));
        NetProcess& p = *players.back();
        std::string c = std::to_string(look.car);
        for (std::string cmd :
             {"setting int SelectedCar " + c, "setting string GameServicePlayerName " + look.name,
              "set int RimCar" + c + " " + std::to_string(look.rim),
              "set color Car" + c + "Color " + look.body, "set string IranPelak" + c + " " + look.plate,
              "set string Stickers" + c + " " + look.stickers})
            EXPECT_EQ(p.Ask(cmd).rfind("ok", 0), 0u) << look.name << ": " << cmd;
        EXPECT_EQ(p.Ask("lobby"), "ok");
        EXPECT_EQ(p.Ask("until-scene Lobby 20"), "Lobby");
        EXPECT_EQ(p.Ask("frames 2"), "ok");
        return p;
    }
    // The same command on every process at once; the answers in order.
    std::vector<std::string> All(const std::string& cmd, double seconds = 40) {
        std::vector<size_t> everyone;
        for (size_t i = 0; i < players.size(); ++i) {
            players[i]->Send(cmd);
            everyone.push_back(i);
        }
        return Collect(everyone, seconds);
    }
    // The answers of `who`, each with one command under way. A process that is done keeps
    // stepping until the last one is, or its peers would see it fall silent and time it out.
    std::vector<std::string> Collect(const std::vector<size_t>& who, double seconds = 40) {
        std::vector<std::string> out(who.size());
        std::vector<bool> done(who.size(), false);
        std::vector<int> keeping(who.size(), 0);
        size_t left = who.size();
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (left > 0 && std::chrono::steady_clock::now() < end) {
            for (size_t k = 0; k < who.size(); ++k) {
                NetProcess& p = *players[who[k]];
                std::string a = p.Answer(0.005);
                if (a == "timeout") continue;
                if (!done[k]) {
                    out[k] = a;
                    done[k] = true;
                    --left;
                } else {
                    --keeping[k];
                }
                if (left > 0 && a != "closed") {
                    p.Send("net-wait 0.1");
                    ++keeping[k];
                }
            }
        }
        for (size_t k = 0; k < who.size(); ++k) {
            if (!done[k]) out[k] = "timeout";
            for (; keeping[k] > 0; --keeping[k]) players[who[k]]->Answer(5);
        }
        return out;
    }

    std::unique_ptr<NetProcess> relay;
    std::vector<std::unique_ptr<NetProcess>> players;
};

TEST_F(BadNetworkFlow, TheRoomAndTheCarsArriveWholeAndDrivenCarsMoveSmoothly) {
    relay = std::make_unique<NetProcess>(
        std::vector<std::string>{KAVREL_BINARY_DIR "/kavrel-net-relay", "--target",
                                 "127.0.0.1:" + std::to_string(gamePort), "--delay", "100", "--jitter", "20",
                                 "--drop", "0.05", "--seed", "11"},
        dir + "/relay.log");
    std::string listening = relay->Answer(10);
    ASSERT_EQ(listening.rfind("relay 127.0.0.1:", 0), 0u) << listening;
    std::string relayAddress = listening.substr(6, listening.find(' ', 6) - 6);

    NetProcess& host = Player(kLooks[0]);
    EXPECT_EQ(host.Ask("press CreateRoomButton"), "pressed");
    EXPECT_EQ(host.Ask("until-scene RoomScene 20"), "RoomScene");
    // Both clients by typed address through the one relay, which gives each its own peer; one
    // after the other, so the slots' order is known.
    for (size_t i : {1, 2}) {
        // Everyone already in keeps stepping while the next one gets ready and joins.
        std::string slots = "until-net slots " + std::to_string(i + 1) + " 30";
        std::vector<size_t> in;
        for (size_t j = 0; j < i; ++j) {
            players[j]->Send(slots);
            in.push_back(j);
        }
        NetProcess& c = Player(kLooks[i]);
        EXPECT_EQ(c.Ask("input AddressInput " + relayAddress).rfind("ok", 0), 0u);
        EXPECT_EQ(c.Ask("press JoinAddressButton"), "pressed");
        EXPECT_EQ(c.Ask("until-scene RoomScene 20"), "RoomScene");
        c.Send(slots);
        in.push_back(i);
        for (auto& a : Collect(in)) EXPECT_EQ(a, "ok");
    }

    // Every side holds the whole room: names, cars and indices, then every ready flag.
    All("net-wait 2");
    for (auto& slots : All("slots"))
        EXPECT_EQ(slots, "0:Host:not-ready:2 | 1:Ana:not-ready:4 | 2:Bahar:not-ready:1");
    for (auto& a : All("ready on")) EXPECT_EQ(a, "ok");
    for (auto& a : All("until-net ready 3 20")) EXPECT_EQ(a, "ok");
    for (auto& slots : All("slots")) EXPECT_EQ(slots, "0:Host:ready:2 | 1:Ana:ready:4 | 2:Bahar:ready:1");

    for (size_t j : {1, 2}) players[j]->Send("until-scene MultiPlayer 30");
    EXPECT_EQ(host.Ask("press StartButton"), "pressed");
    host.Send("until-scene MultiPlayer 30");
    for (auto& a : Collect({0, 1, 2})) EXPECT_EQ(a, "MultiPlayer");

    // Every car record, dressed as its owner dressed it, on every side.
    for (auto& a : All("until-net dressed 3 30")) EXPECT_EQ(a, "ok");
    auto cars = All("cars");
    for (size_t side = 0; side < cars.size(); ++side) {
        auto seen = ByCar(cars[side]);
        ASSERT_EQ(seen.size(), 3u) << cars[side];
        for (const Look& l : kLooks) {
            auto& f = seen[l.car];
            EXPECT_EQ(f["dressed"], "1") << l.name << " on side " << side;
            EXPECT_EQ(f["rim"], std::to_string(l.rim)) << l.name << " on side " << side;
            EXPECT_EQ(f["body"], l.body) << l.name << " on side " << side;
            EXPECT_EQ(f["plate"], l.plate) << l.name << " on side " << side;
            EXPECT_EQ(f["stickers"], l.stickers) << l.name << " on side " << side;
            EXPECT_EQ(f["owned"], &l == &kLooks[side] ? "1" : "0") << l.name << " on side " << side;
        }
    }

    // Everyone drives; once under way, every side watches every car for a few seconds.
    for (auto& a : All("autodrive on")) EXPECT_EQ(a, "ok on");
    All("net-wait 3");
    auto watched = All("smooth 5");
    std::map<int, std::map<std::string, std::string>> own;
    for (size_t side = 0; side < watched.size(); ++side)
        own[kLooks[side].car] = ByCar(watched[side])[kLooks[side].car];
    for (size_t side = 0; side < watched.size(); ++side) {
        auto seen = ByCar(watched[side]);
        ASSERT_EQ(seen.size(), 3u) << watched[side];
        for (const Look& l : kLooks) {
            if (&l == &kLooks[side]) continue;
            auto& copy = seen[l.car];
            auto& real = own[l.car];
            ASSERT_EQ(real["owned"], "1") << watched[side];
            double realSpeed = std::stod(real["speed"]), realJump = std::stod(real["maxjump"]);
            double speed = std::stod(copy["speed"]), jump = std::stod(copy["maxjump"]);
            std::string where = l.name + " seen from " + kLooks[side].name + ": " + watched[side];
            ASSERT_GT(realSpeed, 1.0) << "the computer drives " << l.name;
            // The copy keeps up: it covers about the owner's path in the same time.
            EXPECT_GT(speed, 0.6 * realSpeed) << where;
            EXPECT_LT(speed, 1.4 * realSpeed) << where;
            // No snapping: a copy blends between the owner's samples, so a frame never needs to
            // carry it further than the car itself goes in one (measured at 1.6 times at most);
            // twice that plus 5 cm leaves room for the blending's catch-up after a lost datagram,
            // while a snap after one missed sample is already three frames' travel.
            EXPECT_LT(jump, 2 * realJump + 0.05) << where;
        }
    }

    for (auto& a : All("quit")) EXPECT_EQ(a, "bye");
    relay->Signal(SIGTERM);
    auto counters = Fields(relay->Answer(10));
    EXPECT_EQ(relay->Wait(), 0);
    EXPECT_GT(std::stol(counters["forwarded"]), 1000) << relay->Log();
    EXPECT_GT(std::stol(counters["dropped"]), 0);
}

}  // namespace

// The relay sends only to loopback and listens only there; a bad command line is refused with
// its reason, before any socket is opened.
TEST(NetRelayTool, RefusesAnythingButLoopbackAndBadSettings) {
    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    const std::string dir = test::MakeTempDir("relay-args");
    for (const Case& c :
         {Case{{"--target", "10.0.0.1:7777"}, "loopback"}, Case{{"--target", "localhost:7777"}, "loopback"},
          Case{{"--target", "127.0.0.1:70000"}, "loopback"},
          Case{{"--target", "127.0.0.1:7777", "--listen", "0.0.0.0:0"}, "loopback"},
          Case{{"--target", "127.0.0.1:7777", "--drop", "1.5"}, "--drop"},
          Case{{"--target", "127.0.0.1:7777", "--delay", "-5"}, "bad option or value"},
          Case{{"--target"}, "missing value"}, Case{{"--delay", "10"}, "--target is required"}}) {
        std::vector<std::string> argv = {KAVREL_BINARY_DIR "/kavrel-net-relay"};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        NetProcess relay(argv, dir + "/relay.log");
        EXPECT_EQ(relay.Wait(5), 2) << c.args.back();
        EXPECT_NE(relay.Log().find(c.says), std::string::npos) << c.args.back() << ": " << relay.Log();
    }
    std::filesystem::remove_all(dir);
}
