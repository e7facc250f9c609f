// The garage model's dresser works from the car record it is handed: no garage state, no store.
#include <gtest/gtest.h>

#include <memory>

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "car/CarPlate.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/CarLook.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Fills a record by hand, lets StartThis dress the model from it and then reads materials, parts
// and colliders back. The last part changes one value and applies the stance alone.
TEST(CarGarageTest, DressesTheModelFromTheRecordAlone) {
    test::TestEngine engine;
    RegisterGameContent();
    SceneManager::Register("CarGarageTest", [](Scene& s) { s.add("Floor"); });
    SceneManager::LoadScene("CarGarageTest");
    engine->Step();
    auto prefab = Resources::Load<Prefab>("GarageCars/" + Catalogue::Get().Cars[3].garageCarName);
    ASSERT_TRUE(prefab);
    GameObject& car = Resources::Instantiate(*prefab);
    auto* cg = car.get<CarGarage>();
    ASSERT_TRUE(cg);

    CarLook look;
    look.Car_Id = 3;
    look.RimSelected = 5;
    look.SpoilerSelected = 2;
    // Selects the texture Poosteh/Poosteh4, which PoostehColor then tints through the diffuse
    // colour.
    look.DecalSelected = 4;
    look.BodyColor = Color::red();
    look.GlassColor = Color(0, 0, 0, 0.5f);
    look.InteriorColor = Color::green();
    look.FrontLightColor = Color::blue();
    look.Rim_Color = Color::blue();
    look.Spoiler_Color = Color::green();
    look.PoostehColor = Color::yellow();
    look.IranianPelak = "12D34542";
    look.WithoutPelak = false;
    look.FrontHeight = -0.25f;
    look.RearHeight = -0.3f;
    look.FrontCamber = 3;
    look.RearCamber = -2;
    // The body materials must hold this same cubemap object, not an equal one.
    auto cube = std::make_shared<Cubemap>();
    cg->StartThis(look, cube);

    // The stock rim, child 0, has to go off when rim 5 comes on, or two rims would show in one
    // wheel.
    for (auto& w : cg->WheelsModels) {
        EXPECT_FALSE(w->childAt(0)->activeSelf());
        EXPECT_TRUE(dressing::RimObject(*w, 5)->activeSelf());
    }
    // Checked as fatal because the lines below dereference these materials.
    ASSERT_TRUE(cg->Rim_Mat && cg->Spoiler_Mat && cg->Body_Mat && cg->Body_Mat2 && cg->Glass_Mat);
    // The rim's paint is the one all four wheels share.
    EXPECT_EQ(cg->Rim_Mat, dressing::FirstMaterial(
                               dressing::RimPaintObject(*dressing::RimObject(*cg->WheelsModels[3], 5))));
    EXPECT_EQ(cg->Rim_Mat->GetColor("_DiffuseColor"), Color::blue());
    // The index is the spoiler number, so 2 alone is on and the stock one at 0 is off.
    for (size_t i = 0; i < cg->Spoilers.size(); ++i) EXPECT_EQ(cg->Spoilers[i]->activeSelf(), i == 2) << i;
    EXPECT_EQ(cg->Spoiler_Mat->GetColor("_DiffuseColor"), Color::green());
    // The body is painted through two materials, and both need the same values, or part of the car
    // would keep its old look.
    for (auto& body : {cg->Body_Mat, cg->Body_Mat2}) {
        EXPECT_EQ(body->GetColor("_BaseColor"), Color::red());
        EXPECT_EQ(body->GetColor("_DiffuseColor"), Color::yellow());
        EXPECT_EQ(body->GetTexture("_DiffuseMap"), Resources::Load<Texture>("Poosteh/Poosteh4"));
        EXPECT_EQ(body->GetCubemap("_ReflectionMap"), cube);
    }
    EXPECT_EQ(cg->Glass_Mat->GetColor("_BaseColor"), Color(0, 0, 0, 0.5f));
    EXPECT_EQ(cg->Interior_Mat->GetColor("_BaseColor"), Color::green());
    EXPECT_EQ(cg->frontLightColor, Color::blue());
    // Plates show because the record has a text and its no-plate flag is off.
    for (CarPlate* p : dressing::Plates(car)) EXPECT_TRUE(p->object().activeSelf());
    // Colliders 0 and 1 take the front values, 2 and 3 the rear ones.
    for (int w = 0; w < 4; ++w) {
        EXPECT_FLOAT_EQ(cg->WheelsColliders[w]->transform().localPosition().y, w < 2 ? -0.25f : -0.3f);
        EXPECT_FLOAT_EQ(cg->WheelsColliders[w]->camber, w < 2 ? 3.0f : -2.0f);
    }
    // Dressing reads nothing from the store and writes nothing to it.
    EXPECT_TRUE(PlayerStore::Keys().empty());

    // The stance alone, as the stance sliders change it.
    look.FrontHeight = -0.2f;
    // CheckWheels reads the heights from the record again: the front moves to -0.2 and the rear
    // keeps -0.3.
    cg->CheckWheels(look);
    EXPECT_FLOAT_EQ(cg->WheelsColliders[0]->transform().localPosition().y, -0.2f);
    EXPECT_FLOAT_EQ(cg->WheelsColliders[2]->transform().localPosition().y, -0.3f);
}

}  // namespace
