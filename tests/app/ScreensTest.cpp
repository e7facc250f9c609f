// A new player's first play-through on the shipped game's console, launch to a room: buy a car,
// dress it, drive, take the missions, race, and open the lobby and a room. Every screen on the
// way is checked as laid out (no label over another label or over a button it is not part of,
// none outside its box or the screen), and no progress label is left over from the save.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "tests/app/NetProcess.hpp"
#include "tests/garage/GarageFlow.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/RunProcess.hpp"

using namespace kavrel;

namespace {

// A step of the play-through; `screen` names what is shown after it, to be checked.
struct Step {
    std::string command;
    std::string answer;  // empty: not compared; ending in '*': what it begins with
    std::string screen;
};

std::vector<Step> PlayThrough(const CatalogueData& cat) {
    test::FlowCars cars = test::PickFlowCars(cat);
    const std::string buy = cat.Cars[cat.carSpawnSort[cars.affordable]].CarName;
    std::vector<Step> s = {
        {"until-scene LoadGarage 60", "LoadGarage", "launch"},
        {"until-scene Garage 60", "Garage", ""},
        {"frames 30", "ok", "welcome"},
        {"press AlarmWindow/Window/Box/ok", "pressed", "hub"},
        // Buy: into the shop, to an affordable car, its buy window, bought and chosen.
        {"press CarShopButton", "pressed", ""},
        {test::kCarFrames, "ok", "shop"},
        {"press " + buy, "pressed", ""},
        {test::kCarFrames, "ok", ""},
        {"press BuyCarButton", "pressed", "buy window"},
        {"press CarBuyWindow/Box/Yes", "pressed", "bought"},
        {"press BuyCarButton", "pressed", ""},
        {test::kCarFrames, "ok", "hub with the car"},
        // The hub's windows.
        {"press ShopButton", "pressed", "shop window"},
        {"press MusicTab", "pressed", "shop window's music page"},
        {"press CloseShop", "pressed", ""},
        {"press SettingButton", "pressed", "settings"},
        {"press InputBindingsButton", "pressed", "settings' keys"},
        {"escape", "pressed InputBindingsClose", ""},
        {"escape", "pressed SettingClose", ""},
        {"press AboutMeButton", "pressed", "about"},
        {"escape", "pressed AboutMeClose", ""},
        {"press CameraButton", "pressed", ""},
        {"frames 30", "ok", "photo"},
        {"escape", "", ""},
        {"frames 30", "ok", "hub after the photo"},
        {"press UpgradeButton", "pressed", ""},
        {"frames 30", "ok", "upgrade"},
        {"escape", "", ""},
        {"frames 30", "ok", ""},
        // Dress: every panel of the customisation screen, and a rim bought.
        {"press CustomizeButton", "pressed", ""},
        {"frames 60", "ok", "customisation"},
    };
    for (const char* spot : {"Color", "Spring", "Pelak", "Spoiler", "Glass", "Decal", "FrontLight"}) {
        s.push_back({"press HotSpots/" + std::string(spot), "pressed", ""});
        s.push_back({"frames 60", "ok", std::string("customisation: ") + spot});
        s.push_back({"press Cancel", "pressed", ""});
        s.push_back({"frames 60", "ok", ""});
    }
    std::vector<Step> more = {
        {"press HotSpots/Sticker", "pressed", ""},
        {"frames 60", "ok", "customisation: Sticker"},
        {"press BackToCustom", "pressed", ""},
        {"frames 60", "ok", ""},
        {"press HotSpots/Rim", "pressed", ""},
        {"frames 60", "ok", "customisation: Rim"},
        {"press RimList/Rim5", "pressed", ""},
        {"press RimBuyButton", "pressed", "rim buy window"},
        {"press RimBuyWindow/Box/Yes", "pressed", ""},
        {"frames 60", "ok", "customisation after the rim"},
        {"escape", "", ""},
        {"frames 60", "ok", "hub after dressing"},
        // Drive: the game options, then the city by night.
        {"press StartButton", "pressed", "game options"},
        {"escape", "pressed SelectGameModeClose", ""},
        {"press StartButton", "pressed", ""},
        {"press nightButton", "pressed", "game options by night"},
        {"press SinglePlayerButton", "pressed", ""},
        {"until-scene map0 60", "map0", ""},
        {"frames 90", "ok", "city by night"},
        {"seconds 3", "ok", "city driving"},
        {"press ChallangeButton", "pressed", "challenges"},
        {"press ChallangeClose", "pressed", ""},
        {"press StopButon", "pressed", "pause"},
        {"press BenzinPanel", "pressed", "fuel window"},
        {"press BenzinClose", "pressed", ""},
        {"press pausePanelOptions", "pressed", "pause options"},
        {"escape", "pressed pausePanelOptionClose", ""},
        {"press pausePanelOptions", "pressed", ""},
        {"press InputBindingsButton", "pressed", "pause options' keys"},
        {"press InputBindingsClose", "pressed", ""},
        // The pause button on the HUD closes the options; Escape closes the pause as its resume does.
        {"press StopButon", "pressed", ""},
        {"escape", "pressed pausePanelResume", "city after the pause"},
        // Missions: each one's start panel.
        {"mission goto cargo", "ok cargo", ""},
        {"frames 30", "ok", "cargo offer"},
        // The offer can be turned down, by its own button or by Escape.
        {"escape", "pressed BarStartClose", ""},
        {"press BarStart", "not shown", ""},
        {"place PlayerCar at SpawnPoint", "ok", ""},
        {"frames 30", "ok", ""},
        {"mission goto parking", "ok parking", ""},
        {"frames 30", "ok", "parking offer"},
        // Race: setup, countdown, the race, the result.
        {"goto triggerStart(Clone)", "ok", ""},
        {"frames 30", "ok", "race setup"},
        {"slider RacersSlider 1", "ok 1", ""},
        {"slider LapSlider 1", "ok 1", ""},
        {"press StartRaceButton", "pressed", ""},
        {"frames 60", "ok", "race countdown"},
        {"frames 200", "ok", "race"},
        {"ui POS", "POS shown=1*", ""},
        {"autodrive on", "ok on", ""},
        {"seconds 400", "ok", ""},
        {"ui Result/POS", "POS shown=1*", "race result"},
        {"press CloseRaceButton", "pressed", ""},
        {"autodrive off", "ok off", ""},
        {"press StopButon", "pressed", ""},
        {"press pausePanelExit", "pressed", ""},
        {"until-scene Garage 60", "Garage", ""},
        {test::kCarFrames, "ok", "hub after the city"},
        // A room: the lobby, its search, a room of one's own.
        {"press StartButton", "pressed", ""},
        {"press MultiPlayerButton", "pressed", ""},
        {"until-scene Lobby 60", "Lobby", ""},
        {"frames 5", "ok", "lobby"},
        {"press FindRoomsButton", "pressed", ""},
        {"net-wait 1", "ok", "found rooms"},
        {"press CloseRoomsButton", "pressed", ""},
        {"press CreateRoomButton", "pressed", ""},
        {"until-scene RoomScene 30", "RoomScene", ""},
        {"frames 5", "ok", "room"},
    };
    s.insert(s.end(), more.begin(), more.end());
    return s;
}

class ScreensTest : public test::RoomProcessTest {
  protected:
    ScreensTest() : RoomProcessTest("screens") {}
    void TearDown() override { RemoveDirUnlessFailed(); }

    // Plays the steps at a window size, checking each named screen after its step.
    void Play(const std::string& size, std::vector<std::string> extra) {
        const CatalogueData& cat = Catalogue::Get();
        ASSERT_TRUE(cat.ok);
        std::vector<Step> steps = PlayThrough(cat);
        std::string script;
        std::vector<const Step*> order;
        std::vector<std::string> checks;  // what each answer line is
        for (const Step& s : steps) {
            script += s.command + "\n";
            order.push_back(&s);
            checks.push_back("");
            if (s.screen.empty()) continue;
            for (const char* c : {"layout", "ui loadingText"}) {
                // The launch is the loading screen: its progress is where it belongs.
                if (s.screen == "launch" && std::string(c) != "layout") continue;
                script += std::string(c) + "\n";
                order.push_back(&s);
                checks.push_back(c);
            }
        }
        script += "quit\n";
        std::string file = dir + "/script-" + size + ".txt";
        std::ofstream(file) << script;
        extra.insert(extra.end(), {"--size", size, "--script", file});
        auto r = test::RunProcess(Args("player-" + size, extra), "", dir);
        ASSERT_EQ(r.exitCode, 0) << r.err.substr(r.err.size() > 4000 ? r.err.size() - 4000 : 0);
        auto lines = test::AnswerLines(r.out);
        ASSERT_EQ(lines.size(), order.size() + 1) << r.out;
        EXPECT_EQ(lines.back(), "bye");
        for (size_t i = 0; i < order.size() && i < lines.size(); ++i) {
            const Step& s = *order[i];
            if (checks[i].empty()) {
                if (s.answer.empty()) continue;
                if (s.answer.back() == '*') {
                    size_t n = s.answer.size() - 1;
                    EXPECT_EQ(lines[i].substr(0, n), s.answer.substr(0, n)) << s.command;
                } else {
                    EXPECT_EQ(lines[i], s.answer) << s.command;
                }
            } else if (checks[i] == "layout") {
                EXPECT_EQ(lines[i], "ok") << size << ", " << s.screen;
            } else {
                // Progress belongs to the loading screen: on no other screen is it left showing.
                bool left = lines[i].find("shown=1") != std::string::npos &&
                            lines[i].find("text=\"\"") == std::string::npos;
                EXPECT_FALSE(left) << size << ", " << s.screen << ": " << lines[i];
            }
        }
    }
};

TEST_F(ScreensTest, AFirstPlayThroughAgainstTheSaveServiceLeavesEveryScreenTidyAt1280x720) {
    test::ServerProcess server;
    Play("1280x720",
         {"--set", "network=on", "--set", "service_url=" + server.BaseUrl(), "--set",
          "ca_file=" + test::TestCerts::Get().ca.string(), "--set", "api_key=" + server.apiKey()});
}

TEST_F(ScreensTest, EveryScreenIsTidyAt1920x1080) {
    Play("1920x1080", {});
}

}  // namespace
