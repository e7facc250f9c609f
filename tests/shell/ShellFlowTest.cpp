#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "city/CityMap.hpp"
#include "content/Content.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/Time.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/files/Device.hpp"
#include "platform/files/Signing.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/SaveManager.hpp"
#include "shell/AssetBundleWorker.hpp"
#include "shell/SceneLoad.hpp"
#include "shell/SceneZero.hpp"
#include "shell/ScenesLoader.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class ShellFlowTest : public ::testing::Test {
  protected:
    void SetUp() override {
        Config::Set("network", "off");
        RegisterGameContent();
        logId = Log::AddListener([this](LogType, const std::string& l) { lines.push_back(l); });
        engine->AddFrameEndHook([this] {
            std::string s = SceneManager::ActiveSceneName();
            if (scenes.empty() || scenes.back() != s) scenes.push_back(s);
        });
    }
    void TearDown() override {
        Log::RemoveListener(logId);
        Config::Unset("network");
        Config::Unset("bundle_public_key");
        // A bundle left open would keep its scenes registered for the next test.
        if (AssetBundleWorker::assetLoaded) AssetBundleWorker::assetLoaded->Unload(false);
        AssetBundleWorker::assetLoaded.reset();
    }
    bool logged(const std::string& l) const {
        return std::find(lines.begin(), lines.end(), l) != lines.end();
    }
    void stepUntil(const std::string& scene, double maxSeconds = 30) {
        double end = Time::time() + maxSeconds;
        while (SceneManager::ActiveSceneName() != scene && Time::time() < end) engine->Step();
    }
    // The downloadable city as its bundle carries it, signed by a key of this test's that the
    // game is told to trust (or by `otherKey`, which it is not told of).
    std::string writeSignedMap(bool otherKey = false) {
        std::string key = engine.dir() + (otherKey ? "/other.pem" : "/signing.pem"), pub, error;
        if (!std::filesystem::exists(key)) {
            EXPECT_TRUE(signing::GenerateKeyPair(key, pub, error)) << error;
        }
        if (!otherKey) Config::Set("bundle_public_key", signing::PublicKeyOf(key, error));
        std::ifstream in(std::string(KAVREL_SOURCE_DIR) + "/data/bundles/map1v8/scenes/map1v8.json");
        std::stringstream city;
        city << in.rdbuf();
        std::string file = Device::persistentDataPath() + "/Maps/map1v8";
        Json scenes = Json::array({{{"name", "map1v8"}, {"file", "scenes/map1v8.json"}}});
        EXPECT_TRUE(AssetBundle::WriteSignedBundle(file, "map1v8", 1, scenes,
                                                   {{"scenes/map1v8.json", city.str()}}, key, error))
            << error;
        return file;
    }
    void load(const std::string& scene) {
        SceneManager::LoadScene(scene);
        engine->Step();
    }

    test::TestEngine engine;
    std::vector<std::string> lines;
    std::vector<std::string> scenes;
    int logId = 0;
};

TEST_F(ShellFlowTest, LaunchReachesTheGarageWithoutNetwork) {
    load("GPGScene");
    stepUntil("Garage");
    EXPECT_EQ(scenes, (std::vector<std::string>{"GPGScene", "FirstScene", "LoadGarage", "Garage"}));
    EXPECT_EQ(SystemServices::requestedPermissions(),
              (std::vector<std::string>{"android.permission.MANAGE_EXTERNAL_STORAGE",
                                        "android.permission.READ_EXTERNAL_STORAGE",
                                        "android.permission.WRITE_EXTERNAL_STORAGE"}));
    EXPECT_TRUE(Device::screenNeverSleep());
    ASSERT_NE(SaveManager::instance, nullptr);
    EXPECT_TRUE(SaveManager::instance->netError);
    // One save manager, kept across the scene changes.
    EXPECT_EQ(FindObjectsOfType<SaveManager>(true).size(), 1u);
}

TEST_F(ShellFlowTest, NoNetworkWaitsThreeSecondsInFirstScene) {
    load("FirstScene");
    // 2.9 seconds stay just below the three second wait, and 0.2 more make 3.1, just past it. The
    // single step after that lets the scene change happen.
    engine->StepSeconds(2.9);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "FirstScene");
    engine->StepSeconds(0.2);
    engine->Step();
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadGarage");
}

TEST_F(ShellFlowTest, LeavingFirstSceneEarlyIsNotFollowedToTheGarage) {
    load("FirstScene");
    engine->StepSeconds(1.0);
    load("Lobby");
    // With the first second this makes 5 seconds, so a wait still pending from FirstScene would
    // have run out by now.
    engine->StepSeconds(4.0);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Lobby");
}

TEST_F(ShellFlowTest, ProgressBarShowsRawProgressThenFullBeforeActivation) {
    load("LoadGarage");
    auto* loader = FindObjectOfType<ScenesLoader>();
    ASSERT_NE(loader, nullptr);
    Ref<Slider> bar = loader->loadingProgbar;
    std::vector<float> values;
    while (SceneManager::ActiveSceneName() == "LoadGarage" && Time::time() < 10) {
        engine->Step();
        // The step may have replaced the scene, so the bar is read only while its own scene is
        // still active.
        if (bar && SceneManager::ActiveSceneName() == "LoadGarage") values.push_back(bar->value());
    }
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Garage");
    // Nothing during the first second, then raw progress below 0.9, then full.
    std::vector<float> distinct;
    // Merges equal neighbours: 0, 0, 0.3, 0.3, 1 becomes 0, 0.3, 1.
    for (float v : values)
        if (distinct.empty() || distinct.back() != v) distinct.push_back(v);
    // Three values mean that at least one lies between empty and full, so the loop below has
    // something to check.
    ASSERT_GE(distinct.size(), 3u);
    EXPECT_FLOAT_EQ(distinct.front(), 0.0f);
    EXPECT_FLOAT_EQ(distinct.back(), 1.0f);
    for (size_t i = 1; i + 1 < distinct.size(); ++i) {
        EXPECT_GT(distinct[i], 0.0f);
        EXPECT_LT(distinct[i], 0.9f);
    }
}

TEST_F(ShellFlowTest, TipIsOneOfTheLoadingScreensTips) {
    load("LoadGarage");
    auto* loader = FindObjectOfType<ScenesLoader>();
    engine->Step();
    ASSERT_TRUE(loader->Helper);
    EXPECT_NE(std::find(loader->Helps.begin(), loader->Helps.end(), loader->Helper->text),
              loader->Helps.end());
}

TEST_F(ShellFlowTest, LoadSingleWithoutSingleMapOpensMap0) {
    // A stored map name would choose another target, so the case only holds while the key is
    // absent.
    ASSERT_FALSE(PlayerStore::HasKey("SingleMap"));
    load("LoadSingle");
    stepUntil("map0", 10);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "map0");
}

TEST_F(ShellFlowTest, MultiplayerTargetFillsTheBarAndStays) {
    load("LoadGarage");
    auto* loader = FindObjectOfType<ScenesLoader>();
    FindObjectOfType<SceneZero>()->setEnabled(false);  // keep the scene's own target out of it
    loader->LoadScene("Multiplayer");
    engine->StepSeconds(3);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "LoadGarage");
    EXPECT_FLOAT_EQ(loader->loadingProgbar->value(), 1.0f);
    EXPECT_TRUE(logged("Open Online Scene"));
}

TEST_F(ShellFlowTest, MissingBundleFallsBackToTheGarage) {
    PlayerStore::SetString("SingleMap", "map1v8");
    // No file is written for this name, so opening the bundle has to fail.
    load("LoadSingle");
    stepUntil("Garage", 10);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Garage");
    EXPECT_TRUE(logged("No Scenes Found "));
    EXPECT_EQ(AssetBundleWorker::assetLoaded, nullptr);
}

TEST_F(ShellFlowTest, BundleStaysOpenUntilTheGarageLoads) {
    std::string file = writeSignedMap();
    PlayerStore::SetString("SingleMap", "map1v8");
    load("LoadSingle");
    stepUntil("map1v8", 10);
    ASSERT_EQ(SceneManager::ActiveSceneName(), "map1v8");
    ASSERT_NE(AssetBundleWorker::assetLoaded, nullptr);
    auto first = AssetBundleWorker::assetLoaded;

    // A second city visit reuses the open bundle, even with the file gone.
    std::filesystem::rename(file, file + ".away");
    load("LoadSingle");
    stepUntil("map1v8", 10);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "map1v8");
    EXPECT_EQ(AssetBundleWorker::assetLoaded, first);

    // Back to the garage closes it; the next visit opens the file again.
    std::filesystem::rename(file + ".away", file);
    load("LoadGarage");
    stepUntil("Garage", 10);
    EXPECT_EQ(AssetBundleWorker::assetLoaded, nullptr);
    EXPECT_FALSE(first->isOpen());
    EXPECT_FALSE(SceneManager::IsRegistered("map1v8"));
    load("LoadSingle");
    stepUntil("map1v8", 10);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "map1v8");
    ASSERT_NE(AssetBundleWorker::assetLoaded, nullptr);
    EXPECT_NE(AssetBundleWorker::assetLoaded, first);
}

TEST_F(ShellFlowTest, TheDownloadedCityOpensAsACity) {
    writeSignedMap();
    PlayerStore::SetString("SingleMap", "map1v8");
    load("LoadSingle");
    stepUntil("map1v8", 10);
    ASSERT_EQ(SceneManager::ActiveSceneName(), "map1v8");
    engine->StepFrames(3);
    Scene* map = SceneManager::GetActiveScene();
    // The bundle's own city, with the city game's loading screen and scene flow around it.
    auto* setup = FindObjectOfType<CityMapSetup>();
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->ok()) << (setup->faults().empty() ? "" : setup->faults().front());
    EXPECT_NE(map->find("Decks/BridgeSpan"), nullptr);
    ASSERT_NE(map->find("SceneLoad"), nullptr);
    EXPECT_NE(map->find("SceneLoad")->get<SceneLoad>(), nullptr);
    EXPECT_NE(map->find("Canvas/loadingUI"), nullptr);

    load("LoadGarage");
    stepUntil("Garage", 10);
    EXPECT_EQ(AssetBundleWorker::assetLoaded, nullptr);
    EXPECT_FALSE(SceneManager::IsRegistered("map1v8"));
}

TEST_F(ShellFlowTest, ABundleNotSignedByTheStudioNeverOpens) {
    struct Case {
        const char* what;
        std::function<std::string()> write;
    };
    const std::vector<Case> cases = {
        {"unsigned",
         [this] {
             writeSignedMap();  // trust this test's key
             std::string file = Device::persistentDataPath() + "/Maps/map1v8";
             Json scenes = Json::array({{{"name", "map1v8"}, {"file", "scenes/map1v8.json"}}});
             EXPECT_TRUE(
                 AssetBundle::WriteSceneBundle(file, "map1v8", scenes, {{"scenes/map1v8.json", "{}"}}));
             return file;
         }},
        {"signed by another key",
         [this] {
             writeSignedMap();
             return writeSignedMap(true);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string file = c.write();
        lines.clear();
        PlayerStore::SetString("SingleMap", "map1v8");
        load("LoadSingle");
        stepUntil("Garage", 10);
        EXPECT_EQ(SceneManager::ActiveSceneName(), "Garage");
        EXPECT_TRUE(logged("No Scenes Found "));
        EXPECT_FALSE(SceneManager::IsRegistered("map1v8"));
        // Put aside, so the map list offers a fresh download.
        EXPECT_FALSE(std::filesystem::exists(file));
        EXPECT_TRUE(std::filesystem::exists(file + ".refused"));
        std::filesystem::remove(file + ".refused");
    }
}

TEST_F(ShellFlowTest, DamagedBundleFallsBackToTheGarage) {
    std::string file = Device::persistentDataPath() + "/Maps/map1v8";
    // An ofstream does not create missing folders, so Maps has to be made first.
    std::filesystem::create_directories(std::filesystem::path(file).parent_path());
    {
        std::ofstream out(file);
        // Here the file exists and can be opened; it is the text after the first line that cannot
        // be parsed. The inner block closes the stream, so the text is on disk before loading.
        out << "KAVREL-BUNDLE 1\n{not json";
    }
    PlayerStore::SetString("SingleMap", "map1v8");
    load("LoadSingle");
    stepUntil("Garage", 10);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "Garage");
    EXPECT_TRUE(logged("No Scenes Found "));
}

TEST_F(ShellFlowTest, StoreSurvivesARestart) {
    load("GPGScene");
    stepUntil("Garage");
    PlayerStore::SetInt("Coins", 4321);
    PlayerStore::SetString("SingleMap", "map0");
    // No save call stands between the writes and the restart, so the store has to keep both values
    // without one.
    engine.restart();
    EXPECT_EQ(PlayerStore::GetInt("Coins"), 4321);
    EXPECT_EQ(PlayerStore::GetString("SingleMap"), "map0");
}

}  // namespace
