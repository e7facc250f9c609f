// The second city through the shipped game's console, against the real service on loopback:
// a new player buys a car, downloads the city from the game options, plays it and drives.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "catalogue/Catalogue.hpp"
#include "platform/core/Json.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/files/Signing.hpp"
#include "tests/app/HeadlessGame.hpp"
#include "tests/garage/GarageFlow.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/RunProcess.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

TEST(Map1v8FlowApp, DownloadAndPlayTheSecondCity) {
    test::TempDir dir;
    fs::create_directories(dir.path() / "maps");
    std::string key = (dir.path() / "studio.pem").string(), pub, error;
    ASSERT_TRUE(signing::GenerateKeyPair(key, pub, error)) << error;
    std::ifstream in(std::string(KAVREL_SOURCE_DIR) + "/data/bundles/map1v8/scenes/map1v8.json",
                     std::ios::binary);
    std::stringstream city;
    city << in.rdbuf();
    ASSERT_TRUE(
        AssetBundle::WriteSignedBundle((dir.path() / "maps" / "map1v8").string(), "map1v8", 1,
                                       Json::array({{{"name", "map1v8"}, {"file", "scenes/map1v8.json"}}}),
                                       {{"scenes/map1v8.json", city.str()}}, key, error))
        << error;
    test::ServerProcess server({{"KAVREL_SERVER_MAPS_DIR", (dir.path() / "maps").string()}});

    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    // The first visit's own checks assume no service; here only getting through it matters.
    std::vector<test::FlowStep> steps = test::FirstVisit(cat);
    const size_t firstVisit = steps.size();
    std::vector<test::FlowStep> more = {
        {"press StartButton", "pressed"},
        {"ui MapRow/downloadButton/Label", "Label shown=1 text=\"دریافت\""},
        {"press MapRow/mapButton", "not pressable"},
        {"press MapRow/downloadButton", "pressed"},
        {"net-wait 3", "ok"},
        {"press MapRow/downloadButton", "not shown"},
        {"press MapRow/mapButton", "pressed"},
        {"until-scene map1v8 60", "map1v8"},
        {"seconds 2", "ok"},
        {"autodrive on", "ok on"},
        {"seconds 8", "ok"},
    };
    steps.insert(steps.end(), more.begin(), more.end());
    std::string script;
    for (const auto& s : steps) script += s.command + "\n";
    script += "state PlayerCar\nquit\n";
    std::string file = (dir.path() / "script.txt").string();
    std::ofstream(file) << script;

    std::vector<std::string> argv = {KAVREL_BINARY_DIR "/kavrel",
                                     "--headless",
                                     "--data-dir",
                                     (dir.path() / "data").string(),
                                     "--set",
                                     "service_url=" + server.BaseUrl(),
                                     "--set",
                                     "ca_file=" + test::TestCerts::Get().ca.string(),
                                     "--set",
                                     "api_key=" + server.apiKey(),
                                     "--set",
                                     "bundle_public_key=" + pub,
                                     "--script",
                                     file};
    auto r = test::RunProcess(argv, "", dir.path().string());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    auto lines = test::AnswerLines(r.out);
    ASSERT_EQ(lines.size(), steps.size() + 2) << r.out;
    EXPECT_EQ(lines[0], "Garage");
    for (size_t i = firstVisit; i < steps.size(); ++i)
        EXPECT_EQ(lines[i], steps[i].answer) << steps[i].command;
    // Driving on its streets.
    const std::string& state = lines[steps.size()];
    size_t at = state.find("speed=");
    ASSERT_NE(at, std::string::npos) << state;
    EXPECT_GT(std::stod(state.substr(at + 6)), 10.0) << state;
    EXPECT_TRUE(fs::exists(dir.path() / "data" / "Maps" / "map1v8"));
}

}  // namespace
