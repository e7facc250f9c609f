#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "city/CityMap.hpp"
#include "city/Traffic.hpp"
#include "content/CityMapGenerator.hpp"
#include "content/CityMaps.hpp"
#include "content/Content.hpp"
#include "kits/Minimap.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/files/Bundle.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Binary mode keeps line endings as they are on disk, so the text can be compared byte for byte. A
// file that can't be opened gives an empty string, which then fails the comparison in the test.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// GoogleTest builds a new fixture for each test, so each one gets its own engine. The engine is a
// member and therefore exists before SetUp registers the content.
class CityMapTest : public ::testing::Test {
  protected:
    void SetUp() override { RegisterGameContent(); }

    // Loads a map document as its own scene, the way the game loads "map0".
    Scene& LoadDocument(const Json& doc, const std::string& name = "TestMap") {
        // The name with ".json" added becomes the file name that load errors quote; the broken-map
        // cases look for "TestMap.json" in them.
        SceneFile file = SceneFile::FromJson(doc, name + ".json");
        // The lambda holds its own copy of the file, because the loader is kept under the scene
        // name and must not depend on this function's local variable.
        SceneManager::Register(name, [file](Scene& s) {
            LoadCityMap(s, file);
            s.add("CityController");  // the city game, built after the map
        });
        SceneManager::LoadScene(name);
        engine->Step();
        return *SceneManager::GetActiveScene();
    }
    // Returns a reference into the document, so edits made through it reach the map that is loaded
    // later. The first root with the name wins. An absent name throws, which ends the test at the
    // edit instead of letting it go on with an unchanged map.
    static Json& Root(Json& doc, const std::string& name) {
        for (Json& o : doc["objects"])
            if (o["name"] == name) return o;
        throw std::runtime_error("no root " + name);
    }

    test::TestEngine engine;
};

std::string Map1v8Source() {
    return std::string(KAVREL_SOURCE_DIR) + "/data/bundles/map1v8/scenes/map1v8.json";
}

// The places, roads and checks every city must pass, on the shipped city and on the
// downloadable one (loaded from its bundle's scene file, as the bundle carries it).
class EveryCityMap : public CityMapTest, public ::testing::WithParamInterface<std::string> {
  protected:
    Scene& LoadMap() {
        if (GetParam() == "map0") {
            SceneManager::LoadScene("map0");
            engine->Step();
            return *SceneManager::GetActiveScene();
        }
        SceneFile file = SceneFile::Read(Map1v8Source());
        EXPECT_TRUE(file.ok()) << (file.errors().empty() ? "" : file.errors().front());
        SceneManager::Register("TestMap1v8", [file](Scene& s) { LoadCityMap(s, file); });
        SceneManager::LoadScene("TestMap1v8");
        engine->Step();
        return *SceneManager::GetActiveScene();
    }
};

INSTANTIATE_TEST_SUITE_P(Maps, EveryCityMap, ::testing::Values("map0", "map1v8"));

TEST_F(CityMapTest, ShippedFileIsTheGeneratorsOutput) {
    SceneFile generated = SceneFile::FromJson(GenerateMap0(), "map0");
    ASSERT_TRUE(generated.ok()) << generated.errors().front();
    std::string shipped = ReadText(std::string(KAVREL_SOURCE_DIR) + "/data/maps/map0.json");
    EXPECT_EQ(generated.Write(), shipped) << "run kavrel-make-map to bring data/maps/map0.json up to date";
    EXPECT_LT(shipped.size(), 3u * 1024 * 1024);

    SceneFile second = SceneFile::FromJson(GenerateMap1v8(), "map1v8");
    ASSERT_TRUE(second.ok()) << second.errors().front();
    EXPECT_EQ(second.Write(), ReadText(Map1v8Source()))
        << "run kavrel-make-map data/bundles/map1v8/scenes/map1v8.json to bring it up to date";
}

TEST_F(CityMapTest, TheDownloadableCityIsAnotherPlace) {
    Scene& s0 = LoadDocument(GenerateMap0(), "A");
    std::set<std::string> lanes0;
    for (TrafficLane* l : s0.find("Lanes")->getAllInChildren<TrafficLane>())
        lanes0.insert(l->gameObject().name());
    Scene& s1 = LoadDocument(GenerateMap1v8(), "B");
    auto lanes1 = s1.find("Lanes")->getAllInChildren<TrafficLane>();
    int shared = 0;
    float lowest = 1e9f, highest = -1e9f;
    for (TrafficLane* l : lanes1) {
        shared += lanes0.count(l->gameObject().name()) ? 1 : 0;
        for (Vector3 n : l->nodes) lowest = std::min(lowest, n.y), highest = std::max(highest, n.y);
    }
    EXPECT_EQ(shared, 0);
    // Its streets climb: the upper town stands well above the harbour.
    EXPECT_GE(highest - lowest, 10.f);
    EXPECT_NE(s1.find("Decks/BridgeSpan"), nullptr);
    EXPECT_NE(s1.find("Decks/RampNorth"), nullptr);
}

TEST_P(EveryCityMap, LoadsWithEveryPlaceItsGameNeeds) {
    test::LogCapture warnings(LogType::Warning);
    Scene& s = LoadMap();
    auto* setup = FindObjectOfType<CityMapSetup>();
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->ok()) << (setup->faults().empty() ? "" : setup->faults().front());
    EXPECT_EQ(CityMapSetup::LastError(), "");
    EXPECT_TRUE(warnings.lines.empty()) << warnings.lines.front();

    for (const char* place : {"SpawnPoint",
                              "CarsTraffic",
                              "Lanes",
                              "Ground",
                              "Buildings",
                              "WaterTrigger",
                              "WaterTrigger/SpawnPoints",
                              "BenzinStations/Station0/BenzinTrigger",
                              "Garage/GarageTrigger",
                              "Garage/RepairPoint",
                              "shopCarSpawnPoint/Place0/End",
                              "Locations/Location7",
                              "LevelElements/ParkingLevel0/Bay/Front",
                              "LevelElements/ParkingLevel0/Bay/Rear",
                              "SpeedCameras/SpeedCamera0",
                              "MoeiTriggers/DriftZone0",
                              "RaceLevels/Race0/triggerStart",
                              "RaceLevels/Race0/pathRace",
                              "RaceLevels/Race0/spawnPoints/Slot7",
                              "RaceLevels/Race0/checkPoints",
                              "Billboards/Billboard0",
                              "MinimapArea"})
        EXPECT_NE(s.find(place), nullptr) << place;
    EXPECT_EQ(s.find("BenzinStations")->childCount(), 3u);
    EXPECT_GE(s.find("RaceLevels/Race0/pathRace")->childCount(), 8u);
    EXPECT_GE(s.find("WaterTrigger/SpawnPoints")->childCount(), 3u);

    // Triggers are triggers, in the trigger layer; water and buildings in theirs.
    for (const char* t : {"Garage/GarageTrigger", "BenzinStations/Station1/BenzinTrigger",
                          "SpeedCameras/SpeedCamera2", "RaceLevels/Race0/checkPoints/Checkpoint0"}) {
        auto* c = s.find(t)->get<BoxCollider>();
        ASSERT_NE(c, nullptr) << t;
        EXPECT_TRUE(c->isTrigger) << t;
        EXPECT_EQ(s.find(t)->layer, maplayer::Trigger) << t;
    }
    EXPECT_TRUE(s.find("WaterTrigger")->get<BoxCollider>()->isTrigger);
    EXPECT_EQ(s.find("WaterTrigger")->layer, maplayer::Water);
    auto buildings = s.find("Buildings")->getAllInChildren<BoxCollider>();
    EXPECT_GT(buildings.size(), 100u);
    for (BoxCollider* b : buildings) EXPECT_FALSE(b->isTrigger);
    // The ground is triangle mesh, not one huge box.
    auto ground = s.find("Ground")->getAllInChildren<MeshCollider>();
    ASSERT_FALSE(ground.empty());
    for (MeshCollider* g : ground) {
        ASSERT_TRUE(g->sharedMesh());
        EXPECT_LE(g->sharedMesh()->bounds.size.x, 401.f);
    }
    EXPECT_TRUE(s.find("Ground")->getAllInChildren<BoxCollider>().empty());

    // Props by reference are built.
    EXPECT_NE(s.find("BenzinStations/Station0/Pump0")->findDeep("Body"), nullptr);
    // The minimap overlay comes with the city.
    EXPECT_NE(FindObjectOfType<Minimap>(), nullptr);
}

TEST_P(EveryCityMap, RoadNetworkIsConnectedAndTheSpawnIsOnARoad) {
    Scene& s = LoadMap();
    auto lanes = s.find("Lanes")->getAllInChildren<TrafficLane>();
    ASSERT_GT(lanes.size(), 100u);

    // A kilometre or more across.
    float minX = 1e9f, maxX = -1e9f, minZ = 1e9f, maxZ = -1e9f;
    for (TrafficLane* l : lanes)
        for (Vector3 n : l->nodes) {
            minX = std::min(minX, n.x), maxX = std::max(maxX, n.x);
            minZ = std::min(minZ, n.z), maxZ = std::max(maxZ, n.z);
        }
    EXPECT_GE(maxX - minX, 1000.f);
    EXPECT_GE(maxZ - minZ, 1000.f);

    // Every lane leads on, and from any lane every other lane can be reached.
    int junctionLanes = 0;
    for (TrafficLane* l : lanes) {
        EXPECT_FALSE(l->nextLanes.empty()) << l->gameObject().name();
        EXPECT_GT(l->length(), 1.f) << l->gameObject().name();
        for (TrafficLane* n : l->nextLanes) {
            // Joined end to start: no car jumps across a junction.
            EXPECT_LT((l->nodes.back() - n->nodes.front()).magnitude(), 0.05f)
                << l->gameObject().name() << " -> " << n->gameObject().name();
        }
        junctionLanes += l->nextLanes.size() > 1 ? 1 : 0;
    }
    EXPECT_GT(junctionLanes, 50);
    std::set<TrafficLane*> seen{lanes.front()};
    std::vector<TrafficLane*> todo{lanes.front()};
    while (!todo.empty()) {
        TrafficLane* l = todo.back();
        todo.pop_back();
        for (TrafficLane* n : l->nextLanes)
            if (seen.insert(n).second) todo.push_back(n);
    }
    EXPECT_EQ(seen.size(), lanes.size());

    // The spawn point stands on a lane, facing along it.
    GameObject* spawn = s.find("SpawnPoint");
    Vector3 p = spawn->transform().position();
    float best = 1e9f;
    Vector3 bestDir;
    for (TrafficLane* l : lanes) {
        Vector3 dir;
        Vector3 q = l->PointAt(l->NearestDistance(p), &dir);
        float d = std::hypot(q.x - p.x, q.z - p.z);
        if (d < best) best = d, bestDir = dir;
    }
    EXPECT_LT(best, 0.5f);
    EXPECT_GT(Vector3::Dot(spawn->transform().forward(), bestDir), 0.99f);

    // Some cargo places lie more than 600 m apart in a straight line.
    auto* cargo = s.find("Locations");
    int far = 0;
    for (size_t i = 0; i < cargo->childCount(); ++i)
        for (size_t j = i + 1; j < cargo->childCount(); ++j)
            far += Vector3::Distance(cargo->child(i).transform().position(),
                                     cargo->child(j).transform().position()) > 600
                       ? 1
                       : 0;
    EXPECT_GE(far, 10);
}

TEST_P(EveryCityMap, PlacesAreClearOfBuildingsAndTheSpawnOfTriggers) {
    Scene& s = LoadMap();
    std::vector<Bounds> buildings;
    for (BoxCollider* b : s.find("Buildings")->getAllInChildren<BoxCollider>())
        buildings.push_back(b->bounds());
    auto blocked = [&](Vector3 p, float margin) {
        Bounds probe{p + Vector3{0, 1, 0}, {margin * 2, 1.5f, margin * 2}};
        return std::any_of(buildings.begin(), buildings.end(),
                           [&](const Bounds& b) { return b.Intersects(probe); });
    };
    // Lanes run free of buildings.
    for (TrafficLane* l : s.find("Lanes")->getAllInChildren<TrafficLane>())
        for (Vector3 n : l->nodes) EXPECT_FALSE(blocked(n, 2)) << l->gameObject().name();
    // So does every place a car is sent to.
    for (const char* group :
         {"Locations", "shopCarSpawnPoint", "WaterTrigger/SpawnPoints", "BenzinStations", "LevelElements",
          "MoeiTriggers", "RaceLevels/Race0/spawnPoints", "RaceLevels/Race0/pathRace"}) {
        GameObject* g = s.find(group);
        for (size_t i = 0; i < g->childCount(); ++i)
            EXPECT_FALSE(blocked(g->child(i).transform().position(), 3)) << g->child(i).path();
    }
    for (const char* place : {"SpawnPoint", "Garage/RepairPoint", "Garage/Entrance"})
        EXPECT_FALSE(blocked(s.find(place)->transform().position(), 3)) << place;

    // The race runs on the roads: every node near a lane, none far from the next.
    auto lanes = s.find("Lanes")->getAllInChildren<TrafficLane>();
    GameObject* path = s.find("RaceLevels/Race0/pathRace");
    for (size_t i = 0; i < path->childCount(); ++i) {
        Vector3 p = path->child(i).transform().position();
        float best = 1e9f;
        for (TrafficLane* l : lanes)
            best = std::min(best, (l->PointAt(l->NearestDistance(p)) - p).magnitude());
        EXPECT_LT(best, 7.f) << path->child(i).name();
        Vector3 next = path->child((i + 1) % path->childCount()).transform().position();
        EXPECT_LT(Vector3::Distance(p, next), 80.f) << path->child(i).name();
    }

    // The player does not start inside a trigger (a garage or a station would fire at once).
    Vector3 spawn = s.find("SpawnPoint")->transform().position();
    for (Scene* sc : SceneManager::LoadedScenes())
        for (auto& r : sc->roots())
            for (Collider* c : r->getAllInChildren<Collider>())
                if (c->isTrigger) {
                    EXPECT_FALSE(c->bounds().Contains(spawn)) << c->gameObject().path();
                }
}

TEST_F(CityMapTest, BrokenMapsGiveOneClearErrorNamingTheFileAndEntry) {
    struct BrokenCase {
        const char* what;
        std::function<void(Json&)> breakIt;
        std::vector<std::string> mustName;
    };
    const std::vector<BrokenCase> cases = {
        {"missing prop model",
         [](Json& d) {
             Root(d, "BenzinStations")["children"][0]["children"][2]["components"][0]["fields"]["prefab"] =
                 "CityProps/NoSuchPump";
         },
         {"TestMap.json", "BenzinStations/Station0/Pump0", "CityProps/NoSuchPump"}},
        {"lane leading nowhere",
         [](Json& d) {
             Root(d, "Lanes")["children"][0]["components"][0]["fields"]["next"] = {"Lane_nowhere"};
         },
         {"TestMap.json", "Lane_00_10", "Lane_nowhere"}},
        {"no spawn point",
         [](Json& d) {
             auto& o = d["objects"];
             o.erase(
                 std::remove_if(o.begin(), o.end(), [](const Json& j) { return j["name"] == "SpawnPoint"; }),
                 o.end());
         },
         {"TestMap.json", "SpawnPoint"}},
        {"lane nodes of the wrong shape",
         [](Json& d) { Root(d, "Lanes")["children"][1]["components"][0]["fields"]["nodes"] = "north"; },
         {"TestMap.json", "Lanes/", "TrafficLane", "nodes"}},
        {"missing mesh",
         [](Json& d) {
             Root(d, "Ground")["children"][0]["components"][0]["fields"]["sharedMesh"] = "CityMeshes/Gone";
         },
         {"TestMap.json", "Ground/Tile0", "CityMeshes/Gone"}},
        // Places off the map would put the player, or the traffic, thousands of km away.
        {"spawn point 10,000 km away",
         [](Json& d) { Root(d, "SpawnPoint")["transform"]["position"][0] = 1e7; },
         {"TestMap.json", "object 'SpawnPoint'", "field 'position'", "(1e+07, 0.3, 596.5)",
          "outside the map's bounds"}},
        {"lane node far out",
         [](Json& d) { Root(d, "Lanes")["children"][0]["components"][0]["fields"]["nodes"][3][2] = 1e30; },
         {"TestMap.json", "Lanes/Lane_00_10", "TrafficLane", "field 'nodes' [3]",
          "outside the map's bounds"}},
        {"a child place far out",
         [](Json& d) { Root(d, "Locations")["children"][0]["transform"]["position"][0] = -3e5; },
         {"TestMap.json", "Locations/Location0", "field 'position'", "outside the map's bounds"}},
        {"ground far out",
         [](Json& d) { Root(d, "Ground")["children"][3]["transform"]["position"][0] = 1e9; },
         {"TestMap.json", "Ground/Tile3", "beyond 20000 m"}},
    };
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        Json doc = GenerateMap0();
        c.breakIt(doc);
        test::LogCapture errors(LogType::Error);
        Scene& s = LoadDocument(doc, "TestMap");
        const std::string& line = CityMapSetup::LastError();
        ASSERT_FALSE(line.empty());
        for (const std::string& part : c.mustName) EXPECT_NE(line.find(part), std::string::npos) << line;
        EXPECT_TRUE(errors.has(line));
        // Nothing of the broken map drives: no traffic root is live.
        GameObject* traffic = s.find("CarsTraffic");
        EXPECT_TRUE(!traffic || !traffic->activeInHierarchy());
        // The city game stays to take the player back to the garage.
        EXPECT_TRUE(s.find("CityController")->activeInHierarchy());
        SceneManager::LoadScene("map0");  // leave the broken one behind
        engine->Step();
    }
}

TEST_F(CityMapTest, ImplausibleValuesAreClampedWithAWarning) {
    Json doc = GenerateMap0();
    // A reference into the document, so the edits below change the map itself. In a node, index 1
    // is the height.
    Json& lane = Root(doc, "Lanes")["children"][0]["components"][0]["fields"];
    lane["speedLimit"] = 1e9;
    lane["nodes"][0][1] = -5e6;
    Root(doc, "CarsTraffic")["components"][0]["fields"]["maxCars"] = 100000;
    Root(doc, "Locations")["children"][0]["transform"]["position"][1] = 1e7;
    test::LogCapture warnings(LogType::Warning);
    Scene& s = LoadDocument(doc);
    auto* setup = FindObjectOfType<CityMapSetup>();
    ASSERT_NE(setup, nullptr);
    // Clamping is not a fault: the setup stays ok, and only warnings tell of the changed values.
    EXPECT_TRUE(setup->ok());
    auto* l = s.find("Lanes/Lane_00_10")->get<TrafficLane>();
    // Exact comparison works because an out-of-range value becomes the limit itself: 1e9 turns
    // into 130, and below, -5e6 into -100, 100000 cars into 64 and 1e7 into 1000.
    EXPECT_EQ(l->speedLimit, 130.f);
    EXPECT_EQ(l->nodes[0].y, -100.f);
    EXPECT_EQ(s.find("CarsTraffic")->get<TrafficManager>()->maxCars, 64);
    EXPECT_EQ(s.find("Locations/Location0")->transform().position().y, 1000.f);
    EXPECT_TRUE(warnings.has("speedLimit"));
    EXPECT_TRUE(warnings.has("maxCars"));
    EXPECT_TRUE(warnings.has("Locations/Location0"));
}

// Contrast with the missing SpawnPoint above: removing that root is an error, while removing this
// one gives a warning and the setup stays ok.
TEST_F(CityMapTest, MissingMissionPlaceLeavesTheCityPlaying) {
    Json doc = GenerateMap0();
    auto& o = doc["objects"];
    o.erase(std::remove_if(o.begin(), o.end(), [](const Json& j) { return j["name"] == "MoeiTriggers"; }),
            o.end());
    test::LogCapture warnings(LogType::Warning);
    LoadDocument(doc);
    auto* setup = FindObjectOfType<CityMapSetup>();
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->ok());
    EXPECT_TRUE(warnings.has("MoeiTriggers"));
}

TEST_F(CityMapTest, MapCarriedInABundleLoadsTheSameWay) {
    std::string dir = test::MakeTempDir("citymap");
    std::string path = dir + "/map2.bundle";
    Json doc = GenerateMap0();
    // Points the map's first component at the copy inside the bundle. The path after "bundle:" has
    // to match both the file listed for the scene and the key its text is stored under.
    doc["objects"][0]["components"][0]["fields"]["mapName"] = "bundle:scenes/map2.json";
    // Written out after the edit above, so the bundled text carries the new mapName.
    std::string text = SceneFile::FromJson(doc, "map2").Write();
    ASSERT_TRUE(AssetBundle::WriteSceneBundle(path, "map2",
                                              Json::array({{{"name", "map2"}, {"file", "scenes/map2.json"}}}),
                                              {{"scenes/map2.json", text}}));
    auto req = AssetBundle::LoadFromFileAsync(path);
    // Loading goes on over engine steps. Ten is the upper bound, so a load that never finishes
    // fails the check below instead of hanging the test.
    for (int i = 0; i < 10 && !req.isDone(); ++i) engine->Step();
    ASSERT_TRUE(req.bundle());
    SceneManager::LoadScene("map2");
    engine->Step();
    auto* setup = FindObjectOfType<CityMapSetup>();
    ASSERT_NE(setup, nullptr);
    EXPECT_TRUE(setup->ok());
    EXPECT_NE(SceneManager::GetActiveScene()->find("SpawnPoint"), nullptr);
    // The bundle is unloaded before its directory is deleted, so its file is not removed while the
    // bundle is still loaded.
    req.bundle()->Unload(true);
    std::filesystem::remove_all(dir);
}

}  // namespace
