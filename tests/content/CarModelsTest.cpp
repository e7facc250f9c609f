#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "car/CarModelParts.hpp"
#include "car/CarPlate.hpp"
#include "car/StickerScript.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/CarModels.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/ui/UI.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

class CarModelsTest : public ::testing::Test {
  protected:
    // Content goes in first, because Spawn and the texture test load by path from what it
    // registers. The scene must be loaded before a car can be instantiated, and the step lets the
    // engine run a frame with it.
    void SetUp() override {
        RegisterGameContent();
        SceneManager::Register("CarModelsTest", [](Scene& s) { s.add("Floor"); });
        SceneManager::LoadScene("CarModelsTest");
        engine->Step();
    }
    // A missing prefab is reported with EXPECT because ASSERT needs a function returning void, and
    // this one returns a reference. The index is not range-checked, so callers must keep it below
    // the number of catalogue cars.
    GameObject& Spawn(int index) {
        const auto& cat = Catalogue::Get();
        auto prefab = Resources::Load<Prefab>("GarageCars/" + cat.Cars[index].garageCarName);
        EXPECT_TRUE(prefab) << cat.Cars[index].garageCarName;
        return Resources::Instantiate(*prefab);
    }
    // GoogleTest builds a new fixture for each test, so this engine is constructed before SetUp
    // runs and is not shared between tests.
    test::TestEngine engine;
};

// The paint of an object's renderer, as the dressers take it.
MaterialPtr Paint(GameObject* o) {
    return dressing::FirstMaterial(o);
}

// A null material counts as lacking the properties, so a part without paint fails the expectation
// instead of crashing the test. One missing property is enough for false.
bool Has(const MaterialPtr& m, std::initializer_list<const char*> props) {
    if (!m) return false;
    for (const char* p : props)
        if (!m->HasProperty(p)) return false;
    return true;
}

TEST_F(CarModelsTest, EveryCarHasEveryNamedPartOfTheLayout) {
    const auto& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    for (int i = 0; i < static_cast<int>(cat.Cars.size()); ++i) {
        // Names the car in any failure inside this pass, since the same checks repeat over the
        // whole catalogue.
        SCOPED_TRACE(cat.Cars[i].garageCarName);
        GameObject& car = Spawn(i);
        // The instance carries the prefab's name plus a suffix, so a search for the bare garage
        // name would not match it exactly.
        EXPECT_EQ(car.name(), cat.Cars[i].garageCarName + "(Clone)");
        auto* cg = car.get<CarGarage>();
        auto* cc = car.get<CarController>();
        ASSERT_TRUE(cg && cc);
        EXPECT_EQ(cg->Car_Id, i);
        EXPECT_EQ(cg->Spoilers.size(), cat.Spoilers.size());

        GameObject* model = dressing::ModelRoot(car);
        // ASSERT is used where the pointer is dereferenced afterwards. A failure leaves the whole
        // test, so the cars after this one go unchecked.
        ASSERT_NE(model, nullptr);
        // Order matters as well as the name: Body has to be the model's first child.
        ASSERT_EQ(model->childAt(0)->name(), "Body");
        EXPECT_EQ(dressing::Body0(*model)->name(), "Body_0");
        EXPECT_EQ(model->find("Body/ExtraBody")->childAt(0)->name(), "ExtraBody_0");
        EXPECT_TRUE(Has(Paint(dressing::Body0(*model)), {"_BaseColor", "_DiffuseMap", "_DiffuseColor",
                                                         "_ReflectionColor", "_ReflectionStrength"}));
        EXPECT_TRUE(Has(Paint(dressing::ExtraBody0(*model)), {"_BaseColor", "_DiffuseColor"}));
        EXPECT_TRUE(
            Has(Paint(dressing::GlassMesh(*model)), {"_BaseColor", "_ReflectionMap", "_ReflectionStrength"}));

        GameObject* dash = dressing::Dashboard(*model);
        ASSERT_NE(dash, nullptr);
        EXPECT_EQ(dash->childAt(0)->name(), "DashboardHigh_0");
        EXPECT_TRUE(Has(Paint(dash->childAt(0)), {"_BaseColor"}));
        EXPECT_TRUE(Has(Paint(dash->findChild("ExtraDashboard")->childAt(0)), {"_BaseColor"}));
        EXPECT_TRUE(Has(Paint(dash->findChild("SteeringWheel")->childAt(0)), {"_BaseColor"}));
        // The interior view's anchors follow the car's data.
        const CarModelData& md = cat.Models[i];
        EXPECT_TRUE(dash->findChild("InteriorCanvas"));
        // The comparison works both ways: a car whose data has no steering cover must not have the
        // anchor either.
        EXPECT_EQ(dash->findChild("CoverPos") != nullptr, md.steeringCover);
        ASSERT_TRUE(dash->findChild("InteriorColorPos"));
        EXPECT_EQ(dash->findChild("InteriorColorPos")->activeSelf(), md.interiorColorArrow);
        GameObject* emojis = dressing::EmojiPos(*model);
        ASSERT_NE(emojis, nullptr);
        EXPECT_EQ(emojis->childCount(), static_cast<size_t>(md.emojiSlots));
        // In each slot child 0 is the empty choice and starts active, and the variants from index
        // 1 up start hidden.
        for (size_t s = 0; s < emojis->childCount(); ++s) {
            EXPECT_TRUE(emojis->child(s).childAt(0)->activeSelf()) << "the empty emoji is the shown one";
            for (size_t v = 1; v < emojis->child(s).childCount(); ++v)
                EXPECT_FALSE(emojis->child(s).child(v).activeSelf());
        }
        GameObject* covers = dressing::SteeringCoverHolder(*model);
        EXPECT_EQ(covers != nullptr, md.steeringCover);
        if (covers) {
            EXPECT_GT(covers->childCount(), 1u);
        }

        GameObject* spoilers = dressing::SpoilerPos(*model);
        ASSERT_NE(spoilers, nullptr);
        ASSERT_EQ(spoilers->childCount(), cat.Spoilers.size());
        for (size_t s = 0; s < spoilers->childCount(); ++s) {
            // Exactly one spoiler starts active, the one at index 0, and the child index doubles
            // as the catalogue's spoiler index.
            EXPECT_EQ(spoilers->child(s).activeSelf(), s == 0);
            EXPECT_TRUE(Has(Paint(spoilers->child(s).childAt(0)), {"_DiffuseColor"})) << "spoiler " << s;
        }
        GameObject* bars = dressing::PoliceLights(*model);
        ASSERT_NE(bars, nullptr);
        EXPECT_GT(bars->childCount(), 1u);

        // Null is a correct result for a car without a body kit, so the kit checks below run only
        // when the part exists.
        auto* fb = car.getInChildren<FBumper>(true);
        EXPECT_EQ(fb != nullptr, cat.Models[i].bodyKit);
        if (fb) {
            EXPECT_TRUE(car.getInChildren<RBumper>(true) && car.getInChildren<Skirt>(true) &&
                        car.getInChildren<Hood>(true) && car.getInChildren<Wing>(true));
            // Child 0 is the variant shown at first and child 1 starts hidden, so swapping their
            // order would change the car's starting look.
            EXPECT_TRUE(fb->object().childAt(0)->activeSelf());
            EXPECT_FALSE(fb->object().childAt(1)->activeSelf());
        }
        EXPECT_EQ(dressing::Plates(car).size(), 2u);
        auto* stickers = dressing::StickerHolder(car);
        ASSERT_NE(stickers, nullptr);
        EXPECT_EQ(stickers->areaCount(), cat.Models[i].stickerAreas);
        // The second child of an area must have the renderer, and the size assertion before it
        // keeps that index valid.
        for (size_t a = 0; a < stickers->object().childCount(); ++a) {
            GameObject& area = stickers->object().child(a);
            ASSERT_GE(area.childCount(), 2u);
            EXPECT_TRUE(area.child(size_t{1}).get<Renderer>());
        }
        EXPECT_TRUE(model->findChild("StickerCanvas"));

        for (int w = 0; w < 4; ++w) {
            // Wheel models, colliders and kWheelNames share one index order, so a change to one
            // array has to be made in all three.
            GameObject* wheel = cc->wheelModels[w].get();
            ASSERT_TRUE(wheel && cc->wheelColliders[w]);
            EXPECT_EQ(cc->wheelColliders[w]->object().name(), carmodel::kWheelNames[w]);
            GameObject* container = dressing::RimContainer(*wheel);
            ASSERT_NE(container, nullptr);
            // One rim sits outside the container: with 12 rims in the catalogue it holds 11. The
            // loop below still asks RimObject for the full range from 0.
            EXPECT_EQ(container->childCount() + 1, cat.Rims.size());
            EXPECT_TRUE(wheel->childAt(0)->activeSelf());
            for (int r = 0; r < static_cast<int>(cat.Rims.size()); ++r) {
                GameObject* rim = dressing::RimObject(*wheel, r);
                ASSERT_NE(rim, nullptr);
                EXPECT_TRUE(Has(Paint(dressing::RimPaintObject(*rim)), {"_DiffuseColor"})) << "rim " << r;
                // Rims above index 0 start hidden. The wheel's first child was already checked to
                // be active.
                if (r > 0) {
                    EXPECT_FALSE(rim->activeSelf());
                }
            }
        }
        // One rim paint for all four wheels.
        EXPECT_EQ(Paint(dressing::RimPaintObject(*dressing::RimObject(*cc->wheelModels[0], 3))),
                  Paint(dressing::RimPaintObject(*dressing::RimObject(*cc->wheelModels[3], 3))));

        GameObject* point = car.findChild("Point");
        ASSERT_NE(point, nullptr);
        EXPECT_FALSE(point->activeSelf());
        GameObject* canvas = car.findChild("Canvas");
        ASSERT_NE(canvas, nullptr);
        EXPECT_EQ(cg->CustomizeCanvas.get(), canvas);
        std::vector<std::string> spots = {"Spoiler", "Color", "Interior",   "Glass",   "Decal",       "Rim",
                                          "Spring",  "Pelak", "FrontLight", "Sticker", "PoliceLights"};
        // The kit adds five spots to the basic eleven, so a car with a body kit is checked for
        // sixteen buttons.
        if (cat.Models[i].bodyKit)
            spots.insert(spots.end(), {"FBumper", "RBumper", "Skirt", "Hood", "Wings"});
        for (const auto& s : spots) {
            GameObject* spot = canvas->childAt(0)->findChild(s);
            EXPECT_TRUE(spot && spot->getInChildren<Button>(true)) << s;
            // Each spot floats at its own marker, so it is a world canvas of its own.
            auto* own = spot ? spot->get<Canvas>() : nullptr;
            EXPECT_TRUE(own && own->renderMode == Canvas::RenderMode::WorldSpace) << s;
        }
        // Removes the car and runs a frame before the next one is spawned, so the cars do not pile
        // up in the scene.
        Destroy(car);
        engine->Step();
    }
}

// The cars are real shapes sized from their data, not one box for all.
TEST_F(CarModelsTest, GeometryFollowsEachCarsSize) {
    const auto& cat = Catalogue::Get();
    std::set<std::pair<int, int>> footprints;
    for (int i = 0; i < static_cast<int>(cat.Cars.size()); ++i) {
        SCOPED_TRACE(cat.Cars[i].garageCarName);
        const CarModelData& m = cat.Models[i];
        GameObject& car = Spawn(i);
        GameObject* model = dressing::ModelRoot(car);
        auto* body = dressing::Body0(*model)->get<MeshRenderer>();
        ASSERT_TRUE(body && body->mesh);
        EXPECT_TRUE(body->mesh->IsValid());
        // Length is measured along z and width along x, each allowed to differ from the data by
        // 0.05.
        Vector3 size = body->mesh->bounds.size;
        EXPECT_NEAR(size.z, m.length, 0.05f);
        EXPECT_NEAR(size.x, m.width, 0.05f);
        auto* glass = dressing::GlassMesh(*model)->get<MeshRenderer>();
        ASSERT_TRUE(glass && glass->mesh && glass->mesh->IsValid());
        EXPECT_GT(glass->mesh->bounds.max().y, body->mesh->bounds.center.y) << "the greenhouse sits on top";
        // Length and height are rounded to hundredths so that nearly equal floats count as one
        // size: 4.52 and 1.43 become {452, 143}. The set drops duplicates.
        footprints.insert(
            {static_cast<int>(std::lround(m.length * 100)), static_cast<int>(std::lround(m.height * 100))});

        // Wheels at the wheelbase, resting on the floor at the stock height.
        auto* cc = car.get<CarController>();
        // Places the wheel models before their positions are read; no frame is stepped between
        // spawning and measuring.
        cc->AlignWheels();
        // Index 0 is front left, 1 front right and 2 rear left, with the front towards +z and the
        // left at negative x.
        Vector3 fl = cc->wheelModels[0]->transform().position(),
                rl = cc->wheelModels[2]->transform().position();
        Vector3 fr = cc->wheelModels[1]->transform().position();
        EXPECT_NEAR(fl.z - rl.z, m.wheelbase, 1e-3f);
        // A wheel centre exactly one radius above zero means the tyre just touches the floor.
        EXPECT_NEAR(fl.y, m.wheelRadius, 1e-3f);
        EXPECT_LT(fl.x, 0);
        EXPECT_GT(fr.x, 0);
        Destroy(car);
    }
    // Needs at least eleven different length and height pairs, so a shorter catalogue would fail
    // here too.
    EXPECT_GT(footprints.size(), 10u);
    engine->Step();
}

TEST_F(CarModelsTest, WrapTexturesAndLogosAreRegisteredAndDistinct) {
    const auto& cat = Catalogue::Get();
    for (size_t i = 0; i < cat.Decals.size(); ++i) {
        auto tex = Resources::Load<Texture>("Poosteh/Poosteh" + std::to_string(i));
        ASSERT_TRUE(tex) << i;
        // Counts pixels that are at least about half opaque: alpha 127 is left out and 128 is
        // counted.
        size_t covered = 0;
        for (const Color32& p : tex->pixels()) covered += p.a > 127;
        // The cast avoids integer division, which would turn 300 covered pixels out of 1000 into 0
        // instead of 0.3.
        double share = static_cast<double>(covered) / tex->pixels().size();
        if (i == 0)
            EXPECT_EQ(covered, 0u) << "wrap 0 is the plain body";
        else
            EXPECT_TRUE(share > 0.02 && share < 0.98) << cat.wrapLooks[i].pattern << " covers " << share;
    }
    // Logos are compared by their pixel bytes, not by pointer, so two separate textures with the
    // same picture count once.
    std::set<std::vector<uint8_t>> logos;
    for (size_t i = 0; i < cat.Cars.size(); ++i) {
        auto sprite = Resources::Load<Sprite>("CarsLogo/" + std::to_string(i));
        ASSERT_TRUE(sprite && sprite->texture) << i;
        std::vector<uint8_t> bytes;
        for (const Color32& p : sprite->texture->pixels()) bytes.insert(bytes.end(), {p.r, p.g, p.b, p.a});
        logos.insert(bytes);
    }
    // The division rounds down: with 25 cars the limit is 12, so at least 13 different logos are
    // needed. Some repeats are allowed.
    EXPECT_GT(logos.size(), cat.Cars.size() / 2) << "logos differ by maker and paint";
}

// The side silhouette of a car's paint and glass: the highest point in each of 24 slices along
// the car, in centimetres above the road, after the car's length.
std::vector<int> Silhouette(GameObject& car, float length) {
    std::vector<float> top(24, -1e9f);
    GameObject* model = dressing::ModelRoot(car);
    for (GameObject* part : {dressing::Body0(*model), dressing::GlassMesh(*model)}) {
        auto* r = part->get<MeshRenderer>();
        for (const Vector3& v : r->mesh->vertices) {
            Vector3 p = car.transform().InverseTransformPoint(part->transform().TransformPoint(v));
            int slice = std::clamp(static_cast<int>((p.z / length + 0.5f) * 24), 0, 23);
            top[static_cast<size_t>(slice)] = std::max(top[static_cast<size_t>(slice)], p.y);
        }
    }
    std::vector<int> cm;
    cm.push_back(static_cast<int>(std::lround(length * 100)));
    for (float y : top) cm.push_back(static_cast<int>(std::lround(y * 100)));
    return cm;
}

// No two cars share a side silhouette: every pair differs somewhere by more than 4 cm.
TEST_F(CarModelsTest, EveryCarHasASilhouetteOfItsOwn) {
    const auto& cat = Catalogue::Get();
    std::vector<std::vector<int>> shapes;
    for (int i = 0; i < static_cast<int>(cat.Cars.size()); ++i) {
        GameObject& car = Spawn(i);
        shapes.push_back(Silhouette(car, cat.Models[i].length));
        Destroy(car);
    }
    for (size_t a = 0; a < shapes.size(); ++a)
        for (size_t b = a + 1; b < shapes.size(); ++b) {
            int most = 0;
            for (size_t k = 0; k < shapes[a].size(); ++k)
                most = std::max(most, std::abs(shapes[a][k] - shapes[b][k]));
            EXPECT_GT(most, 4) << cat.Cars[a].garageCarName << " and " << cat.Cars[b].garageCarName
                               << " have the same silhouette";
        }
    engine->Step();
}

// At every ride height the stance allows, the highest included, every tyre stays under the
// body's skin: no vertex of the paint or the glass lies inside a tyre.
TEST_F(CarModelsTest, WheelsStayInsideTheArchesAtEveryStance) {
    const auto& cat = Catalogue::Get();
    for (int i = 0; i < static_cast<int>(cat.Cars.size()); ++i) {
        SCOPED_TRACE(cat.Cars[i].garageCarName);
        const CarManager& entry = cat.Cars[i];
        GameObject& car = Spawn(i);
        auto* cc = car.get<CarController>();
        GameObject* model = dressing::ModelRoot(car);
        for (float height : {entry.minHeight, entry.defaultHeight, entry.maxHeight}) {
            for (auto& col : cc->wheelColliders) {
                Vector3 p = col->transform().localPosition();
                col->transform().setLocalPosition({p.x, height, p.z});
            }
            cc->AlignWheels();
            for (int w = 0; w < 4; ++w) {
                Transform& wheel = cc->wheelModels[w]->transform();
                float R = cat.Models[i].wheelRadius, halfTyre = 0.12f;
                int inside = 0;
                for (GameObject* part : {dressing::Body0(*model), dressing::GlassMesh(*model)})
                    for (const Vector3& v : part->get<MeshRenderer>()->mesh->vertices) {
                        Vector3 q = wheel.InverseTransformPoint(part->transform().TransformPoint(v));
                        if (std::fabs(q.x) < halfTyre && q.y * q.y + q.z * q.z < R * R * 0.98f) ++inside;
                    }
                EXPECT_EQ(inside, 0) << "wheel " << w << " at ride height " << height;
            }
        }
        Destroy(car);
    }
    engine->Step();
}

// Every rim of the catalogue is a design of its own, and each maker wears its own badge.
TEST_F(CarModelsTest, RimsAndBadgesDifferByDesign) {
    const auto& cat = Catalogue::Get();
    GameObject& car = Spawn(0);
    auto* cc = car.get<CarController>();
    std::set<std::vector<int>> rims;
    for (int r = 0; r < static_cast<int>(cat.Rims.size()); ++r) {
        auto* paint =
            dressing::RimPaintObject(*dressing::RimObject(*cc->wheelModels[0], r))->get<MeshRenderer>();
        ASSERT_TRUE(paint && paint->mesh && paint->mesh->IsValid()) << r;
        std::vector<int> mm;
        for (const Vector3& v : paint->mesh->vertices)
            mm.insert(mm.end(),
                      {static_cast<int>(std::lround(v.x * 1000)), static_cast<int>(std::lround(v.y * 1000)),
                       static_cast<int>(std::lround(v.z * 1000))});
        rims.insert(mm);
    }
    EXPECT_EQ(rims.size(), cat.Rims.size());
    Destroy(car);
    auto logo = [](int i) {
        std::vector<uint8_t> px;
        auto tex = Resources::Load<Sprite>("CarsLogo/" + std::to_string(i))->texture;
        // The upper part only: the car's own paint runs along the bottom.
        for (int y = tex->height() / 4; y < tex->height(); ++y)
            for (int x = 0; x < tex->width(); ++x) {
                Color32 c = tex->GetPixel32(x, y);
                px.insert(px.end(), {c.r, c.g, c.b, c.a});
            }
        return px;
    };
    std::set<std::vector<uint8_t>> badges;
    std::set<std::string> makers;
    for (int i = 0; i < static_cast<int>(cat.Cars.size()); ++i)
        if (makers.insert(cat.Models[i].maker).second) badges.insert(logo(i));
    EXPECT_EQ(badges.size(), makers.size());
    EXPECT_EQ(logo(4), logo(3)) << "both Peugeots wear the same badge";
    engine->Step();
}

// A body-kit part keeps the body's paint, wrap included, as the body is painted.
TEST_F(CarModelsTest, BodyKitPartsFollowTheBodyPaint) {
    // Car 3 must have a body kit in the catalogue, or the test stops at the bumper assertion.
    GameObject& car = Spawn(3);
    engine->Step();
    GameObject* model = dressing::ModelRoot(car);
    MaterialPtr body = Paint(dressing::Body0(*model));
    auto* fb = car.getInChildren<FBumper>(true);
    ASSERT_TRUE(fb);
    MaterialPtr part = Paint(fb->object().childAt(0));
    // The part must own a separate material. If both shared one, the colour check at the end would
    // pass without anything being copied.
    ASSERT_NE(part, body);
    body->SetColor("_BaseColor", Color::red());
    // The colour reaches the part while frames run, not inside SetColor, so time has to pass
    // before it is compared.
    engine->StepSeconds(0.1);
    EXPECT_EQ(part->GetColor("_BaseColor"), Color::red());
}

}  // namespace
