// Rooms played by real `kavrel` processes over ENet on loopback through the console: a player's
// room and a dedicated host, discovery, ready and start, every car dressed from its owner's store
// on every side and driven, and a killed host. A late joiner, a dropped player and a host that
// leaves are held in one process by tests/multiplayer/SharedCityTest.cpp.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/NetProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using test::NetProcess;

namespace {

struct Look {
    int car;
    const char* body;  // RRGGBBAA
    int rim;
    const char* plate;
    const char* stickers;
    float front, rear;
};

class MultiplayerFlow : public test::RoomProcessTest {
  protected:
    MultiplayerFlow() : RoomProcessTest("mp-flow") {}
    void TearDown() override {
        procs.clear();
        RemoveDirUnlessFailed();
    }
    NetProcess& Player(const std::string& name, const Look& look) {
        procs[name] = std::make_unique<NetProcess>(Args(name, {"--script", "-"}), dir + "/" + name + ".log");
        NetProcess& p = *procs[name];
        std::string c = std::to_string(look.car);
        for (std::string cmd :
             {"setting int SelectedCar " + c, "setting string GameServicePlayerName " + name,
              "set int RimCar" + c + " " + std::to_string(look.rim),
              "set color Car" + c + "Color " + look.body, "set string IranPelak" + c + " " + look.plate,
              "set string Stickers" + c + " " + look.stickers,
              "set float FrontHeight" + c + " " + std::to_string(look.front),
              "set float RearHeight" + c + " " + std::to_string(look.rear)})
            EXPECT_EQ(p.Ask(cmd).rfind("ok", 0), 0u) << name << ": " << cmd;
        EXPECT_EQ(p.Ask("lobby"), "ok");
        EXPECT_EQ(p.Ask("until-scene Lobby 20"), "Lobby");
        EXPECT_EQ(p.Ask("frames 2"), "ok");
        return p;
    }
    // One car's fields in a `cars` answer, by car id.
    static std::map<int, std::string> CarsById(const std::string& answer) {
        std::map<int, std::string> out;
        std::stringstream ss(answer);
        std::string part;
        while (std::getline(ss, part, '|')) {
            auto at = part.find("car=");
            if (at == std::string::npos) continue;
            out[std::stoi(part.substr(at + 4))] = part;
        }
        return out;
    }
    static void ExpectDressedAs(const std::string& car, const Look& l) {
        for (std::string want :
             {std::string("dressed=1"), "rim=" + std::to_string(l.rim), std::string("body=") + l.body,
              std::string("plate=") + l.plate, std::string("stickers=") + l.stickers})
            EXPECT_NE(car.find(want), std::string::npos) << want << " in " << car;
        std::ostringstream f, r;
        f << "front=" << l.front;
        r << "rear=" << l.rear;
        EXPECT_NE(car.find(f.str()), std::string::npos) << car;
        EXPECT_NE(car.find(r.str()), std::string::npos) << car;
    }
    // Discovery, then the found room's join button.
    static void FindAndJoin(NetProcess& p) {
        EXPECT_EQ(p.Ask("press FindRoomsButton"), "pressed");
        EXPECT_EQ(p.Ask("net-wait 1.5"), "ok");
        EXPECT_EQ(p.Ask("press JoinButton"), "pressed");
    }

    // Host and guest from the lobby into the shared city, both cars dressed on both sides.
    void IntoTheCity(NetProcess& host, NetProcess& guest) {
        EXPECT_EQ(host.Ask("press CreateRoomButton"), "pressed");
        EXPECT_EQ(host.Ask("until-scene RoomScene 20"), "RoomScene");
        host.Send("until-net slots 2 30");
        FindAndJoin(guest);
        EXPECT_EQ(guest.Ask("until-scene RoomScene 20"), "RoomScene");
        EXPECT_EQ(guest.Ask("until-net slots 2 20"), "ok");
        EXPECT_EQ(host.Answer(), "ok");
        guest.Send("net-wait 1");
        EXPECT_EQ(host.Ask("net-wait 1"), "ok");
        EXPECT_EQ(guest.Answer(), "ok");
        EXPECT_EQ(guest.Ask("press KavrelRoomPlayer1/ReadyButton"), "pressed");
        guest.Send("until-net ready 2 30");
        EXPECT_EQ(host.Ask("until-net ready 1 10"), "ok");
        EXPECT_EQ(host.Ask("press KavrelRoomPlayer0/ReadyButton"), "pressed");
        EXPECT_EQ(host.Ask("until-net ready 2 10"), "ok");
        EXPECT_EQ(host.Ask("net-wait 1"), "ok");
        EXPECT_EQ(guest.Answer(), "ok");
        guest.Send("until-scene MultiPlayer 30");
        EXPECT_EQ(host.Ask("press StartButton"), "pressed");
        EXPECT_EQ(host.Ask("until-scene MultiPlayer 20"), "MultiPlayer");
        EXPECT_EQ(guest.Answer(), "MultiPlayer");
        guest.Send("until-net dressed 2 30");
        EXPECT_EQ(host.Ask("until-net dressed 2 30"), "ok");
        EXPECT_EQ(guest.Answer(), "ok");
    }
    // The four wheel heights of car `id` in a `cars` answer.
    static std::vector<float> Wheels(NetProcess& p, int id) {
        std::string car = CarsById(p.Ask("cars"))[id];
        std::vector<float> out(4, NAN);
        auto at = car.find(" wheels=");
        EXPECT_NE(at, std::string::npos) << car;
        if (at != std::string::npos) {
            EXPECT_EQ(std::sscanf(car.c_str() + at + 8, "%f,%f,%f,%f", &out[0], &out[1], &out[2], &out[3]), 4)
                << car;
        }
        return out;
    }

    std::map<std::string, std::unique_ptr<NetProcess>> procs;
};

const Look kHostLook{2, "FF0000FF", 3, "12D34542", "1,0,0,0,0,0,0,0,0,2", -0.3f, -0.2f};
const Look kGuestLook{4, "00FF00FF", 5, "55B66677", "0,3,0,0,0,0,0,0,0,0", -0.15f, -0.35f};

TEST_F(MultiplayerFlow, APlayersRoomFromDiscoveryToTheCityAndAKilledHost) {
    NetProcess& host = Player("Host", kHostLook);
    NetProcess& guest = Player("Guest", kGuestLook);

    EXPECT_EQ(host.Ask("press CreateRoomButton"), "pressed");
    EXPECT_EQ(host.Ask("until-scene RoomScene 20"), "RoomScene");
    host.Send("until-net slots 2 30");  // the host keeps stepping while the guest finds it
    FindAndJoin(guest);
    EXPECT_EQ(guest.Ask("until-scene RoomScene 20"), "RoomScene");
    EXPECT_EQ(guest.Ask("until-net slots 2 20"), "ok");
    EXPECT_EQ(host.Answer(), "ok");
    // The guest's name and car, and its slot index, follow its slot.
    guest.Send("net-wait 1");
    EXPECT_EQ(host.Ask("net-wait 1"), "ok");
    EXPECT_EQ(guest.Answer(), "ok");
    EXPECT_EQ(host.Ask("slots"), "0:Host:not-ready:2 | 1:Guest:not-ready:4");

    // The host's own slot has no kick button; the guest's has, on the host only.
    EXPECT_EQ(host.Ask("frames 2"), "ok");
    EXPECT_NE(host.Ui("KavrelRoomPlayer0/KickButton").find("shown=0"), std::string::npos);
    EXPECT_NE(host.Ui("KavrelRoomPlayer1/KickButton").find("shown=1"), std::string::npos);

    EXPECT_EQ(guest.Ask("press KavrelRoomPlayer1/ReadyButton"), "pressed");
    guest.Send("until-net ready 2 30");
    EXPECT_EQ(host.Ask("until-net ready 1 10"), "ok");
    EXPECT_EQ(host.Ask("frames 2"), "ok");
    EXPECT_NE(host.Ui("StartButton").find("در انتظار اعضا ..."), std::string::npos);
    // Ready toggled twice reads "not ready" again.
    for (auto [want, caption] : {std::pair{"2", "آماده ام"}, {"1", "آماده نیستم"}, {"2", "آماده ام"}}) {
        EXPECT_EQ(host.Ask("press KavrelRoomPlayer0/ReadyButton"), "pressed");
        EXPECT_EQ(host.Ask(std::string("until-net ready ") + want + " 10"), "ok");
        EXPECT_EQ(host.Ask("frames 2"), "ok");
        EXPECT_NE(host.Ui("KavrelRoomPlayer0/ReadyButton").find(caption), std::string::npos) << caption;
    }
    // The host keeps stepping, so its last change goes out.
    EXPECT_EQ(host.Ask("net-wait 1"), "ok");
    EXPECT_EQ(guest.Answer(), "ok");
    EXPECT_NE(host.Ui("StartButton").find("ورود به شهر"), std::string::npos);

    guest.Send("until-scene MultiPlayer 30");
    EXPECT_EQ(host.Ask("press StartButton"), "pressed");
    EXPECT_EQ(host.Ask("until-scene MultiPlayer 20"), "MultiPlayer");
    EXPECT_EQ(guest.Answer(), "MultiPlayer");

    // Each side dresses both cars from their owners' stores.
    guest.Send("until-net dressed 2 30");
    EXPECT_EQ(host.Ask("until-net dressed 2 30"), "ok");
    EXPECT_EQ(guest.Answer(), "ok");
    for (NetProcess* p : {&host, &guest}) {
        auto cars = CarsById(p->Ask("cars"));
        ASSERT_EQ(cars.size(), 2u);
        ExpectDressedAs(cars[kHostLook.car], kHostLook);
        ExpectDressedAs(cars[kGuestLook.car], kGuestLook);
        // Each player drives their own car; the other's follows what its owner sends.
        for (auto& [id, car] : cars) {
            bool mine = car.find(" owned=1") != std::string::npos;
            EXPECT_NE(car.find(mine ? " driven=1 kinematic=0" : " driven=0 kinematic=1"), std::string::npos)
                << car;
        }
    }

    // Both hold the throttle: each drives its own car, and each sees the other's move too.
    auto positions = [](NetProcess& p) {
        std::map<int, std::pair<float, float>> at;
        for (auto& [id, car] : CarsById(p.Ask("cars"))) {
            float x = 0, y = 0, z = 0;
            auto pos = car.find(" pos=");
            EXPECT_EQ(std::sscanf(car.c_str() + pos + 5, "%f,%f,%f", &x, &y, &z), 3) << car;
            at[id] = {x, z};
        }
        return at;
    };
    auto hostBefore = positions(host), guestBefore = positions(guest);
    for (NetProcess* p : {&host, &guest}) EXPECT_EQ(p->Ask("axis throttle 1"), "ok");
    guest.Send("net-wait 2");
    EXPECT_EQ(host.Ask("net-wait 2"), "ok");
    EXPECT_EQ(guest.Answer(), "ok");
    for (NetProcess* p : {&host, &guest}) EXPECT_EQ(p->Ask("axis throttle 0"), "ok");
    for (auto [p, before] : {std::pair{&host, hostBefore}, {&guest, guestBefore}}) {
        for (auto& [id, now] : positions(*p)) {
            float moved = std::hypot(now.first - before[id].first, now.second - before[id].second);
            EXPECT_GT(moved, 3.0f) << "car " << id << " on " << (p == &host ? "the host" : "the guest");
        }
    }

    // A killed host sends its client back to the lobby.
    guest.Send("until-scene Lobby 20");
    host.Signal(SIGKILL);
    EXPECT_EQ(guest.Answer(), "Lobby");
    EXPECT_EQ(guest.Ask("frames 2"), "ok");
    EXPECT_NE(guest.Ask("notice").find("ارتباط با میزبان قطع شد."), std::string::npos);
    EXPECT_EQ(guest.Ask("net"), "offline connections=0 spawned=0");
    EXPECT_EQ(guest.Ask("quit"), "bye");
}

TEST_F(MultiplayerFlow, ADedicatedHostStartsWhenEveryoneIsReadyAndStopsOnSigterm) {
    auto server =
        std::make_unique<NetProcess>(Args("Server", {"--host", "--room", "LAN"}), dir + "/Server.log");
    NetProcess& a = Player("Ana", kHostLook);
    NetProcess& b = Player("Bahar", kGuestLook);

    FindAndJoin(a);
    EXPECT_EQ(a.Ask("until-scene RoomScene 20"), "RoomScene");
    a.Send("until-net slots 2 30");
    FindAndJoin(b);
    EXPECT_EQ(b.Ask("until-net slots 2 20"), "ok");
    EXPECT_EQ(a.Answer(), "ok");

    // A dedicated host's slots start at 0: Ana joined first. The indices follow the slots.
    b.Send("net-wait 1");
    EXPECT_EQ(a.Ask("net-wait 1"), "ok");
    EXPECT_EQ(b.Answer(), "ok");
    EXPECT_EQ(a.Ask("press KavrelRoomPlayer0/ReadyButton"), "pressed");
    a.Send("until-scene MultiPlayer 30");
    EXPECT_EQ(b.Ask("frames 2"), "ok");
    EXPECT_EQ(b.Ask("press KavrelRoomPlayer1/ReadyButton"), "pressed");
    EXPECT_EQ(b.Ask("until-scene MultiPlayer 30"), "MultiPlayer");
    EXPECT_EQ(a.Answer(), "MultiPlayer");

    b.Send("until-net dressed 2 30");
    EXPECT_EQ(a.Ask("until-net dressed 2 30"), "ok");
    EXPECT_EQ(b.Answer(), "ok");
    for (NetProcess* p : {&a, &b}) {
        auto cars = CarsById(p->Ask("cars"));
        ASSERT_EQ(cars.size(), 2u);
        ExpectDressedAs(cars[kHostLook.car], kHostLook);
        ExpectDressedAs(cars[kGuestLook.car], kGuestLook);
    }

    server->Signal(SIGTERM);
    EXPECT_EQ(server->Wait(), 0);
    std::string log = server->Log();
    for (const char* line :
         {"Dedicated host: room LAN", "Player 1 joined", "Player 2 joined", "All 2 players ready",
          "Game started in MultiPlayer with 2 players", "Dedicated host: stopping"})
        EXPECT_NE(log.find(line), std::string::npos) << line << "\n" << log;
    EXPECT_EQ(a.Ask("until-scene Lobby 20"), "Lobby");
}

}  // namespace

TEST_F(MultiplayerFlow, TheOwnersAirSuspensionMovesTheirCarOnTheOtherPlayersScreen) {
    NetProcess& host = Player("Host", kHostLook);
    NetProcess& guest = Player("Guest", kGuestLook);
    const std::string car = std::to_string(kGuestLook.car);
    for (std::string cmd : {"set bool UsePeno" + car + " true", "set int SelectedCarMulti " + car})
        EXPECT_EQ(guest.Ask(cmd).rfind("ok", 0), 0u) << cmd;
    IntoTheCity(host, guest);

    // Before: the other side shows the guest's car on its stored stance.
    auto before = Wheels(host, kGuestLook.car);
    EXPECT_NEAR(before[0], kGuestLook.front, 1e-3f);
    EXPECT_NEAR(before[2], kGuestLook.rear, 1e-3f);

    // The guest lowers the front on the air suspension with its panel open.
    EXPECT_EQ(guest.Ask("press PenomaticButton"), "pressed");
    EXPECT_EQ(guest.Ask("press FrontUp"), "pressed");
    host.Send("net-wait 2");
    EXPECT_EQ(guest.Ask("net-wait 2"), "ok");
    EXPECT_EQ(host.Answer(), "ok");
    EXPECT_EQ(guest.Ask("press FrontUpRelease"), "pressed");
    host.Send("net-wait 1.5");
    EXPECT_EQ(guest.Ask("net-wait 1.5"), "ok");
    EXPECT_EQ(host.Answer(), "ok");

    auto own = Wheels(guest, kGuestLook.car), seen = Wheels(host, kGuestLook.car);
    EXPECT_LT(own[0], kGuestLook.front - 0.1f) << "the owner's front did not come down";
    for (size_t w = 0; w < 4; ++w) EXPECT_NEAR(seen[w], own[w], 0.02f) << "wheel " << w;
    EXPECT_NEAR(seen[2], kGuestLook.rear, 1e-3f) << "the rear was not touched";
    // The host's own car stays as it was.
    auto hostCar = Wheels(guest, kHostLook.car);
    EXPECT_NEAR(hostCar[0], kHostLook.front, 1e-3f);
    EXPECT_NEAR(hostCar[2], kHostLook.rear, 1e-3f);
    EXPECT_EQ(guest.Ask("quit"), "bye");
    EXPECT_EQ(host.Ask("quit"), "bye");
}
