#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/core/Scene.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// One object with a child, so finding "Road/Lamp" shows that nesting survived and the two fields
// show that values did. It also serves as the healthy scene in the fault cases.
const char* kRoad = R"({"version": 1, "objects": [
    {"name": "Road", "components": [{"type": "BoxCollider", "fields": {"size": [8, 0.2, 40]}}],
     "children": [{"name": "Lamp", "components": [{"type": "Light", "fields": {"range": 15}}]}]}]})";

class BundleTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Makes a builder known that a manifest can name with a bare string. This alone does not
        // register a scene: IsRegistered stays false until a bundle listing the name has opened.
        AssetBundle::RegisterBundleScene("BundleTestBuilt", [](Scene& s) { s.add("BuiltInCode"); });
    }

    std::string file(const std::string& name) { return engine.dir() + "/Maps/" + name; }

    // Creates the parent folders first, since ofstream does not. Binary mode keeps the byte count
    // equal to the sizes given in the manifest, and the temporary stream closes at the end of its
    // statement, so the file is complete before it is opened.
    void writeRaw(const std::string& path, const std::string& bytes) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary) << bytes;
    }

    // Opens a bundle the way the loading screen does, a few frames at most.
    AssetBundle::CreateRequest open(const std::string& path) {
        auto req = AssetBundle::LoadFromFileAsync(path);
        // The request moves on with the engine's frames. After ten steps it is returned even if
        // still pending, so callers check bundle() before they use it.
        for (int i = 0; i < 10 && !req.isDone(); ++i) engine->Step();
        return req;
    }

    // The step between the request and the read lets the scene change happen. The reference is to
    // the scene active at that moment, so use it before loading another.
    Scene& load(const std::string& scene) {
        SceneManager::LoadScene(scene);
        engine->Step();
        return *SceneManager::GetActiveScene();
    }

    // gtest builds a new fixture for each test, so every test gets its own engine, ready before
    // SetUp runs.
    test::TestEngine engine;
};

TEST_F(BundleTest, FirstBundlesStillOpen) {
    // As the game wrote them, and by hand with the manifest over several lines.
    ASSERT_TRUE(AssetBundle::WriteBundleFile(file("one"), "one", {"BundleTestBuilt"}));
    // This manifest has no 'files' list at all, and the bundle must open without one.
    writeRaw(file("two"),
             "KAVREL-BUNDLE 1\n{\n  \"name\": \"two\",\n  \"scenes\": [\"BundleTestBuilt\"]\n}\n");
    for (const char* name : {"one", "two"}) {
        auto req = open(file(name));
        ASSERT_NE(req.bundle(), nullptr) << name << ": " << req.error();
        EXPECT_EQ(req.bundle()->name(), name);
        EXPECT_EQ(req.bundle()->GetAllScenePaths(), std::vector<std::string>{"BundleTestBuilt"});
        EXPECT_NE(load("BundleTestBuilt").find("BuiltInCode"), nullptr);
        // Both bundles list the same scene. Giving the name back here means that finding the scene
        // in the second pass can only be due to the second bundle.
        req.bundle()->Unload(true);
        EXPECT_FALSE(SceneManager::IsRegistered("BundleTestBuilt"));
    }
    // A name that is not a text is taken from the file, as a missing one always was; reading
    // an object as a name once threw out of the frame (found by the fuzzer).
    for (const char* name : {"5", "{}", "null", "[\"x\"]"}) {
        // With "5" the manifest reads {"name": 5, "scenes": [...]}, which is valid JSON, so the
        // bundle opens and is called "three" after the last part of its path.
        writeRaw(file("three"), std::string("KAVREL-BUNDLE 1\n{\"name\": ") + name +
                                    ", \"scenes\": [\"BundleTestBuilt\"]}\n");
        auto req = open(file("three"));
        ASSERT_NE(req.bundle(), nullptr) << name << ": " << req.error();
        EXPECT_EQ(req.bundle()->name(), "three") << name;
        req.bundle()->Unload(false);
    }
}

TEST_F(BundleTest, CarriesItsScenesInTheManifestOrAsFiles) {
    // The three ways a manifest can list a scene: its JSON inline under 'scene', a path to a
    // carried file under 'file', or a bare string naming a builder registered in code.
    Json scenes = Json::array({
        {{"name", "BundleTestCarried"}, {"scene", Json::parse(kRoad)}},
        {{"name", "BundleTestPointed"}, {"file", "scenes/road.json"}},
        "BundleTestBuilt",
    });
    // The readme is carried although no scene points to it; such a file neither stops the bundle
    // from opening nor shows up as a scene.
    ASSERT_TRUE(AssetBundle::WriteSceneBundle(
        file("city"), "city", scenes, {{"notes/readme.txt", "not a scene"}, {"scenes/road.json", kRoad}}));
    auto req = open(file("city"));
    ASSERT_NE(req.bundle(), nullptr) << req.error();
    auto bundle = req.bundle();
    EXPECT_EQ(bundle->GetAllScenePaths(),
              (std::vector<std::string>{"BundleTestCarried", "BundleTestPointed", "BundleTestBuilt"}));

    // Both entries hold the same road, so inline and file scenes must give the same objects. The
    // road JSON has no scene name of its own; the name comes from the manifest entry.
    for (const char* name : {"BundleTestCarried", "BundleTestPointed"}) {
        Scene& s = load(name);
        EXPECT_EQ(s.name(), name);
        ASSERT_NE(s.find("Road"), nullptr) << name;
        EXPECT_EQ(s.find("Road")->get<BoxCollider>()->size, (Vector3{8, 0.2f, 40})) << name;
        EXPECT_FLOAT_EQ(s.find("Road/Lamp")->get<Light>()->range, 15) << name;
    }
    bundle->Unload(true);
    // BundleTestBuilt was listed but not loaded in this test, and its name has to go as well.
    for (const char* name : {"BundleTestCarried", "BundleTestPointed", "BundleTestBuilt"})
        EXPECT_FALSE(SceneManager::IsRegistered(name)) << name;
}

TEST_F(BundleTest, PathsNeverLeaveTheBundle) {
    struct PathCase {
        const char* path;
        bool ok;
    };
    // Accepted paths are plain names joined by single forward slashes. "scenes/./road.json" is
    // refused although it would resolve to a place inside, because '.' and '..' parts are not
    // resolved but turned down.
    for (auto c : {PathCase{"scenes/road.json", true}, PathCase{"road.json", true},
                   PathCase{"a/b/c.json", true}, PathCase{"", false}, PathCase{"/etc/passwd", false},
                   PathCase{"../road.json", false}, PathCase{"scenes/../../road.json", false},
                   PathCase{"scenes/./road.json", false}, PathCase{"scenes//road.json", false},
                   PathCase{"scenes/", false}, PathCase{"scenes\\road.json", false},
                   PathCase{"C:road.json", false}, PathCase{"scenes/road\n.json", false}})
        EXPECT_EQ(AssetBundle::IsBundlePath(c.path), c.ok) << c.path;

    test::LogCapture log(LogType::Error);
    EXPECT_FALSE(AssetBundle::WriteSceneBundle(file("out"), "out", Json::array(), {{"../out.json", "{}"}}));
    // A refused write must not leave a file at the target, not even a partial one.
    EXPECT_FALSE(std::filesystem::exists(file("out")));

    // A bundle written by some other tool with such paths does not open.
    std::string manifestFile =
        R"({"name":"x","scenes":["BundleTestBuilt"],"files":[{"path":"../x.json","size":2}]})";
    // The size of 2 matches the two bytes "{}" that follow, so the path is the only fault here.
    writeRaw(file("escape1"), "KAVREL-BUNDLE 1\n" + manifestFile + "\n{}");
    std::string manifestScene =
        R"({"name":"x","scenes":[{"name":"BundleTestEscape","file":"../../x.json"}],"files":[]})";
    // The file is not carried either, yet the error is about the path, so the path's form is
    // judged before the file is looked up.
    writeRaw(file("escape2"), "KAVREL-BUNDLE 1\n" + manifestScene + "\n");
    EXPECT_EQ(open(file("escape1")).error(),
              file("escape1") + ": file 0: '../x.json' is not a path inside the bundle");
    EXPECT_EQ(open(file("escape2")).error(),
              file("escape2") + ": scene 'BundleTestEscape': field 'file' must be a path inside the bundle");
    // The first bundle also listed a builder that exists; its name must stay unregistered because
    // the bundle as a whole was refused.
    EXPECT_FALSE(SceneManager::IsRegistered("BundleTestBuilt"));
    EXPECT_FALSE(SceneManager::IsRegistered("BundleTestEscape"));
}

TEST_F(BundleTest, AnyFaultKeepsTheWholeBundleClosed) {
    std::string bad =
        R"({"version": 1, "objects": [{"name": "Road", "components": [{"type": "Light", "fields": {"range": "far"}}]}]})";
    struct ClosedCase {
        const char* what;
        std::string bytes;
        std::string error;
    };
    auto bundle = [](const Json& scenes, const std::vector<std::pair<std::string, std::string>>& files,
                     const std::string& tail = "") {
        Json list = Json::array();
        std::string data;
        for (auto& [p, b] : files) {
            list.push_back({{"path", p}, {"size", b.size()}});
            data += b;
        }
        Json m = {{"name", "x"}, {"scenes", scenes}, {"files", list}};
        return "KAVREL-BUNDLE 1\n" + m.dump() + "\n" + data + tail;
    };
    Json good = {{"name", "BundleTestGood"}, {"file", "good.json"}};
    std::string path = file("closed");
    const std::vector<ClosedCase> cases = {
        {"faulty scene file",
         bundle({good, {{"name", "BundleTestBad"}, {"file", "bad.json"}}},
                {{"good.json", kRoad}, {"bad.json", bad}}),
         path + ":bad.json: object 'Road': component 'Light': field 'range' must be a number of at least 0"},
        {"faulty carried scene",
         bundle({good, {{"name", "BundleTestBad"}, {"scene", Json::parse(bad)}}}, {{"good.json", kRoad}}),
         path + ": scene 'BundleTestBad': object 'Road': component 'Light': field 'range' must be a number "
                "of at least 0"},
        {"missing file",
         bundle({good, {{"name", "BundleTestBad"}, {"file", "nowhere.json"}}}, {{"good.json", kRoad}}),
         path + ": scene 'BundleTestBad': names a file the bundle does not carry: 'nowhere.json'"},
        {"both",
         bundle({good, {{"name", "BundleTestBad"}, {"file", "good.json"}, {"scene", Json::parse(kRoad)}}},
                {{"good.json", kRoad}}),
         path + ": scene 'BundleTestBad': must hold either 'scene' or 'file'"},
        {"twice", bundle({good, good}, {{"good.json", kRoad}}),
         path + ": scene 'BundleTestGood': is listed twice"},
        {"game scene",
         bundle({good, {{"name", "BundleTestGame"}, {"file", "good.json"}}}, {{"good.json", kRoad}}),
         path + ": scene 'BundleTestGame': would replace a scene the game already has"},
        {"unknown builder", bundle({good, "NoSuchBuilder"}, {{"good.json", kRoad}}),
         "bundle scene unknown to this game: NoSuchBuilder"},
        {"extra bytes", bundle(Json::array({good}), {{"good.json", kRoad}}, "more"),
         path + ": holds more bytes than its files"},
        {"short",
         bundle(Json::array({good}), {{"good.json", kRoad}})
             .substr(0, bundle(Json::array({good}), {{"good.json", kRoad}}).size() - 3),
         path + ": file 0: 'good.json' runs past the end of the bundle"},
        {"not a bundle", "KAVREL-BUNDLE 9\n{}", "not a bundle: " + path},
        {"manifest", "KAVREL-BUNDLE 1\n{\"scenes\": 3}\n", "damaged bundle manifest: " + path},
    };
    SceneManager::Register("BundleTestGame", [](Scene& s) { s.add("TheGamesOwn"); });
    for (const ClosedCase& c : cases) {
        writeRaw(path, c.bytes);
        test::LogCapture log(LogType::Error);
        auto req = open(path);
        EXPECT_EQ(req.bundle(), nullptr) << c.what;
        EXPECT_EQ(req.error(), c.error) << c.what;
        EXPECT_TRUE(log.has(c.error)) << c.what;
        EXPECT_FALSE(SceneManager::IsRegistered("BundleTestGood")) << c.what;
    }
    EXPECT_NE(load("BundleTestGame").find("TheGamesOwn"), nullptr);
}

}  // namespace
