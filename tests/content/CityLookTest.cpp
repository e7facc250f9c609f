#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "city/CityMap.hpp"
#include "city/TrafficSignals.hpp"
#include "city/WeatherManager.hpp"
#include "content/CityLook.hpp"
#include "content/CityMaps.hpp"
#include "content/Content.hpp"
#include "platform/core/Scene.hpp"
#include "platform/core/SceneFile.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using namespace kavrel::citylook;

namespace {

TEST(CityLookRoads, CrossingsCountTheirArmsAndCutThePavementsAroundThem) {
    // Roads 14 m wide: a long east-west one, a north-south one crossing it at x = 0, one that
    // ends on it from the north at x = 200 (a T), and one that meets its west end from the south
    // (a corner).
    const std::vector<RoadStrip> roads = {
        {{0, 0.02f, 0}, true, 614, 14},
        {{0, 0.02f, 0}, false, 400, 14},
        {{200, 0.02f, 100}, false, 214, 14},
        {{-300, 0.02f, -100}, false, 214, 14},
    };
    std::vector<Crossing> crossings = FindCrossings(roads);
    struct Want {
        float x, z;
        int arms;
    };
    ASSERT_EQ(crossings.size(), 3u);
    for (Want w : {Want{0, 0, 4}, Want{200, 0, 3}, Want{-300, 0, 2}}) {
        SCOPED_TRACE(std::to_string(w.x));
        const Crossing* found = nullptr;
        for (const Crossing& c : crossings)
            if (std::fabs(c.centre.x - w.x) < 0.5f && std::fabs(c.centre.z - w.z) < 0.5f) found = &c;
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->arms, w.arms);
        EXPECT_FLOAT_EQ(found->halfX, 7);
        EXPECT_FLOAT_EQ(found->halfZ, 7);
    }
    // The long road's pavement runs between its crossings, never through them.
    auto stretches = ClearStretches(roads[0], crossings);
    ASSERT_EQ(stretches.size(), 3u);
    EXPECT_NEAR(stretches[0].first, -293, 0.01);
    EXPECT_NEAR(stretches[0].second, -7, 0.01);
    EXPECT_NEAR(stretches[1].first, 7, 0.01);
    EXPECT_NEAR(stretches[1].second, 193, 0.01);
    EXPECT_NEAR(stretches[2].first, 207, 0.01);
    EXPECT_NEAR(stretches[2].second, 307, 0.01);
    // A road that crosses nothing keeps its whole length.
    auto alone = ClearStretches({{0, 0.02f, 900}, true, 300, 10}, crossings);
    ASSERT_EQ(alone.size(), 1u);
    EXPECT_NEAR(alone[0].second - alone[0].first, 300, 0.01);
}

// Both cities, dressed as the city game dresses them.
class CityLookOnEveryMap : public ::testing::TestWithParam<std::string> {
  protected:
    void SetUp() override {
        RegisterGameContent();
        // A real simulation, so what is solid can be felt with rays.
        engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    }
    Scene& Load(bool dress = true) {
        std::string path = GetParam() == "map0"
                               ? CityMapPath("map0")
                               : std::string(KAVREL_SOURCE_DIR) + "/data/bundles/map1v8/scenes/map1v8.json";
        SceneFile file = SceneFile::Read(path);
        EXPECT_TRUE(file.ok());
        std::string name = dress ? "LookTest" : "PlainTest";
        SceneManager::Register(name, [file, dress, this](Scene& s) {
            LoadCityMap(s, file);
            auto& weather = s.add("WeatherManager").add<WeatherManager>();
            if (dress) DressCity(s, weather);
            glow = weather.nightGlow.size();
        });
        SceneManager::LoadScene(name);
        engine->Step();
        return *SceneManager::GetActiveScene();
    }
    test::TestEngine engine;
    size_t glow = 0;
};

TEST_P(CityLookOnEveryMap, StreetsSignalsAndFacadesAreAddedWithoutChangingWhereCarsDrive) {
    size_t colliders = Load(false).findAll<Collider>(true).size();
    Scene& s = Load();
    // The only colliders the dressing adds are the covered garage's three solid walls, each a
    // box that fills its wall; everything else (markings, kerbs, signs) stays drive-through.
    std::vector<BoxCollider*> boxes = s.findAll<BoxCollider>(true);
    std::vector<std::string> added;
    for (BoxCollider* b : boxes) {
        const std::string& n = b->gameObject().name();
        if (b->gameObject().parent() && b->gameObject().parent()->name() == mapnames::kGarage &&
            (n == "BackWall" || n == "WallWest" || n == "WallEast")) {
            added.push_back(n);
            EXPECT_EQ(b->gameObject().layer, maplayer::Building) << n;
            EXPECT_FALSE(b->isTrigger) << n;
        }
    }
    EXPECT_EQ(added.size(), 3u);
    EXPECT_EQ(s.findAll<Collider>(true).size(), colliders + added.size());
    // A car in the bay meets the back and side walls where they stand; the open front stays open.
    GameObject* garage = s.findDeep(mapnames::kGarage);
    ASSERT_NE(garage, nullptr);
    engine->Step();  // the simulation takes in what was just loaded
    const Vector3 bay = garage->transform().position() + Vector3{0, 1.5f, 0};
    struct Ray {
        Vector3 dir;
        const char* wall;
        float distance;
    };
    for (const Ray& r : {Ray{{1, 0, 0}, "WallEast", 15.7f}, Ray{{-1, 0, 0}, "WallWest", 15.7f},
                         Ray{{0, 0, 1}, "BackWall", 11.7f}}) {
        RaycastHit hit;
        ASSERT_TRUE(Physics::Raycast(bay, r.dir, hit, 40, 1 << maplayer::Building)) << r.wall;
        EXPECT_EQ(hit.collider->gameObject().name(), r.wall);
        EXPECT_NEAR(hit.distance, r.distance, 0.05f) << r.wall;
    }
    EXPECT_FALSE(Physics::Raycast(bay, {0, 0, -1}, 16, 1 << maplayer::Building));
    GameObject* streets = s.findDeep("Streets");
    ASSERT_NE(streets, nullptr);
    int markings = 0, kerbs = 0, trees = 0;
    for (size_t i = 0; i < streets->childCount(); ++i) {
        const std::string& n = streets->child(i).name();
        markings += n.rfind("Markings", 0) == 0;
        kerbs += n.rfind("Kerbs", 0) == 0;
        trees += n.rfind("StreetTree", 0) == 0;
    }
    EXPECT_EQ(markings, 1);
    EXPECT_EQ(kerbs, 1);
    auto* lines = streets->find("Markings")->get<MeshRenderer>();
    EXPECT_GT(lines->mesh->triangles.size(), 1000u) << "dashes, edge lines, crossings and stop lines";
    EXPECT_GT(trees, 20);
    // Signals stand at the junctions of three or more roads, each with its lamps.
    auto* signals = FindObjectOfType<TrafficSignals>(true);
    ASSERT_NE(signals, nullptr);
    EXPECT_GT(signals->junctions.size(), 4u);
    for (const auto& j : signals->junctions)
        for (int lamp = 0; lamp < 3; ++lamp) EXPECT_FALSE(j.alongX[lamp].empty() || j.alongZ[lamp].empty());
    // Every building wears a facade with windows and a roof.
    GameObject* buildings = s.findDeep(mapnames::kBuildings);
    ASSERT_NE(buildings, nullptr);
    ASSERT_GT(buildings->childCount(), 10u);
    for (size_t i = 0; i < buildings->childCount(); ++i) {
        GameObject& b = buildings->child(i);
        auto* r = b.find("Mesh") ? b.find("Mesh")->get<MeshRenderer>() : nullptr;
        ASSERT_NE(r, nullptr) << b.name();
        ASSERT_EQ(r->sharedMaterials.size(), 2u) << b.name();
        EXPECT_EQ(r->sharedMaterials[0]->name.rfind("Facade", 0), 0u) << b.name();
        EXPECT_TRUE(b.find("Roof") || b.find("RoofPlant")) << b.name();
    }
    // The covered garage is walled behind its bays, open at its entrance.
    EXPECT_NE(garage->find("BackWall"), nullptr);
    EXPECT_NE(garage->find("SignBand"), nullptr);
    // Windows, station canopies and signs light up after dark.
    EXPECT_GE(glow, 3u);
}

INSTANTIATE_TEST_SUITE_P(Maps, CityLookOnEveryMap, ::testing::Values("map0", "map1v8"));

}  // namespace
