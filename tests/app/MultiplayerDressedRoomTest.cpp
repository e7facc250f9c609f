// A playing host and three clients, real `kavrel` processes on loopback, each car dressed
// differently (paint, wrap, rim, plate, ride heights): every side places every car at a start
// position of its own, draws every car in its owner's paint with its owner's stance (a picture
// of each side holds it), and sees every car move when its owner holds the throttle. Then the
// lobby's smaller promises: the typed name reaches the room, computer drivers take their places
// back when a player leaves, and a player who loses the host is told so.
// KAVREL_MP_ROUNDS plays the first room that many times in a row (default 1).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "multiplayer/ComputerDrivers.hpp"
#include "multiplayer/NetNotice.hpp"
#include "platform/files/Image.hpp"
#include "tests/app/NetProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using test::NetProcess;

namespace {

struct Look {
    std::string name;
    int car;
    const char* body;  // RRGGBBAA
    int rim, wrap;
    const char* plate;
    float front, rear;
    // What a pixel of this paint looks like in a lit picture.
    bool (*paint)(const uint8_t* px);
};

const Look kLooks[] = {
    {"Host", 2, "FF0000FF", 3, 2, "12D34542", -0.3f, -0.2f,
     [](const uint8_t* p) { return p[0] > 150 && p[1] < 70 && p[2] < 70; }},
    {"Ana", 4, "00FF00FF", 5, 4, "55B66677", -0.15f, -0.35f,
     [](const uint8_t* p) { return p[1] > 170 && p[0] < 80 && p[2] < 80; }},
    {"Bahar", 6, "0000FFFF", 1, 6, "99B11122", -0.2f, -0.3f,
     [](const uint8_t* p) { return p[2] > 150 && p[0] < 60 && p[1] < 60; }},
    {"Dara", 8, "FFFF00FF", 2, 1, "21J43210", -0.35f, -0.15f,
     [](const uint8_t* p) { return p[0] > 170 && p[1] > 170 && p[2] < 80; }},
};

using Fields = std::map<std::string, std::string>;

Fields Parse(const std::string& part) {
    Fields out;
    std::istringstream in(part);
    for (std::string kv; in >> kv;)
        if (auto eq = kv.find('='); eq != std::string::npos) out[kv.substr(0, eq)] = kv.substr(eq + 1);
    return out;
}

std::map<int, Fields> ByCar(const std::string& answer) {
    std::map<int, Fields> out;
    std::stringstream ss(answer);
    for (std::string part; std::getline(ss, part, '|');) {
        auto f = Parse(part);
        if (f.count("car")) out[std::stoi(f["car"])] = f;
    }
    return out;
}

std::vector<float> Numbers(const std::string& list) {
    std::vector<float> out;
    std::stringstream ss(list);
    for (std::string n; std::getline(ss, n, ',');) out.push_back(std::strtof(n.c_str(), nullptr));
    return out;
}

class MultiplayerDressedRoom : public test::RoomProcessTest {
  protected:
    MultiplayerDressedRoom() : RoomProcessTest("mp-dressed") {}
    void TearDown() override {
        procs.clear();
        RemoveDirUnlessFailed();
    }

    NetProcess& Start(const std::string& name, const std::string& tag, std::vector<std::string> extra = {}) {
        extra.insert(extra.end(), {"--script", "-"});
        auto& p = procs[name] =
            std::make_unique<NetProcess>(Args(tag, extra, timeoutMs), dir + "/" + tag + ".log");
        return *p;
    }
    NetProcess& Dressed(const Look& l, const std::string& tag) {
        // Small pictures: once one is drawn every frame is, in software here.
        NetProcess& p = Start(l.name, tag, {"--size", "640x360"});
        const std::string c = std::to_string(l.car);
        for (std::string cmd :
             {"setting int SelectedCar " + c, "setting string GameServicePlayerName " + l.name,
              "set int RimCar" + c + " " + std::to_string(l.rim),
              "set int Poosteh" + c + " " + std::to_string(l.wrap), "set color Car" + c + "Color " + l.body,
              "set string IranPelak" + c + " " + l.plate,
              "set float FrontHeight" + c + " " + std::to_string(l.front),
              "set float RearHeight" + c + " " + std::to_string(l.rear), std::string("lobby")})
            EXPECT_EQ(p.Ask(cmd).rfind("ok", 0), 0u) << l.name << ": " << cmd;
        EXPECT_EQ(p.Ask("until-scene Lobby 30"), "Lobby");
        return p;
    }
    // Every process runs `cmd` at once, so none falls silent while the others wait.
    std::map<std::string, std::string> All(const std::string& cmd) {
        for (auto& [n, p] : procs) p->Send(cmd);
        std::map<std::string, std::string> out;
        for (auto& [n, p] : procs) out[n] = p->Answer(90);
        return out;
    }
    void Join(NetProcess& p) {
        EXPECT_EQ(p.Ask("frames 2"), "ok");
        EXPECT_EQ(p.Ask("input AddressInput 127.0.0.1:" + std::to_string(gamePort)).rfind("ok", 0), 0u);
        EXPECT_EQ(p.Ask("press JoinAddressButton"), "pressed");
        EXPECT_EQ(p.Ask("until-scene RoomScene 30"), "RoomScene");
    }

    // One room from the lobby to the city and a drive, every check on every side.
    void PlayOneRoom(int round);

    std::map<std::string, std::unique_ptr<NetProcess>> procs;
    int timeoutMs = 2500;  // a peer that does not step this long is dropped
};

void MultiplayerDressedRoom::PlayOneRoom(int round) {
    SCOPED_TRACE("round " + std::to_string(round));
    const std::string tag = "r" + std::to_string(round) + "-";
    for (const Look& l : kLooks) Dressed(l, tag + l.name);
    NetProcess& host = *procs["Host"];
    EXPECT_EQ(host.Ask("press CreateRoomButton"), "pressed");
    EXPECT_EQ(host.Ask("until-scene RoomScene 30"), "RoomScene");
    host.Send("until-net slots 4 60");
    for (size_t i = 1; i < std::size(kLooks); ++i) Join(*procs[kLooks[i].name]);
    for (size_t i = 1; i < std::size(kLooks); ++i) procs[kLooks[i].name]->Send("until-net slots 4 60");
    for (auto& [n, p] : procs) EXPECT_EQ(p->Answer(90), "ok") << n;
    for (auto& [n, a] : All("ready on")) EXPECT_EQ(a, "ok") << n;
    for (auto& [n, a] : All("until-net ready 4 30")) EXPECT_EQ(a, "ok") << n;
    for (auto& [n, p] : procs)
        if (n != "Host") p->Send("until-scene MultiPlayer 60");
    EXPECT_EQ(host.Ask("frames 2"), "ok");
    EXPECT_EQ(host.Ask("press StartButton"), "pressed");
    EXPECT_EQ(host.Ask("until-scene MultiPlayer 60"), "MultiPlayer");
    for (auto& [n, p] : procs)
        if (n != "Host") {
            EXPECT_EQ(p->Answer(90), "MultiPlayer") << n;
        }
    for (auto& [n, a] : All("until-net dressed 4 60")) ASSERT_EQ(a, "ok") << n;
    All("net-wait 1");

    // Where every side has each car, at rest: the owner's own copy is the truth.
    std::map<std::string, std::map<int, Fields>> seen;
    for (auto& [n, a] : All("cars")) seen[n] = ByCar(a);
    for (const Look& owner : kLooks) {
        Fields& own = seen[owner.name][owner.car];
        auto at = Numbers(own["pos"]);
        ASSERT_EQ(at.size(), 3u) << owner.name;
        // The map's origin lies inside a building; no start position is near it.
        EXPECT_GT(std::hypot(at[0], at[2]), 20.0f) << owner.name << "'s car at " << own.at("pos");
        EXPECT_GT(at[1], -1.0f) << owner.name << "'s car sank: " << own.at("pos");
        EXPECT_LT(at[1], 3.0f) << owner.name << "'s car at " << own.at("pos");
        for (const Look& other : kLooks) {
            if (&other == &owner) continue;
            auto there = Numbers(seen[other.name][other.car]["pos"]);
            if (there.size() == 3) {
                EXPECT_GT(std::hypot(at[0] - there[0], at[2] - there[2]), 3.0f)
                    << owner.name << " and " << other.name << " share a start position";
            }
        }
    }
    for (auto& [side, cars] : seen) {
        ASSERT_EQ(cars.size(), std::size(kLooks)) << side;
        for (const Look& l : kLooks) {
            Fields& c = cars[l.car];
            SCOPED_TRACE(side + " sees " + l.name + "'s car");
            EXPECT_EQ(c["owned"], side == l.name ? "1" : "0");
            EXPECT_EQ(c["body"], l.body);
            EXPECT_EQ(c["paint"], l.body);  // drawn, not only known
            EXPECT_EQ(c["wrap"], std::to_string(l.wrap));
            EXPECT_EQ(c["rim"], std::to_string(l.rim));
            EXPECT_EQ(c["plate"], l.plate);
            auto wheels = Numbers(c["wheels"]);
            ASSERT_EQ(wheels.size(), 4u) << c["wheels"];
            for (size_t w = 0; w < 4; ++w)
                EXPECT_NEAR(wheels[w], w < 2 ? l.front : l.rear, 1e-4f) << "wheel " << w;
            auto here = Numbers(c["pos"]), there = Numbers(seen[l.name][l.car]["pos"]);
            if (here.size() == 3 && there.size() == 3) {
                EXPECT_LT(std::hypot(here[0] - there[0], here[2] - there[2]), 1.0f) << "far from its owner's";
            }
        }
    }

    // One picture a side, the camera raised over the start line: every car in its owner's paint.
    for (auto& [n, a] : All("camera 16 14")) EXPECT_EQ(a, "ok") << n;
    for (auto& [n, p] : procs) p->Send("shot " + dir + "/" + tag + n + ".png");
    for (auto& [n, p] : procs) EXPECT_EQ(p->Answer(90), "ok") << n;
    for (auto& [n, p] : procs) {
        ImageRGBA img;
        ASSERT_TRUE(ReadPng(dir + "/" + tag + n + ".png", img)) << n;
        for (const Look& l : kLooks) {
            long count = 0;
            for (int y = 0; y < img.height; ++y)
                for (int x = 0; x < img.width; ++x) count += l.paint(img.at(x, y)) ? 1 : 0;
            EXPECT_GT(count, 150) << n << "'s picture shows too little of " << l.name << "'s paint";
        }
    }

    // Everyone holds the throttle: every car moves on every side.
    for (auto& [n, a] : All("axis Throttle 1")) EXPECT_EQ(a, "ok") << n;
    // On a loaded machine a process that draws steps slowly, so the bar is low: a car at rest
    // does not creep 1 m, and a frozen one moves not at all.
    All("net-wait 6");
    std::map<std::string, std::map<int, Fields>> after;
    for (auto& [n, a] : All("cars")) after[n] = ByCar(a);
    for (auto& [side, cars] : after)
        for (const Look& l : kLooks) {
            auto from = Numbers(seen[side][l.car]["pos"]), to = Numbers(cars[l.car]["pos"]);
            ASSERT_EQ(to.size(), 3u);
            EXPECT_GT(std::hypot(to[0] - from[0], to[2] - from[2]), 1.0f)
                << l.name << "'s car stood still on " << side << "'s side";
        }
    for (auto& [n, a] : All("quit")) EXPECT_EQ(a, "bye") << n;
    procs.clear();
}

TEST_F(MultiplayerDressedRoom, EveryCarAtItsOwnStartDressedByItsOwnerAndMovingOnEverySide) {
    timeoutMs = 15000;  // a first picture drawn in software on a busy machine takes seconds
    const char* env = std::getenv("KAVREL_MP_ROUNDS");
    const int rounds = env ? std::max(1, std::atoi(env)) : 1;
    for (int r = 0; r < rounds && !HasFatalFailure(); ++r) PlayOneRoom(r);
}

TEST_F(MultiplayerDressedRoom, TheLobbysNameComputerDriversComingBackAndALostHostTold) {
    auto& server =
        Start("Server", "Server",
              {"--host", "--room", "Names", "--set", "net_max_players=3", "--set", "net_computer_drivers=2"});
    EXPECT_EQ(server.Ask("net-wait 1"), "ok");
    NetProcess& p = Start("Player", "Player");
    EXPECT_EQ(p.Ask("lobby"), "ok");
    EXPECT_EQ(p.Ask("until-scene Lobby 30"), "Lobby");
    EXPECT_EQ(p.Ask("frames 2"), "ok");
    // A new player's name is the stock one; what is typed is stored and shown in the room.
    EXPECT_NE(p.Ui("PlayerNameInput").find("text=\"Player\""), std::string::npos) << p.Ui("PlayerNameInput");
    EXPECT_EQ(p.Ask("input PlayerNameInput Sara").rfind("ok", 0), 0u);
    const std::string bot1 = ":" + ComputerDriverName(1) + ":", bot2 = ":" + ComputerDriverName(2) + ":";
    NetProcess& omid = Start("Omid", "Omid");
    EXPECT_EQ(omid.Ask("lobby"), "ok");
    EXPECT_EQ(omid.Ask("until-scene Lobby 30"), "Lobby");
    // Each joins while the others step, so nobody times out.
    for (NetProcess* joining : {&p, &omid}) {
        server.Send("net-wait 5");
        NetProcess& other = joining == &p ? omid : p;
        other.Send("net-wait 4");
        Join(*joining);
        joining->Send("net-wait 3");
        for (NetProcess* q : {&server, &other, joining}) EXPECT_EQ(q->Answer(), "ok");
    }
    p.Send("net-wait 1.5");
    omid.Send("net-wait 1.5");
    EXPECT_EQ(server.Ask("net-wait 1.5"), "ok");
    EXPECT_EQ(p.Answer(), "ok");
    EXPECT_EQ(omid.Answer(), "ok");
    // Three places and two computer drivers: the second player took the newer one's place.
    std::string room = server.Ask("slots");
    EXPECT_NE(room.find(bot1), std::string::npos) << room;
    EXPECT_EQ(room.find(bot2), std::string::npos) << room;
    EXPECT_NE(room.find(":Sara:not-ready:"), std::string::npos) << room;
    // That player leaves: the computer driver comes back to its place.
    server.Send("net-wait 3");
    p.Send("net-wait 3");
    EXPECT_EQ(omid.Ask("press ExitButton"), "pressed");
    EXPECT_EQ(omid.Ask("until-scene Lobby 20"), "Lobby");
    EXPECT_EQ(server.Answer(), "ok");
    EXPECT_EQ(p.Answer(), "ok");
    room = server.Ask("slots");
    EXPECT_NE(room.find(bot2), std::string::npos) << room;
    EXPECT_EQ(room.find(":Player:"), std::string::npos) << room;
    // Leaving on purpose is not a fault to tell of.
    EXPECT_EQ(omid.Ask("frames 2"), "ok");
    EXPECT_EQ(omid.Ask("notice"), "none");
    // The host dies: the player is back in the lobby and told why; its name is still there.
    p.Send("until-scene Lobby 20");
    server.Signal(SIGKILL);
    EXPECT_EQ(p.Answer(), "Lobby");
    EXPECT_EQ(p.Ask("frames 2"), "ok");
    std::string told = p.Ask("notice");
    EXPECT_NE(told.find(NetNotice::kHostLost), std::string::npos) << told;
    EXPECT_NE(p.Ui("PlayerNameInput").find("text=\"Sara\""), std::string::npos) << p.Ui("PlayerNameInput");
    EXPECT_EQ(p.Ask("quit"), "bye");
}

TEST_F(MultiplayerDressedRoom, APlayerWhoRejoinsAGameUnderWayIsReadyAndGetsAStartOfItsOwn) {
    timeoutMs = 15000;  // the peers wait for each other's processes to start
    auto& server = Start("Server", "Server", {"--host", "--room", "Again"});
    EXPECT_EQ(server.Ask("net-wait 0.5"), "ok");
    const Look& ana = kLooks[1];
    const Look& bahar = kLooks[2];
    NetProcess* a = &Dressed(ana, "Ana");
    NetProcess* b = &Dressed(bahar, "Bahar");
    // Whoever is not being driven steps, so nobody times out.
    auto joinWhileOthersStep = [&](NetProcess& joining, std::vector<NetProcess*> others) {
        for (NetProcess* o : others) o->Send("net-wait 4");
        Join(joining);
        joining.Send("net-wait 2");
        for (NetProcess* o : others) EXPECT_EQ(o->Answer(), "ok");
        EXPECT_EQ(joining.Answer(), "ok");
    };
    joinWhileOthersStep(*a, {&server, b});
    joinWhileOthersStep(*b, {&server, a});
    server.Send("until-scene MultiPlayer 30");
    server.Send("net-wait 6");  // on in the city while the players dress
    for (NetProcess* p : {a, b}) p->Send("ready on");
    for (NetProcess* p : {a, b}) p->Send("until-net dressed 2 40");
    EXPECT_EQ(server.Answer(), "MultiPlayer");
    EXPECT_EQ(server.Answer(), "ok");
    for (NetProcess* p : {a, b}) EXPECT_EQ(p->Answer(), "ok");
    for (NetProcess* p : {a, b}) EXPECT_EQ(p->Answer(), "ok");

    // Bahar's game ends, and Bahar comes back to the game under way.
    server.Send("net-wait 12");  // as long as a fresh process takes to its lobby
    a->Send("net-wait 12");
    EXPECT_EQ(b->Ask("quit"), "bye");
    procs.erase(bahar.name);
    b = &Start(bahar.name, "Bahar");
    EXPECT_EQ(b->Ask("lobby"), "ok");
    EXPECT_EQ(b->Ask("until-scene Lobby 30"), "Lobby");
    EXPECT_EQ(server.Answer(), "ok");
    EXPECT_EQ(a->Answer(), "ok");
    server.Send("net-wait 8");
    a->Send("net-wait 8");
    EXPECT_EQ(b->Ask("frames 2"), "ok");
    EXPECT_EQ(b->Ask("input AddressInput 127.0.0.1:" + std::to_string(gamePort)).rfind("ok", 0), 0u);
    EXPECT_EQ(b->Ask("press JoinAddressButton"), "pressed");
    EXPECT_EQ(b->Ask("until-net dressed 2 30"), "ok");
    b->Send("net-wait 2");
    EXPECT_EQ(server.Answer(), "ok");
    EXPECT_EQ(a->Answer(), "ok");
    EXPECT_EQ(b->Answer(), "ok");

    std::string room = server.Ask("slots");
    EXPECT_NE(room.find(":Ana:ready:"), std::string::npos) << room;
    EXPECT_NE(room.find(":Bahar:ready:"), std::string::npos) << room;
    for (NetProcess* p : {a, b}) {
        auto cars = ByCar(p->Ask("cars"));
        ASSERT_EQ(cars.size(), 2u);
        auto at = Numbers(cars[bahar.car]["pos"]), other = Numbers(cars[ana.car]["pos"]);
        ASSERT_EQ(at.size(), 3u);
        ASSERT_EQ(other.size(), 3u);
        EXPECT_GT(std::hypot(at[0], at[2]), 20.0f) << cars[bahar.car]["pos"];
        EXPECT_GT(std::hypot(at[0] - other[0], at[2] - other[2]), 3.0f) << "the rejoiner starts on Ana's car";
        EXPECT_EQ(cars[bahar.car]["paint"], bahar.body);
    }
}

}  // namespace
