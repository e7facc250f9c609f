// A dedicated host that fills its room with computer drivers, played by real `kavrel` processes
// on loopback: the player sees their slots, and in the city their dressed cars, which the host
// drives; a player who comes late sees them dressed the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "multiplayer/ComputerDrivers.hpp"
#include "tests/app/NetProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using test::NetProcess;

namespace {

struct Car {
    std::string look;  // every field of the record, without who drives it or where it is
    std::string plate;
    bool dressed = false;
    double x = 0, y = 0, z = 0;
};

// The cars of a `cars` answer, in the order the session spawned them.
std::vector<Car> ParseCars(const std::string& answer) {
    std::vector<Car> out;
    std::stringstream ss(answer);
    std::string part;
    while (std::getline(ss, part, '|')) {
        if (part.find("car=") == std::string::npos) continue;
        Car c;
        std::stringstream fields(part);
        std::string f;
        while (fields >> f) {
            auto eq = f.find('=');
            if (eq == std::string::npos) continue;
            std::string key = f.substr(0, eq), value = f.substr(eq + 1);
            if (key == "pos") {
                std::replace(value.begin(), value.end(), ',', ' ');
                std::stringstream(value) >> c.x >> c.y >> c.z;
            } else if (key != "owned" && key != "driven" && key != "kinematic" && key != "active") {
                c.look += f + " ";
            }
            if (key == "plate") c.plate = value;
            if (key == "dressed") c.dressed = value == "1";
        }
        out.push_back(c);
    }
    return out;
}

class MultiplayerComputerDrivers : public test::RoomProcessTest {
  protected:
    MultiplayerComputerDrivers() : RoomProcessTest("mp-bots") {}
    void TearDown() override {
        procs.clear();
        RemoveDirUnlessFailed();
    }
    NetProcess& Player(const std::string& name, int car, const std::string& plate) {
        procs.push_back(
            std::make_unique<NetProcess>(Args(name, {"--script", "-"}), dir + "/" + name + ".log"));
        NetProcess& p = *procs.back();
        const std::string c = std::to_string(car);
        for (std::string cmd :
             {"setting int SelectedCar " + c, "setting string GameServicePlayerName " + name,
              "set string IranPelak" + c + " " + plate})
            EXPECT_EQ(p.Ask(cmd).rfind("ok", 0), 0u) << name << ": " << cmd;
        EXPECT_EQ(p.Ask("lobby"), "ok");
        EXPECT_EQ(p.Ask("until-scene Lobby 20"), "Lobby");
        EXPECT_EQ(p.Ask("press FindRoomsButton"), "pressed");
        EXPECT_EQ(p.Ask("net-wait 1.5"), "ok");
        EXPECT_EQ(p.Ask("press JoinButton"), "pressed");
        return p;
    }

    std::vector<std::unique_ptr<NetProcess>> procs;
};

TEST_F(MultiplayerComputerDrivers, ADedicatedHostsComputerDriversShowInTheRoomAndDriveDressedInTheCity) {
    procs.push_back(std::make_unique<NetProcess>(
        Args("Server", {"--host", "--room", "Bots", "--set", "net_computer_drivers=2"}),
        dir + "/Server.log"));
    NetProcess& server = *procs.back();

    // The room: two computer drivers, ready, and the player who joined after them.
    NetProcess& ana = Player("Ana", 2, "12D34542");
    EXPECT_EQ(ana.Ask("until-scene RoomScene 20"), "RoomScene");
    EXPECT_EQ(ana.Ask("until-net slots 3 20"), "ok");
    EXPECT_EQ(ana.Ask("net-wait 1"), "ok");
    const std::string slots = ana.Ask("slots");
    for (std::string want : {"0:" + ComputerDriverName(1) + ":ready:",
                             "1:" + ComputerDriverName(2) + ":ready:", std::string("2:Ana:not-ready:2")})
        EXPECT_NE(slots.find(want), std::string::npos) << want << " in " << slots;
    EXPECT_EQ(ana.Ask("until-net ready 2 5"), "ok");
    // Only a host with its own player adds computer drivers.
    EXPECT_NE(ana.Ui("AddComputerButton").find("shown=0"), std::string::npos);

    // Ready, and the host starts at once; the player sees its car and the two computer drivers'.
    EXPECT_EQ(ana.Ask("press KavrelRoomPlayer2/ReadyButton"), "pressed");
    EXPECT_EQ(ana.Ask("until-scene MultiPlayer 30"), "MultiPlayer");
    EXPECT_EQ(ana.Ask("until-net dressed 3 30"), "ok");
    std::vector<Car> before = ParseCars(ana.Ask("cars"));
    ASSERT_EQ(before.size(), 3u);
    std::vector<size_t> bots;
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_TRUE(before[i].dressed) << i;
        if (before[i].plate != "12D34542") bots.push_back(i);
    }
    ASSERT_EQ(bots.size(), 2u);
    for (size_t i : bots) EXPECT_EQ(before[i].plate.size(), 8u) << before[i].look;  // a random plate

    // The host drives them: a few seconds later they are elsewhere.
    EXPECT_EQ(ana.Ask("net-wait 4"), "ok");
    std::vector<Car> after = ParseCars(ana.Ask("cars"));
    ASSERT_EQ(after.size(), 3u);
    for (size_t i : bots) {
        const double dx = after[i].x - before[i].x, dz = after[i].z - before[i].z;
        EXPECT_GT(dx * dx + dz * dz, 2.0 * 2.0) << before[i].look;
        EXPECT_EQ(after[i].look, before[i].look);
    }

    // A player who comes to the running game gets every car's record as the others see it (the
    // first player keeps stepping meanwhile, so the host does not time it out).
    ana.Send("until-net dressed 4 60");
    NetProcess& bahar = Player("Bahar", 4, "55B66677");
    EXPECT_EQ(bahar.Ask("until-scene MultiPlayer 30"), "MultiPlayer");
    EXPECT_EQ(bahar.Ask("until-net dressed 4 30"), "ok");
    EXPECT_EQ(ana.Answer(), "ok");
    // All 23 values of every car, in the session's order, the same on both.
    const std::string looks = ana.Ask("looks");
    EXPECT_EQ(std::count(looks.begin(), looks.end(), '|'), 3) << looks;
    EXPECT_EQ(bahar.Ask("looks"), looks);

    server.Signal(SIGTERM);
    EXPECT_EQ(server.Wait(), 0);
    const std::string log = server.Log();
    for (const char* line : {"Computer driver 1 joined", "Computer driver 2 joined", "All 3 players ready"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
}

}  // namespace
