// The game's screens drawn off-screen by the shipped executable and compared with stored
// pictures. After an intended change to how something looks, run
// scripts/update-reference-images.sh and look at the new pictures before committing them.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "platform/files/Image.hpp"
#include "tests/app/HeadlessGame.hpp"
#include "tests/garage/GarageFlow.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/LoopbackServer.hpp"
#include "tests/support/RunProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

const char* const kReferences = KAVREL_SOURCE_DIR "/tests/app/pictures";

struct Picture {
    std::string name;
    // A region drawn differently on purpose each run (the loading tip is picked at random),
    // in pixels from the top-left; empty: none.
    int ignoreX0 = 0, ignoreY0 = 0, ignoreX1 = -1, ignoreY1 = -1;
};

// Blanks a region in both pictures, so only the rest is compared.
void Blank(ImageRGBA& img, const Picture& p) {
    for (int y = p.ignoreY0; y <= p.ignoreY1; ++y)
        for (int x = p.ignoreX0; x <= p.ignoreX1; ++x)
            if (uint8_t* px = img.at(x, y)) px[0] = px[1] = px[2] = 0;
}

class PictureTest : public ::testing::Test {
  protected:
    void SetUp() override { dir = test::MakeTempDir("pictures"); }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the steps (answers are checked up to the shots) at 640x360; `settings` replace the
    // default of no network.
    void Run(const std::vector<test::FlowStep>& steps,
             const std::vector<std::string>& settings = {"--set", "network=off"}) {
        std::string script;
        for (auto& s : steps) script += s.command + "\n";
        script += "quit\n";
        std::vector<std::string> argv = {KAVREL_BINARY_DIR "/kavrel",
                                         "--headless",
                                         "--size",
                                         "640x360",
                                         "--data-dir",
                                         dir + "/data",
                                         "--script",
                                         "-"};
        argv.insert(argv.end(), settings.begin(), settings.end());
        auto r = test::RunProcess(argv, script, dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto lines = test::AnswerLines(r.out);
        ASSERT_EQ(lines.size(), steps.size() + 1) << r.out;
        for (size_t i = 0; i < steps.size(); ++i) {
            if (!steps[i].answer.empty()) {
                EXPECT_EQ(lines[i], steps[i].answer) << steps[i].command;
            }
        }
    }

    void Compare(const Picture& p) {
        std::string shot = dir + "/" + p.name + ".png",
                    ref = std::string(kReferences) + "/" + p.name + ".png";
        ImageRGBA got, want;
        std::string why;
        ASSERT_TRUE(ReadPng(shot, got, &why)) << why;
        EXPECT_EQ(got.width, 640);
        EXPECT_EQ(got.height, 360);
        if (std::getenv("KAVREL_UPDATE_REFERENCES")) {
            ASSERT_TRUE(WritePng(ref, got, &why)) << why;
            GTEST_SKIP() << "wrote " << ref;
        }
        ASSERT_TRUE(ReadPng(ref, want, &why)) << why << " (scripts/update-reference-images.sh makes it)";
        Blank(got, p);
        Blank(want, p);
        // Small differences in rounding are allowed; a moved or missing widget is not.
        ImageDifference d = CompareImages(got, want, 12);
        EXPECT_LT(d.share(), 0.005) << p.name << ": " << d.Describe() << "; this run's picture: " << shot;
        if (d.share() >= 0.005) keepDir = true;
    }

    // Keeps this run's pictures when one differed, and says where.
    void KeepOnDifference() {
        if (!keepDir) return;
        std::string kept = dir + "-kept";
        std::filesystem::remove_all(kept);
        std::filesystem::rename(dir, kept);
        std::filesystem::create_directories(dir);
        ADD_FAILURE() << "this run's pictures are kept in " << kept;
    }

    // A shot of the screen as it stands, named `name`, to compare.
    test::FlowStep Shot(const std::string& name) { return {"shot " + dir + "/" + name + ".png", "ok"}; }

    std::string dir;
    bool keepDir = false;
};

// The owned car chosen, as a returning player has it.
const std::vector<test::FlowStep> kReturning = {
    {"set int YourCars1 1", "ok"},
    {"set int SavedCar 1", "ok"},
    {"set int Coins 100000", "ok"},
    {"set int Diamonds 100", "ok"},
};

TEST_F(PictureTest, LoadingScreenShopWithItsListAndGarageWithTheChosenCar) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    std::vector<test::FlowStep> steps = {
        {"until-scene LoadGarage 60", "LoadGarage"},
        {"frames 3", "ok"},
        {"shot " + dir + "/loading.png", "ok"},
    };
    // The first visit as a new player plays it, with the shop shot once its first car stands.
    // It ends by starting a race; the pictures stay in the garage.
    std::vector<test::FlowStep> visit = test::FirstVisit(cat);
    while (!visit.empty() && visit.back().command == "press StartButton") visit.pop_back();
    bool shopShot = false;
    for (const test::FlowStep& s : visit) {
        steps.push_back(s);
        if (!shopShot && s.command == test::kCarFrames) {
            steps.push_back({"shot " + dir + "/shop.png", "ok"});
            shopShot = true;
        }
    }
    steps.push_back({test::kCarFrames, "ok"});
    steps.push_back({"shot " + dir + "/garage.png", "ok"});
    Run(steps);
    if (HasFatalFailure()) return;
    Compare({"loading", 0, 250, 639, 310});
    Compare({"shop"});
    Compare({"garage"});
    if (keepDir) {
        std::string kept = dir + "-kept";
        std::filesystem::rename(dir, kept);
        std::filesystem::create_directories(dir);
        ADD_FAILURE() << "this run's pictures are kept in " << kept;
    }
}

// The garage room with a car on its turntable, and the city behind the player's car by day, at
// dusk, by night (low beams on) and in rain, at each graphics level.
TEST_F(PictureTest, GarageAndCityAtEachGraphicsLevelByDayDuskNightAndRain) {
    struct Look {
        std::string name;
        int time, weather;
    };
    const Look looks[] = {{"day", 0, 0}, {"dusk", 2, 0}, {"night", 1, 0}, {"rain", 0, 2}};
    std::vector<Picture> pictures;
    for (int level = 0; level < 3; ++level) {
        const std::string lv = std::to_string(level);
        const std::vector<test::FlowStep> owned = {
            {"set int YourCars1 1", "ok"},
            {"set int SavedCar 1", "ok"},
            {"set int Graphic " + lv, "ok"},
        };
        std::vector<test::FlowStep> garage = owned;
        for (const test::FlowStep& s :
             std::vector<test::FlowStep>{{"until-scene Garage 60", "Garage"},
                                         {test::kCarFrames, "ok"},
                                         {"shot " + dir + "/garage-" + lv + ".png", "ok"}})
            garage.push_back(s);
        Run(garage);
        if (HasFatalFailure()) return;
        pictures.push_back({"garage-" + lv});
        for (const Look& look : looks) {
            std::vector<test::FlowStep> city = owned;
            const std::string name = "city-" + look.name + "-" + lv;
            for (const test::FlowStep& s :
                 std::vector<test::FlowStep>{{"set int GameTimes " + std::to_string(look.time), "ok"},
                                             {"set int WeatherGame " + std::to_string(look.weather), "ok"},
                                             {"until-scene Garage 60", "Garage"},
                                             {"frames 30", "ok"},
                                             {"press StartButton", "pressed"},
                                             {"press SinglePlayerButton", "pressed"},
                                             {"until-scene map0 40", "map0"},
                                             {"frames 120", "ok"},
                                             // Parking lights, then the low beams.
                                             {"key l down", "ok"},
                                             {"frames 2", "ok"},
                                             {"key l up", "ok"},
                                             {"key k down", "ok"},
                                             {"frames 2", "ok"},
                                             {"key k up", "ok"},
                                             {"frames 30", "ok"},
                                             {"shot " + dir + "/" + name + ".png", "ok"}})
                city.push_back(s);
            Run(city);
            if (HasFatalFailure()) return;
            pictures.push_back({name});
        }
    }
    for (const Picture& p : pictures) Compare(p);
    if (keepDir) {
        std::string kept = dir + "-kept";
        std::filesystem::rename(dir, kept);
        std::filesystem::create_directories(dir);
        ADD_FAILURE() << "this run's pictures are kept in " << kept;
    }
}

// The launch's save under way, with a service that takes the request and never answers: the
// busy sign over its progress text.
TEST_F(PictureTest, TheLaunchSaveShowsItsBusySign) {
    const auto& certs = test::TestCerts::Get();
    test::LoopbackServer service([](const test::SeenRequest&) { return test::Answer{.neverAnswer = true}; },
                                 certs.cert.string(), certs.key.string());
    Run({{"until-scene FirstScene 30", "FirstScene"},
         {"frames 3", "ok"},
         {"ui loadingIcon", "loadingIcon shown=1"},
         Shot("saving")},
        {"--set", "network=on", "--set", "service_url=" + service.url(), "--set", "api_key=k", "--set",
         "ca_file=" + certs.ca.string()});
    if (HasFatalFailure()) return;
    // The progress text counts the steps done.
    Compare({"saving", 0, 220, 639, 250});
    KeepOnDifference();
}

// Every screen of the garage a player reaches: the welcome, the hub's windows, the photo mode,
// the upgrades, the game options, and the customisation with each of its panels.
TEST_F(PictureTest, EveryGarageScreen) {
    std::vector<test::FlowStep> steps = kReturning;
    std::vector<std::string> names;
    auto shot = [&](const std::string& name) {
        steps.push_back(Shot(name));
        names.push_back(name);
    };
    for (const test::FlowStep& s : std::vector<test::FlowStep>{
             {"del SavedCar", "ok"}, {"until-scene Garage 60", "Garage"}, {"frames 30", "ok"}})
        steps.push_back(s);
    shot("welcome");
    for (const test::FlowStep& s : std::vector<test::FlowStep>{{"press AlarmWindow/Window/Box/ok", "pressed"},
                                                               {"set int SavedCar 1", "ok"},
                                                               {"press CarShopButton", "pressed"},
                                                               {test::kCarFrames, "ok"},
                                                               {"press BuyCarButton", "pressed"},
                                                               {test::kCarFrames, "ok"}})
        steps.push_back(s);
    shot("hub");
    struct Window {
        std::string open, name, close;
    };
    for (const Window& w : std::vector<Window>{{"press ShopButton", "shop-window", "press CloseShop"},
                                               {"press SettingButton", "settings", "escape"},
                                               {"press AboutMeButton", "about", "escape"},
                                               {"press StartButton", "game-options", "press StartButton"}}) {
        steps.push_back({w.open, "pressed"});
        steps.push_back({"frames 2", "ok"});
        shot(w.name);
        steps.push_back({w.close, ""});
        steps.push_back({"frames 2", "ok"});
    }
    for (const char* screen : {"CameraButton", "UpgradeButton"}) {
        steps.push_back({std::string("press ") + screen, "pressed"});
        steps.push_back({"frames 30", "ok"});
        shot(screen[0] == 'C' ? "photo" : "upgrade");
        steps.push_back({"escape", ""});
        steps.push_back({"frames 30", "ok"});
    }
    steps.push_back({"press CustomizeButton", "pressed"});
    steps.push_back({"frames 60", "ok"});
    shot("customise");
    for (const char* spot :
         {"Color", "Spring", "Pelak", "Spoiler", "Glass", "Decal", "FrontLight", "Rim", "Sticker"}) {
        steps.push_back({"press HotSpots/" + std::string(spot), "pressed"});
        steps.push_back({"frames 60", "ok"});
        shot("customise-" + std::string(spot));
        steps.push_back({"escape", ""});
        steps.push_back({"frames 60", "ok"});
    }
    Run(steps);
    if (HasFatalFailure()) return;
    for (const std::string& n : names) Compare({n});
    KeepOnDifference();
}

// The city's pause and its windows, by day. A mission's offer and a race's panels are left to
// the layout check: their distances and the cars behind them change from run to run.
TEST_F(PictureTest, TheCityPauseAndItsWindows) {
    std::vector<test::FlowStep> steps = kReturning;
    std::vector<std::string> names;
    auto shot = [&](const std::string& name) {
        steps.push_back(Shot(name));
        names.push_back(name);
    };
    for (const test::FlowStep& s : std::vector<test::FlowStep>{
             {"until-scene Garage 60", "Garage"},
             {"frames 30", "ok"},
             {"press StartButton", "pressed"},
             {"press SinglePlayerButton", "pressed"},
             {"until-scene map0 40", "map0"},
             {"frames 120", "ok"},
         })
        steps.push_back(s);
    steps.push_back({"press StopButon", "pressed"});
    steps.push_back({"frames 2", "ok"});
    shot("city-pause");
    for (const test::FlowStep& s :
         std::vector<test::FlowStep>{{"press BenzinPanel", "pressed"}, {"frames 2", "ok"}})
        steps.push_back(s);
    shot("city-fuel");
    for (const test::FlowStep& s : std::vector<test::FlowStep>{
             {"press BenzinClose", "pressed"}, {"press pausePanelOptions", "pressed"}, {"frames 2", "ok"}})
        steps.push_back(s);
    shot("city-pause-options");
    for (const test::FlowStep& s :
         std::vector<test::FlowStep>{{"press InputBindingsButton", "pressed"}, {"frames 2", "ok"}})
        steps.push_back(s);
    shot("city-pause-keys");
    Run(steps);
    if (HasFatalFailure()) return;
    for (const std::string& n : names) Compare({n});
    KeepOnDifference();
}

// A car with a police bar in the city: the bar dark until the button is pressed ten seconds
// in, lit red and blue, then dark again.
TEST_F(PictureTest, ThePoliceBarDarkThenLitThenDarkAgain) {
    Run({{"set int YourCars1 1", "ok"},
         {"set int SavedCar 1", "ok"},
         {"set int PoliceLights1 1", "ok"},
         {"until-scene Garage 60", "Garage"},
         {"frames 30", "ok"},
         {"press StartButton", "pressed"},
         {"press SinglePlayerButton", "pressed"},
         {"until-scene map0 40", "map0"},
         {"seconds 11", "ok"},
         {"press PoliceButton", "pressed"},
         {"frames 30", "ok"},
         {"shot " + dir + "/police-on.png", "ok"},
         {"press PoliceButton", "pressed"},
         {"frames 30", "ok"},
         {"shot " + dir + "/police-off.png", "ok"}});
    if (HasFatalFailure()) return;
    Compare({"police-on"});
    Compare({"police-off"});
    // The bar is small in the picture, under the comparison's tolerance: lit and dark must
    // still tell apart.
    ImageRGBA on, off;
    std::string why;
    ASSERT_TRUE(ReadPng(dir + "/police-on.png", on, &why)) << why;
    ASSERT_TRUE(ReadPng(dir + "/police-off.png", off, &why)) << why;
    EXPECT_GT(CompareImages(on, off, 12).share(), 0.001) << "the bar looks the same lit and dark";
}

TEST_F(PictureTest, ShotWritesAPictureOfTheAskedSizeOrSaysWhyNot) {
    struct Case {
        std::vector<std::string> size;
        std::string file;
        int width, height;
        std::string answer;
    };
    for (const Case& c :
         std::vector<Case>{{{"--size", "320x200"}, "small.png", 320, 200, "ok"},
                           {{}, "default.png", 1280, 720, "ok"},
                           {{"--size", "320x200"}, "no/such/folder/x.png", 0, 0, "error: "},
                           {{"--size", "320x200"}, "", 0, 0, "error: shot needs a file name"}}) {
        SCOPED_TRACE(c.file);
        std::string path = c.file.empty() ? "" : dir + "/" + c.file;
        std::vector<std::string> argv = test::HeadlessGame(dir, "-");
        argv.insert(argv.end(), c.size.begin(), c.size.end());
        auto r = test::RunProcess(argv, "frames 2\nshot " + path + "\necho alive\nquit\n", dir);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        auto lines = test::AnswerLines(r.out);
        ASSERT_EQ(lines.size(), 4u) << r.out;
        EXPECT_EQ(lines[1].substr(0, c.answer.size()), c.answer);
        EXPECT_EQ(lines[2], "alive");  // the game goes on after a failed shot
        if (c.width == 0) continue;
        ImageRGBA img;
        std::string why;
        ASSERT_TRUE(ReadPng(path, img, &why)) << why;
        EXPECT_EQ(img.width, c.width);
        EXPECT_EQ(img.height, c.height);
    }
}

TEST_F(PictureTest, WithoutOffscreenDrawingShotSaysWhyAndTheGameGoesOn) {
    // No EGL vendor to be found: as on a machine without Mesa.
    auto r = test::RunProcess(
        {"/usr/bin/env", "__EGL_VENDOR_LIBRARY_FILENAMES=/nonexistent.json", KAVREL_BINARY_DIR "/kavrel",
         "--headless", "--data-dir", dir + "/data", "--set", "network=off", "--script", "-"},
        "shot " + dir + "/x.png\nframes 2\necho alive\nquit\n", dir);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = test::AnswerLines(r.out);
    ASSERT_EQ(lines.size(), 4u) << r.out;
    EXPECT_EQ(lines[0].rfind("error: ", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("EGL"), std::string::npos) << lines[0];
    EXPECT_EQ(lines[2], "alive");
    EXPECT_FALSE(std::filesystem::exists(dir + "/x.png"));
}

TEST_F(PictureTest, BadSizesAreRefusedBeforeTheGameStarts) {
    for (const char* size : {"0x0", "640", "640x", "x360", "99999x10", "-5x100", "64ox360"}) {
        auto r = test::RunProcess({KAVREL_BINARY_DIR "/kavrel", "--headless", "--size", size, "--version"},
                                  "", dir);
        EXPECT_EQ(r.exitCode, 2) << size;
        EXPECT_NE(r.err.find("--size"), std::string::npos) << size;
    }
}

}  // namespace
