// The second city's download from the garage's game options, against the real service on
// loopback: progress, the megabyte text, the check before the final name, the refusals, stop,
// leaving, no network, and playing the map once it is there.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <thread>

#include "platform/core/Config.hpp"
#include "platform/core/Json.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/files/Device.hpp"
#include "platform/files/Signing.hpp"
#include "shell/AssetbundleDownloader.hpp"
#include "tests/garage/GarageSceneFixture.hpp"
#include "tests/server/ServerHarness.hpp"
#include "tests/support/LoopbackServer.hpp"

using namespace kavrel;
namespace fs = std::filesystem;

namespace {

constexpr const char* kFailed = "دریافت انجام نشد. دوباره تلاش کنید.";

std::string ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class MapDownloadTest : public test::GarageSceneTest {
  protected:
    void SetUp() override {
        test::GarageSceneTest::SetUp();
        std::string pub, error;
        ASSERT_TRUE(signing::GenerateKeyPair(keys.path() / "studio.pem", pub, error)) << error;
        ASSERT_TRUE(signing::GenerateKeyPair(keys.path() / "other.pem", pub, error)) << error;
        Config::Set("bundle_public_key", signing::PublicKeyOf(keys.path() / "studio.pem", error));
        Config::Set("ca_file", test::TestCerts::Get().ca.string());
        fs::create_directories(served.path() / "maps");
        good = Pack("studio.pem");
        Serve(good);
        server = std::make_unique<test::ServerProcess>(std::map<std::string, std::string>{
            {"KAVREL_SERVER_MAPS_DIR", (served.path() / "maps").string()}});
        Config::Set("service_url", server->BaseUrl());
    }
    void TearDown() override {
        for (const char* k : {"bundle_public_key", "ca_file", "service_url", "network", "map_max_bytes"})
            Config::Unset(k);
    }

    // The city's bundle, signed with one of this test's keys.
    std::string Pack(const std::string& key) {
        std::string file = (keys.path() / ("bundle-" + key)).string(), error;
        Json scenes = Json::array({{{"name", "map1v8"}, {"file", "scenes/map1v8.json"}}});
        std::string city =
            ReadAll(std::string(KAVREL_SOURCE_DIR) + "/data/bundles/map1v8/scenes/map1v8.json");
        EXPECT_TRUE(AssetBundle::WriteSignedBundle(file, "map1v8", 1, scenes, {{"scenes/map1v8.json", city}},
                                                   (keys.path() / key).string(), error))
            << error;
        return ReadAll(file);
    }
    void Serve(const std::string& bytes) {
        std::ofstream out(served.path() / "maps" / "map1v8", std::ios::binary | std::ios::trunc);
        out << bytes;
    }

    std::string finalFile() const { return Device::persistentDataPath() + "/Maps/map1v8"; }
    std::string tempFile() const { return finalFile() + "temp"; }
    AssetbundleDownloader& maps() { return *FindObjectOfType<AssetbundleDownloader>(true); }
    FastDownloader& downloader() { return *maps().downloader; }
    std::string caption() { return Obj("MapRow/downloadButton/Label").get<Text>()->text; }
    std::string sizeText() { return Obj("MapRow/downloadSizeText").get<Text>()->text; }
    bool shown(const char* name) { return Obj(name).activeInHierarchy(); }

    void OpenOptions() {
        OpenGarage();
        hub().StartGame();
        engine->Step();
    }
    // Steps frames at the wall clock's pace until `done` or the time runs out.
    bool StepUntil(const std::function<bool()>& done, double seconds = 20) {
        auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            engine->Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return true;
    }
    bool Download() {
        EXPECT_TRUE(Press("MapRow/downloadButton"));
        EXPECT_EQ(caption(), "توقف");
        return StepUntil([&] { return downloader().finished && !downloader().downloading; });
    }

    test::TempDir keys, served;
    std::string good;
    std::unique_ptr<test::ServerProcess> server;
};

TEST_F(MapDownloadTest, DownloadsChecksAndPlaysTheMap) {
    OpenOptions();
    EXPECT_FALSE(Obj("MapRow/mapButton").get<Button>()->interactable);
    EXPECT_TRUE(shown("MapRow/downloadButton"));
    EXPECT_EQ(caption(), "دریافت");
    ASSERT_TRUE(Download());
    EXPECT_EQ(ReadAll(finalFile()), good);
    EXPECT_FALSE(fs::exists(tempFile()));
    EXPECT_TRUE(Obj("MapRow/mapButton").get<Button>()->interactable);
    for (const char* hidden :
         {"MapRow/downloadButton", "MapRow/downloadSizeText", "MapRow/mapDownloadProgress"})
        EXPECT_FALSE(shown(hidden)) << hidden;
    EXPECT_FLOAT_EQ(Obj("MapRow/mapDownloadProgress").get<Slider>()->value(), 100.f);

    ASSERT_TRUE(Press("MapRow/mapButton"));
    EXPECT_EQ(PlayerStore::GetString(Keys::SingleMap), "map1v8");
    EXPECT_FALSE(PlayerStore::GetBool(Keys::TimerPlaying, true));
    EXPECT_EQ(PlayerStore::GetInt(Keys::SelectedCar, -1), shared().carGarageId);
    ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "map1v8"; }));
    engine->StepFrames(3);
    EXPECT_NE(Automation::Find("Decks/BridgeSpan"), nullptr);
}

TEST_F(MapDownloadTest, WithTheFilePresentTheListShowsNoDownload) {
    fs::create_directories(fs::path(finalFile()).parent_path());
    std::ofstream(finalFile(), std::ios::binary) << good;
    OpenOptions();
    EXPECT_TRUE(Obj("MapRow/mapButton").get<Button>()->interactable);
    EXPECT_FALSE(shown("MapRow/downloadButton"));
}

TEST_F(MapDownloadTest, ABundleThatFailsItsCheckIsDeletedAndCanBeFetchedAgain) {
    struct Case {
        const char* what;
        std::function<void()> serve;
    };
    const std::vector<Case> cases = {
        {"truncated", [&] { Serve(good.substr(0, good.size() - 5000)); }},
        {"corrupted",
         [&] {
             std::string bad = good;
             bad[bad.size() - 100] ^= 0x20;
             Serve(bad);
         }},
        {"signed by another key", [&] { Serve(Pack("other.pem")); }},
        {"unsigned",
         [&] {
             std::string file = (keys.path() / "unsigned").string();
             AssetBundle::WriteSceneBundle(
                 file, "map1v8", Json::array({{{"name", "map1v8"}, {"file", "scenes/map1v8.json"}}}),
                 {{"scenes/map1v8.json", "{}"}});
             Serve(ReadAll(file));
         }},
        {"over the size cap",
         [&] {
             Serve(good);
             Config::Set("map_max_bytes", "100000");
         }},
    };
    OpenOptions();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.serve();
        ASSERT_TRUE(Download());
        EXPECT_FALSE(fs::exists(finalFile()));
        EXPECT_FALSE(fs::exists(tempFile()));
        EXPECT_FALSE(downloader().lastError.empty());
        EXPECT_EQ(caption(), "دریافت");
        EXPECT_EQ(sizeText(), kFailed);
        EXPECT_TRUE(shown("MapRow/downloadButton"));
        EXPECT_FALSE(Obj("MapRow/mapButton").get<Button>()->interactable);
        Config::Unset("map_max_bytes");
    }
    // The studio's bundle again: the next try starts from zero and lands.
    Serve(good);
    ASSERT_TRUE(Download());
    EXPECT_EQ(ReadAll(finalFile()), good);
    EXPECT_TRUE(Obj("MapRow/mapButton").get<Button>()->interactable);
}

TEST_F(MapDownloadTest, StoppingOrLeavingMidDownloadDeletesThePartialFile) {
    // A service that sends 54,321,000 of 60,000,000 bytes and then holds on.
    test::LoopbackServer slow([](const test::SeenRequest&) {
        test::Answer a;
        a.body.assign(60000000, 'k');
        a.chunkBytes = 54321000;
        a.chunkPauseSeconds = 60;
        return a;
    });
    Config::Set("service_url", slow.url(""));
    OpenOptions();
    ASSERT_TRUE(Press("MapRow/downloadButton"));
    ASSERT_TRUE(StepUntil([&] { return downloader().bytes == "54"; }, 90));
    engine->StepFrames(3);  // the service holds on here
    EXPECT_EQ(sizeText(), "54 مگابایت ");
    EXPECT_TRUE(fs::exists(tempFile()));
    EXPECT_NEAR(Obj("MapRow/mapDownloadProgress").get<Slider>()->value(), 90.5f, 0.5f);

    // The button again stops it.
    ASSERT_TRUE(Press("MapRow/downloadButton"));
    EXPECT_EQ(caption(), "دریافت");
    EXPECT_FALSE(downloader().downloading);
    EXPECT_FALSE(fs::exists(tempFile()));
    EXPECT_FALSE(fs::exists(finalFile()));

    // Closing the options window keeps a download going; leaving the garage ends it.
    ASSERT_TRUE(Press("MapRow/downloadButton"));
    ASSERT_TRUE(StepUntil([&] { return downloader().bytes == "54"; }, 90));
    hub().StartGame();
    engine->StepFrames(2);
    EXPECT_TRUE(downloader().downloading);
    EXPECT_TRUE(fs::exists(tempFile()));
    SceneManager::LoadScene("LoadGarage");
    engine->StepFrames(2);
    EXPECT_FALSE(fs::exists(tempFile()));
    EXPECT_FALSE(fs::exists(finalFile()));
}

TEST_F(MapDownloadTest, WithoutNetworkTheListSaysSo) {
    Config::Set("network", "off");
    OpenOptions();
    EXPECT_FALSE(shown("MapRow/downloadButton"));
    EXPECT_EQ(sizeText(), "اینترنت متصل نیست .");
    EXPECT_FALSE(Obj("MapRow/mapButton").get<Button>()->interactable);
}

}  // namespace
