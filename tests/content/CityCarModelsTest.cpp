#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/CarModels.hpp"
#include "content/CityCarModels.hpp"
#include "content/Content.hpp"
#include "kits/EngineSound.hpp"
#include "kits/Minimap.hpp"
#include "kits/vehicle/CarPhysicsData.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class CityCarModelsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterGameContent();
        SceneManager::Register("CityCarModelsTest", [](Scene& s) { s.add("Road"); });
        SceneManager::LoadScene("CityCarModelsTest");
        engine->Step();
    }
    GameObject& Spawn(const std::string& path) {
        auto prefab = Resources::Load<Prefab>(path);
        EXPECT_TRUE(prefab) << path;
        return Resources::Instantiate(*prefab);
    }
    test::TestEngine engine;
};

// The drawn objects the light system sorts into a lamp group by name prefix, as it will see them.
std::vector<GameObject*> WithPrefix(GameObject& root, const std::string& prefix) {
    std::vector<GameObject*> out;
    std::vector<GameObject*> todo{&root};
    while (!todo.empty()) {
        GameObject* o = todo.back();
        todo.pop_back();
        if (o->name().rfind(prefix, 0) == 0 && o->get<Renderer>()) out.push_back(o);
        for (size_t i = 0; i < o->childCount(); ++i) todo.push_back(&o->child(i));
    }
    return out;
}

TEST_F(CityCarModelsTest, EveryCatalogueCarHasADrivableCityModelWithItsNamedParts) {
    const auto& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    for (const char* folder : {"OfflineCars/", "RacerAI/"}) {
        for (int i = 0; i < static_cast<int>(cat.Cars.size()); ++i) {
            std::string path = folder + std::to_string(i);
            SCOPED_TRACE(path);
            GameObject& car = Spawn(path);
            engine->Step();  // the garage-only parts go at the end of the frame

            auto* cc = car.get<CarController>();
            auto* rb = car.get<Rigidbody>();
            ASSERT_TRUE(cc && rb);
            EXPECT_FALSE(rb->isKinematic);
            EXPECT_EQ(car.get<CarGarage>(), nullptr);
            EXPECT_EQ(car.findChild("Canvas"), nullptr);
            bool racer = std::string(folder) == "RacerAI/";
            EXPECT_EQ(cc->canControl, !racer);
            EXPECT_EQ(cc->driver(), nullptr);  // the city gives it one

            // The garage layout holds, so the city dresser finds what the garage one does.
            GameObject* model = dressing::ModelRoot(car);
            ASSERT_NE(model, nullptr);
            EXPECT_EQ(model->childAt(0)->name(), "Body");
            EXPECT_NE(dressing::Body0(*model), nullptr);
            EXPECT_NE(dressing::GlassMesh(*model), nullptr);
            EXPECT_NE(dressing::SpoilerPos(*model), nullptr);
            for (int w = 0; w < 4; ++w) {
                ASSERT_TRUE(cc->wheelColliders[w] && cc->wheelModels[w]);
                // Sprung to hold a quarter of the car at half travel.
                const JointSpring& s = cc->wheelColliders[w]->suspensionSpring;
                EXPECT_NEAR(s.spring * cc->wheelColliders[w]->suspensionDistance * 0.5f, rb->mass * 9.81f / 4,
                            rb->mass * 0.01f);
            }

            // Lamps by prefix, over the whole car as the light system walks it: every group it
            // knows, nothing else caught by a prefix, each lamp with glow and colour.
            struct Group {
                const char* prefix;
                size_t count;
            };
            for (auto g : {Group{"Brake", 2}, Group{"Park", 2}, Group{"Reverse", 2}, Group{"Indicator", 4},
                           Group{"Head", 2}, Group{"Neon", 1}, Group{"FFlusher", 2}, Group{"RFlusher", 2},
                           Group{"Day", 2}}) {
                auto lamps = WithPrefix(car, g.prefix);
                ASSERT_EQ(lamps.size(), g.count) << g.prefix;
                for (GameObject* l : lamps) {
                    auto* r = l->get<MeshRenderer>();
                    ASSERT_NE(r, nullptr) << l->name();
                    EXPECT_EQ(l->parent()->name(), citycar::kLights) << l->name();
                    ASSERT_FALSE(r->sharedMaterials.empty());
                    EXPECT_TRUE(r->sharedMaterials[0]->HasProperty("_Glow")) << l->name();
                    EXPECT_TRUE(r->sharedMaterials[0]->HasProperty("_Color")) << l->name();
                    EXPECT_NE(l->findDeep("Flare") != nullptr, std::string(g.prefix) == "Day") << l->name();
                }
            }
            // Right indicators sit at x > 0, left ones at x < 0.
            int right = 0, left = 0;
            for (GameObject* l : WithPrefix(*model, "Indicator"))
                (l->transform().localPosition().x > 0 ? right : left)++;
            EXPECT_EQ(right, 2);
            EXPECT_EQ(left, 2);

            GameObject* gauges = model->find("DashboardHigh/Gauges");
            ASSERT_NE(gauges, nullptr);
            for (const char* n : {citycar::kSpeedHand, citycar::kRPMHand, "Clock/ClockHour",
                                  "Clock/ClockMinute", "Clock/ClockDot"})
                EXPECT_NE(gauges->find(n), nullptr) << n;
            GameObject* driver = model->findChild(citycar::kDriver);
            ASSERT_NE(driver, nullptr);
            for (const char* p : citycar::kDriverPoints) EXPECT_NE(driver->findChild(p), nullptr) << p;

            // Engine sound up to this car's limit, the whine off until the turbo shows it.
            auto* sound = car.get<EngineSound>();
            ASSERT_NE(sound, nullptr);
            EXPECT_EQ(sound->rpmLimit, cc->maxEngineRPM);
            ASSERT_TRUE(sound->superchargerSound);
            EXPECT_FALSE(sound->superchargerSound->activeSelf());
            // The minimap marker: the player's car hides it, a computer car's dresser shows it.
            GameObject* point = car.findChild("Point");
            ASSERT_NE(point, nullptr);
            EXPECT_NE(point->get<MapMarker>(), nullptr);
            EXPECT_EQ(point->activeSelf(), racer);
            Destroy(car);
            engine->Step();
        }
    }
}

TEST_F(CityCarModelsTest, CityGameSetupRunsOnEveryModelBuilt) {
    std::vector<std::pair<int, CityCarKind>> seen;
    SetCityCarSetup([&](GameObject& root, int index, CityCarKind kind) {
        EXPECT_NE(root.get<CarController>(), nullptr);
        seen.emplace_back(index, kind);
    });
    Spawn("OfflineCars/1");
    Spawn("RacerAI/2");
    SetCityCarSetup(nullptr);
    Spawn("OfflineCars/0");
    EXPECT_EQ(seen, (std::vector<std::pair<int, CityCarKind>>{{1, CityCarKind::Player},
                                                              {2, CityCarKind::Computer}}));
}

}  // namespace

TEST_F(CityCarModelsTest, EveryCityCarDrivesOnItsCatalogueCarsTuning) {
    const auto& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    CarPhysicsTable table;
    std::vector<std::string> messages;
    ASSERT_TRUE(LoadCarPhysics(std::string(KAVREL_SOURCE_DIR) + "/data/carphysics.json", table, messages));
    std::vector<float> masses;
    for (int i = 0; i < static_cast<int>(cat.Cars.size()); ++i) {
        SCOPED_TRACE(i);
        const CarPhysicsTuning& want = table.For(cat.Models[static_cast<size_t>(i)].carId);
        GameObject& car = Spawn("OfflineCars/" + std::to_string(i));
        auto* cc = car.get<CarController>();
        auto* rb = car.get<Rigidbody>();
        ASSERT_TRUE(cc && rb);
        EXPECT_FLOAT_EQ(rb->mass, want.mass);
        EXPECT_FLOAT_EQ(cc->tuning.antiRoll, want.antiRoll);
        EXPECT_FLOAT_EQ(cc->tuning.downforce, want.downforce);
        EXPECT_EQ(cc->tuning.torqueCurve, want.torqueCurve);
        for (auto& w : cc->wheelColliders) {
            ASSERT_TRUE(w);
            // The springs are the model's, sized for this mass, and the tuning says so.
            EXPECT_FLOAT_EQ(w->suspensionSpring->spring, cc->tuning.suspensionSpring);
            EXPECT_FLOAT_EQ(w->sidewaysFriction->stiffness, want.sidewaysFriction.stiffness);
        }
        // The centre of mass stays low in the body, moved by the car's own shift in the table.
        // The body's floor is the garage model's: the city car's collider stops short of it.
        GameObject& garage = Spawn("GarageCars/" + cat.Cars[static_cast<size_t>(i)].garageCarName);
        GameObject* chassis = garage.findChild(carmodel::kChassis);
        auto* box = chassis ? chassis->get<BoxCollider>() : nullptr;
        ASSERT_TRUE(box);
        float floor = chassis->transform().localPosition().y + box->center->y - box->size->y * 0.5f;
        Destroy(garage);
        Vector3 com = rb->centerOfMass, shift = want.centerOfMass - table.defaults.centerOfMass;
        EXPECT_NEAR(com.y - floor, 0.15f + shift.y, 1e-4f);
        EXPECT_NEAR(com.z, shift.z, 1e-4f);
        EXPECT_EQ(cc->tuning.centerOfMass, com);
        masses.push_back(rb->mass);
        Destroy(car);
        engine->Step();
    }
    // The catalogue's cars do differ, so the table was not simply left on its defaults.
    ASSERT_FALSE(masses.empty());
    EXPECT_NE(*std::min_element(masses.begin(), masses.end()),
              *std::max_element(masses.begin(), masses.end()));
}
