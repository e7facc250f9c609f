// The way into the city and back, played by a script through the shipped executable: a new
// player buys a car, starts single player, reaches "map0" in it, drives, pauses, buys fuel and
// returns to the garage with the same car; then a timed test drive from the car shop.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "tests/app/HeadlessGame.hpp"
#include "tests/garage/GarageFlow.hpp"
#include "tests/support/AdService.hpp"
#include "tests/support/RunProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// A number in a `state` answer: `key=a,b,c`, component `i`.
double Field(const std::string& answer, const std::string& key, int i = 0) {
    size_t at = answer.find(key + "=");
    if (at == std::string::npos) return std::nan("");
    std::string rest = answer.substr(at + key.size() + 1);
    for (int k = 0; k < i; ++k) rest = rest.substr(rest.find(',') + 1);
    try {
        return std::stod(rest);
    } catch (...) {
        return std::nan("");
    }
}

// A command and what its answer must be: the exact line, or a check on it.
struct Step {
    std::string command;
    std::string answer;                             // exact, when `check` is empty
    std::function<bool(const std::string&)> check;  // given the answer
};

class CityFlowApp : public ::testing::Test {
  protected:
    void SetUp() override { dir = test::MakeTempDir("city-flow"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the steps in one process; returns the answers.
    std::vector<std::string> Play(const std::vector<Step>& steps, const std::string& frameTime = "") {
        std::string script;
        for (const auto& s : steps) script += s.command + "\n";
        script += "quit\n";
        const std::string file = dir + "/script.txt";
        if (std::FILE* f = std::fopen(file.c_str(), "w")) {
            std::fputs(script.c_str(), f);
            std::fclose(f);
        }
        std::vector<std::string> argv = test::HeadlessGame(dir, file);
        argv.insert(argv.end() - 2, extra.begin(), extra.end());  // before "--script FILE"
        if (!frameTime.empty()) argv.insert(argv.end(), {"--frame-time", frameTime});
        auto r = test::RunProcess(argv, "", dir);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        auto lines = test::AnswerLines(r.out);
        EXPECT_EQ(lines.size(), steps.size() + 1) << r.out;
        for (size_t i = 0; i < steps.size() && i < lines.size(); ++i) {
            if (steps[i].check)
                EXPECT_TRUE(steps[i].check(lines[i])) << steps[i].command << " answered " << lines[i];
            else
                EXPECT_EQ(lines[i], steps[i].answer) << steps[i].command;
        }
        return lines;
    }

    std::vector<std::string> extra;  // more arguments for the game

    static std::vector<Step> ToSteps(const std::vector<test::FlowStep>& flow) {
        std::vector<Step> s;
        for (const auto& f : flow) s.push_back({f.command, f.answer, {}});
        return s;
    }
    static std::function<bool(const std::string&)> Number(std::function<bool(double)> ok) {
        return [ok](const std::string& a) {
            try {
                return ok(std::stod(a));
            } catch (...) {
                return false;
            }
        };
    }

    std::string dir;
};

TEST_F(CityFlowApp, IntoTheCityAndBackWithTheSameCar) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    test::FlowCars cars = test::PickFlowCars(cat);
    const int index = cat.carSpawnSort[cars.affordable];
    const std::string name = cat.Cars[index].CarName;
    const std::string fuelKey = "Benzin_Car_" + std::to_string(index);
    std::vector<Step> s = ToSteps(test::FirstVisit(cat));
    std::vector<Step> city = {
        {"press StartButton", "pressed", {}},
        {"press SinglePlayerButton", "pressed", {}},
        {"get bool TimerPlaying", "false", {}},
        {"get string SingleMap", "map0", {}},
        {"until-scene map0 30", "map0", {}},
        {"frames 60", "ok", {}},
        {"get int SelectedCar", std::to_string(index), {}},
        // Fuel is saved from 2 s on, every 5 s.
        {"get float " + fuelKey, "absent", {}},
        {"seconds 2", "ok", {}},
        {"get float " + fuelKey, "", Number([](double v) { return v > 0; })},
        // Ten seconds on the throttle: the car is away from the spawn, at speed, and has burnt
        // fuel that the next saves keep.
        {"state PlayerCar", "",
         [](const std::string& a) { return a.find("speed=0.0 ") != std::string::npos; }},
        {"axis throttle 1", "ok", {}},
        {"seconds 10", "ok", {}},
        {"state PlayerCar", "", [](const std::string& a) { return Field(a, "speed") > 40; }},
        {"axis throttle 0", "ok", {}},
        {"seconds 5", "ok", {}},
        {"get float " + fuelKey, "", Number([](double v) { return v > 0; })},
        // The pause menu holds the game and its exit leads home.
        {"press StopButon", "pressed", {}},
        {"ui PausePanel/pausePanelExit/Label", "Label shown=1 text=\"خروج\"", {}},
        {"press pausePanelExit", "pressed", {}},
        {"until-scene Garage 30", "Garage", {}},
        {test::kCarFrames, "ok", {}},
        {"ui CubeDetail/CarName", "CarName shown=1 text=\"" + name + "\"", {}},
    };
    s.insert(s.end(), city.begin(), city.end());
    auto lines = Play(s);
    // The fuel saved after the drive is less than before it, and the car moved.
    const size_t before = s.size() - city.size() + 9, after = before + 7;
    ASSERT_GT(lines.size(), after);
    EXPECT_LT(std::stod(lines[after]), std::stod(lines[before])) << lines[before] << " then " << lines[after];
    const std::string& parked = lines[before + 1];
    const std::string& driven = lines[before + 4];
    EXPECT_GT(std::fabs(Field(driven, "position") - Field(parked, "position")) +
                  std::fabs(Field(driven, "position", 2) - Field(parked, "position", 2)),
              50)
        << parked << " then " << driven;
    EXPECT_LT(Field(driven, "fuel"), Field(parked, "fuel"));
}

TEST_F(CityFlowApp, ATestDriveCountsDownAndPausingHoldsIt) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    // The car shop opens on the first car of its browsing order.
    const std::string fuelKey = "Benzin_Car_" + std::to_string(cat.carSpawnSort[0]);
    // The test drive is a rewarded ad's, watched to its end.
    test::AdService ads(1);
    ASSERT_EQ(ads.Command("add drive --image " + ads.Picture("drive.png") +
                          " --headline Drive --action Go --click https://example.com/drive"),
              0);
    extra = ads.GameArgs();
    std::vector<Step> s = {
        {"until-scene Garage 60", "Garage", {}},
        {"frames 30", "ok", {}},
        {"press AlarmWindow/Window/Box/ok", "pressed", {}},
        {"press CarShopButton", "pressed", {}},
        {test::kCarFrames, "ok", {}},
        {"ad wait testdrive 30", "loaded", {}},
        {"press testDriveButton", "pressed", {}},
        {"seconds 1.5", "ok", {}},
        {"press AdClose", "pressed", {}},
        {"get bool TimerPlaying", "true", {}},
        {"until-scene map0 30", "map0", {}},
        {"frames 2", "ok", {}},
        {"ui timeEndText", "",
         [](const std::string& a) { return a.find("shown=1 text=\"01:5") != std::string::npos; }},
        {"press StopButon", "pressed", {}},
        {"ui timeEndText", "", [](const std::string& a) { return a.find("shown=1") != std::string::npos; }},
        {"frames 120", "ok", {}},
        {"ui timeEndText", "", [](const std::string& a) { return a.find("shown=1") != std::string::npos; }},
        {"press pausePanelResume", "pressed", {}},
        // A test drive burns no fuel, however hard it is driven.
        {"key w down", "ok", {}},
        {"seconds 6", "ok", {}},
        {"get float " + fuelKey, "", Number([](double v) { return v > 0; })},
        {"seconds 5", "ok", {}},
        {"get float " + fuelKey, "", Number([](double v) { return v > 0; })},
        {"key w up", "ok", {}},
        {"seconds 110", "ok", {}},
        {"ui timerEndPanel/Box/Message", "Message shown=1 text=\"زمان تست رانندگی تمام شد\"", {}},
    };
    // Long frames, so two minutes of game time pass quickly.
    auto lines = Play(s, "0.1");
    ASSERT_GE(lines.size(), 17u);
    // Paused, the clock does not move.
    EXPECT_EQ(lines[14], lines[16]);
    ASSERT_GE(lines.size(), 24u);
    EXPECT_EQ(lines[20], lines[22]);
}

TEST_F(CityFlowApp, AHandbrakeDriftInTheDriftPresetPaysCoins) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    std::vector<Step> s = ToSteps(test::FirstVisit(cat));
    test::FlowCars cars = test::PickFlowCars(cat);
    const int coins = 5000 - cat.Cars[cat.carSpawnSort[cars.affordable]].car_Cost;
    std::vector<Step> drift = {
        {"press StartButton", "pressed", {}},
        {"press DriftPlusButton", "pressed", {}},
        {"press SinglePlayerButton", "pressed", {}},
        {"until-scene map0 30", "map0", {}},
        {"frames 60", "ok", {}},
        {"axis throttle 1", "ok", {}},
        {"seconds 8", "ok", {}},
        {"axis steering 1", "ok", {}},
        {"axis handbrake 1", "ok", {}},
        {"seconds 0.3", "ok", {}},
        {"axis handbrake 0", "ok", {}},
        {"seconds 4", "ok", {}},
        {"axis steering 0", "ok", {}},
        {"axis throttle 0", "ok", {}},
        {"seconds 3", "ok", {}},
        // One coin a half-second tick of the streak, two ticks at least.
        {"get int Coins", "", Number([coins](double v) { return v >= coins + 2; })},
    };
    s.insert(s.end(), drift.begin(), drift.end());
    Play(s);
}

// Driven into a station, stopped, the engine switched off: the station's window sells litres at
// 20 coins each, and does not offer itself again until the car has left.
TEST_F(CityFlowApp, DrivingIntoAFuelStationBuysFuelForCoins) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    test::FlowCars cars = test::PickFlowCars(cat);
    const int index = cat.carSpawnSort[cars.affordable];
    const int coins = 5000 - cat.Cars[index].car_Cost;
    const std::string fuelKey = "Benzin_Car_" + std::to_string(index);
    auto shown = [](bool on) {
        return [on](const std::string& a) { return a.find(on ? "shown=1" : "shown=0") != std::string::npos; };
    };
    std::vector<Step> s = ToSteps(test::FirstVisit(cat));
    std::vector<Step> fuel = {
        {"set float " + fuelKey + " 30", "ok", {}},
        {"press StartButton", "pressed", {}},
        {"press SinglePlayerButton", "pressed", {}},
        {"until-scene map0 30", "map0", {}},
        {"seconds 3", "ok", {}},  // the first save has measured the room in the tank
        // On the station's pad short of its volume, facing along the pumps; in, and stop.
        {"place PlayerCar at Station0/BenzinTrigger -18 0.3 3 90", "ok", {}},
        {"frames 30", "ok", {}},
        {"ui FuelWindow/Box/helpLitr", "", shown(false)},
        {"axis throttle 1", "ok", {}},
        {"seconds 2.5", "ok", {}},
        {"axis throttle 0", "ok", {}},
        {"axis brake 1", "ok", {}},
        {"seconds 1.2", "ok", {}},
        {"axis brake 0", "ok", {}},
        {"frames 30", "ok", {}},
        {"state PlayerCar", "", [](const std::string& a) { return Field(a, "speed") < 2 * 3.6; }},
        // The engine still runs: the station asks for it to be switched off.
        {"ui ProblemWindow/Box/ProblemText", "ProblemText shown=1 text=\"خودرو را خاموش نمایید.\"", {}},
        {"ui FuelWindow/Box/helpLitr", "", shown(false)},
        {"key i down", "ok", {}},
        {"frames 2", "ok", {}},
        {"key i up", "ok", {}},
        {"frames 10", "ok", {}},
        {"ui ProblemWindow/Box/ProblemText", "", shown(false)},
        {"ui FuelWindow/Box/helpLitr", "", shown(true)},
        // Ten litres at 20 coins each.
        {"slider slid 10", "ok 10", {}},
        {"ui FuelWindow/Box/helpLitr", "helpLitr shown=1 text=\"10 لیتر / 200 سکه\"", {}},
        {"press buyBenzin", "pressed", {}},
        {"get int Coins", std::to_string(coins - 200), {}},
        {"get float " + fuelKey, "", Number([](double v) { return v > 39.5 && v <= 40; })},
        {"state PlayerCar", "", [](const std::string& a) { return std::fabs(Field(a, "fuel") - 40) < 0.5; }},
        // Still in the station, it is not offered again; out and back in, it is.
        {"frames 30", "ok", {}},
        {"ui FuelWindow/Box/helpLitr", "", shown(false)},
        {"place PlayerCar at Station0/BenzinTrigger -18 0.3 3 90", "ok", {}},
        {"frames 30", "ok", {}},
        {"place PlayerCar at Station0/BenzinTrigger 0 0.3 3 90", "ok", {}},
        {"frames 30", "ok", {}},
        {"ui FuelWindow/Box/helpLitr", "", shown(true)},
    };
    s.insert(s.end(), fuel.begin(), fuel.end());
    Play(s);
}

}  // namespace
