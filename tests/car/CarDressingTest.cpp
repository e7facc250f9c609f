#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "car/CarDressing.hpp"
#include "car/CarEvents.hpp"
#include "car/CarGarage.hpp"
#include "car/CarModelParts.hpp"
#include "car/CarPlate.hpp"
#include "car/StickerScript.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "garage/SharedData.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;
using namespace kavrel::dressing;

namespace {

// One real garage model on an empty floor, dressed by hand.
class CarDressingTest : public ::testing::Test {
  protected:
    // The content is registered before the prefab is looked up by its path. A fatal failure in
    // SetUp makes GoogleTest skip the test body, so the tests can use car_ and the pointers taken
    // from it without checking them.
    void SetUp() override {
        RegisterGameContent();
        SceneManager::Register("CarDressingTest", [](Scene& s) { s.add("Floor"); });
        SceneManager::LoadScene("CarDressingTest");
        engine->Step();
        auto prefab = Resources::Load<Prefab>("GarageCars/" + Catalogue::Get().Cars[3].garageCarName);
        ASSERT_TRUE(prefab);
        car_ = &Resources::Instantiate(*prefab);
        cc_ = car_->get<CarController>();
        // The order matters to the stance test: wheels 0 and 1 are the front pair, 2 and 3 the
        // rear pair.
        for (int w = 0; w < 4; ++w) {
            wheels_[w] = cc_->wheelModels[w].get();
            colliders_[w] = cc_->wheelColliders[w].get();
        }
        model_ = ModelRoot(*car_);
    }
    // Lists the indices of the children that are switched on, in ascending order, so one
    // comparison shows both that the right part is on and that the others are off.
    std::vector<int> Shown(GameObject& group) {
        std::vector<int> out;
        for (size_t i = 0; i < group.childCount(); ++i)
            if (group.child(i).activeSelf()) out.push_back(static_cast<int>(i));
        return out;
    }
    test::TestEngine engine;
    // These point into objects of the loaded scene and own nothing. HotSpotsAreWiredOnce loads a
    // second scene and from then on works with a car of its own.
    GameObject* car_ = nullptr;
    GameObject* model_ = nullptr;
    CarController* cc_ = nullptr;
    Wheels wheels_{};
    WheelColliders colliders_{};
};

// Rim numbers start at 1 for the container's children, so rim 5 is child 4, while 0 means the
// stock rim, which is child 0 of the wheel itself. Numbers outside the container fall back to
// stock: 27 still shows child 26, 28 does not show anything from the container. The cases run on
// the same wheels, so going from 27 to 28 also proves that the previous rim is switched off.
TEST_F(CarDressingTest, RimsShowTheChosenOneOnAllFourWheels) {
    struct Case {
        int rim;
        int shownContainerChild;  // -1: the stock rim
    };
    for (auto c : {Case{5, 4}, Case{0, -1}, Case{27, 26}, Case{28, -1}, Case{-3, -1}, Case{1, 0}}) {
        SCOPED_TRACE("rim " + std::to_string(c.rim));
        ShowRim(wheels_, c.rim);
        for (GameObject* w : wheels_) {
            EXPECT_EQ(w->childAt(0)->activeSelf(), c.shownContainerChild < 0);
            std::vector<int> expected;
            if (c.shownContainerChild >= 0) expected.push_back(c.shownContainerChild);
            EXPECT_EQ(Shown(*RimContainer(*w)), expected);
        }
    }
}

TEST_F(CarDressingTest, AWheelWithoutOtherRimsKeepsItsStockRim) {
    GameObject* container = RimContainer(*wheels_[2]);
    // Moving a child to the car takes it out of the container, which is what ends this loop. The
    // fallback is decided wheel by wheel: wheel 2 keeps its stock rim while wheel 0 changes to rim
    // 6.
    while (container->childCount() > 0) {
        GameObject& c = container->child(container->childCount() - 1);
        c.setParent(car_);
    }
    ShowRim(wheels_, 6);
    EXPECT_TRUE(wheels_[2]->childAt(0)->activeSelf());
    EXPECT_FALSE(wheels_[0]->childAt(0)->activeSelf());
}

// In the city each wheel gets its own copy of the rim paint.
TEST_F(CarDressingTest, CityRimPaintIsOneCopyPerWheel) {
    ShowRim(wheels_, 4);
    // The wheels are moved away from the origin first, otherwise the zero check below could pass
    // without ZeroWheelPositions doing anything.
    for (GameObject* w : wheels_) w->transform().setLocalPosition({1, 2, 3});
    ZeroWheelPositions(wheels_);
    for (GameObject* w : wheels_) EXPECT_EQ(w->transform().localPosition(), Vector3::zero());
    // Taken before TakeRimMaterials, as the paint that the four copies must differ from.
    MaterialPtr shared = FirstMaterial(RimPaintObject(*RimObject(*wheels_[0], 4)));
    auto mats = TakeRimMaterials(wheels_, 4);
    PaintRims(mats, Color::red());
    for (size_t i = 0; i < 4; ++i) {
        ASSERT_TRUE(mats[i]);
        EXPECT_NE(mats[i], shared);
        // Starting at i + 1 compares each pair once, six pairs for four wheels. Two wheels with
        // one material would be tinted together.
        for (size_t j = i + 1; j < 4; ++j) EXPECT_NE(mats[i], mats[j]);
        EXPECT_EQ(mats[i]->GetColor(kDiffuseColor), Color::red());
    }
    // Painting the copies must leave the shared material alone, or other cars using the same rim
    // would change colour too.
    EXPECT_NE(shared->GetColor(kDiffuseColor), Color::red());
}

TEST_F(CarDressingTest, CitySpoilerHidesTheStockOneAndPaintsTheChosen) {
    GameObject* pos = SpoilerPos(*model_);
    // Unlike rims, the spoiler number is the child index itself: 3 is child 3, and child 0 is the
    // stock spoiler.
    MaterialPtr m = ShowSpoiler(*pos, 3, Color::green());
    EXPECT_FALSE(pos->childAt(0)->activeSelf());
    EXPECT_TRUE(pos->childAt(3)->activeSelf());
    ASSERT_TRUE(m);
    // The returned material is the one on the part being shown, so a caller that keeps it can
    // repaint the spoiler later.
    EXPECT_EQ(m, FirstMaterial(pos->childAt(3)->childAt(0)));
    EXPECT_EQ(m->GetColor(kDiffuseColor), Color::green());
}

TEST_F(CarDressingTest, PaintOperationsWriteTheNamedProperties) {
    auto cube = Cubemap::Solid(4, {10, 20, 30, 255});
    MaterialPtr body = FirstMaterial(Body0(*model_));
    // The number 7 selects the texture Poosteh/Poosteh7. Yellow goes to the base colour and blue
    // to the diffuse colour, so swapped arguments would show up in the checks below.
    PaintBody(*body, Color::yellow(), 7, Color::blue(), cube);
    EXPECT_EQ(body->GetColor(kBaseColor), Color::yellow());
    EXPECT_EQ(body->GetTexture(kDiffuseMap), Resources::Load<Texture>("Poosteh/Poosteh7"));
    EXPECT_EQ(body->GetColor(kDiffuseColor), Color::blue());
    EXPECT_EQ(body->GetCubemap(kReflectionMap), cube);
    MaterialPtr glass = FirstMaterial(GlassMesh(*model_));
    PaintGlass(*glass, Color(0, 0, 0, 0.3f), cube);
    EXPECT_EQ(glass->GetColor(kBaseColor), Color(0, 0, 0, 0.3f));
    EXPECT_EQ(glass->GetCubemap(kReflectionMap), cube);
    // The middle entry is left null on purpose: PaintInterior has to pass over a missing part and
    // still paint the one after it.
    MaterialPtr interior[3] = {FirstMaterial(Dashboard(*model_)->childAt(0)), nullptr,
                               FirstMaterial(Dashboard(*model_)->findChild("SteeringWheel")->childAt(0))};
    PaintInterior(interior, Color::red());
    EXPECT_EQ(interior[0]->GetColor(kBaseColor), Color::red());
    EXPECT_EQ(interior[2]->GetColor(kBaseColor), Color::red());
}

// The result has as many entries as the car has areas, whatever the list's length. A short list is
// filled with 0, so "1,2" on five areas gives "1,2,0,0,0"; a long one is cut, so ten ids on six
// areas keep the first six.
TEST(StickerListTest, OneEntryPerArea) {
    struct Case {
        const char* list;
        int areas;
        const char* expected;
    };
    for (auto c : {Case{"1,2,3,4,5,6,7,8,9,10", 10, "1,2,3,4,5,6,7,8,9,10"}, Case{"1,2", 5, "1,2,0,0,0"},
                   Case{"1,2,3,4,5,6,7,8,9,10", 6, "1,2,3,4,5,6"}, Case{"", 3, "0,0,0"}, Case{"4", 1, "4"},
                   Case{"1,2", 0, ""}})
        EXPECT_EQ(StickerIdsFor(c.list, c.areas), c.expected) << c.list << " on " << c.areas;
}

// An entry counts as a number when all of it is one, apart from spaces around it: "3a" gives 0,
// not 3. A value too large for an int, such as 99999999999, also gives 0 instead of wrapping.
TEST(ListEntryTest, NonNumbersReadAs0) {
    EXPECT_EQ(ParseEntry("12"), 12);
    EXPECT_EQ(ParseEntry(" 7 "), 7);
    EXPECT_EQ(ParseEntry("-1"), -1);
    EXPECT_EQ(ParseEntry(""), 0);
    EXPECT_EQ(ParseEntry("x"), 0);
    EXPECT_EQ(ParseEntry("3a"), 0);
    EXPECT_EQ(ParseEntry("99999999999"), 0);
    // An empty field in the middle is kept, so later entries hold their positions, but an empty
    // string gives no entries rather than a single empty one.
    EXPECT_EQ(Split("a,,b", ','), (std::vector<std::string>{"a", "", "b"}));
    EXPECT_TRUE(Split("", ',').empty());
}

TEST_F(CarDressingTest, StickersReachEveryArea) {
    StickerScript* holder = StickerHolder(*car_);
    ASSERT_TRUE(holder);
    // Registered under the path for id 5 before the stickers are applied, so the renderers can be
    // checked for this very texture.
    auto tex = std::make_shared<Texture>(2, 2);
    Resources::Register("Stickers/5", tex);
    ApplyStickers(*holder, "5");
    // The one-entry list has been filled up to the car's number of areas, with 0 in the rest.
    ASSERT_EQ(static_cast<int>(holder->stickerIdList.size()), holder->areaCount());
    EXPECT_EQ(holder->stickerIdList[0], 5);
    for (size_t i = 1; i < holder->stickerIdList.size(); ++i) EXPECT_EQ(holder->stickerIdList[i], 0);
    GameObject& area0 = *holder->object().childAt(0);
    // An area has two children with a renderer each, and both must get the sticker.
    for (size_t side = 0; side < 2; ++side)
        EXPECT_EQ(area0.child(side).get<Renderer>()->sharedMaterial()->mainTexture(), tex);
}

TEST_F(CarDressingTest, EmojisCoverAndPoliceBarsShowTheirChoice) {
    GameObject* emojis = EmojiPos(*model_);
    std::vector<Ref<GameObject>> slots;
    // Five entries for six slots: "x" is not a number, 99 is beyond the slot's children and the
    // sixth entry is missing, so those three slots show child 0. The call also fills the slots
    // vector, one element for each child of the holder.
    ShowEmojis(*emojis, "3,0,x,99,1", slots);
    ASSERT_EQ(slots.size(), emojis->childCount());
    const std::vector<int> expected = {3, 0, 0,
                                       0, 1, 0};  // non-numbers and strays fall back to the empty one
    for (size_t i = 0; i < slots.size(); ++i)
        EXPECT_EQ(Shown(*slots[i]), std::vector<int>{expected[i]}) << "slot " << i;

    GameObject* covers = SteeringCoverHolder(*model_);
    ShowSteeringCover(*model_, 2);
    EXPECT_EQ(Shown(*covers), (std::vector<int>{0, 2})) << "the others are left as they are";
    GameObject* bars = PoliceLights(*model_);
    ShowPoliceLight(*model_, 1);
    EXPECT_EQ(Shown(*bars), (std::vector<int>{0, 1}));
    // A number beyond the children changes nothing here, so bar 1 stays on. Rims behave
    // differently and go back to stock.
    ShowPoliceLight(*model_, 40);
    EXPECT_EQ(Shown(*bars), (std::vector<int>{0, 1}));
}

TEST_F(CarDressingTest, BodyKitShowsEachGroupsPart) {
    // The fields are separated by colons and stand for front bumper, rear bumper, skirt, hood and
    // wing, in that order. Child 0 of a group stays on beside the chosen part, so 2 gives children
    // 0 and 2, while 0 and the unreadable "x" leave child 0 alone.
    ShowBodyKit(*car_, "1:2:0:3:x");
    GameObject* groups[5] = {
        &car_->getInChildren<FBumper>(true)->object(), &car_->getInChildren<RBumper>(true)->object(),
        &car_->getInChildren<Skirt>(true)->object(), &car_->getInChildren<Hood>(true)->object(),
        &car_->getInChildren<Wing>(true)->object()};
    EXPECT_EQ(Shown(*groups[0]), (std::vector<int>{0, 1}));
    EXPECT_EQ(Shown(*groups[1]), (std::vector<int>{0, 2}));
    EXPECT_EQ(Shown(*groups[2]), (std::vector<int>{0}));
    EXPECT_EQ(Shown(*groups[3]), (std::vector<int>{0, 3}));
    EXPECT_EQ(Shown(*groups[4]), (std::vector<int>{0}));
}

TEST_F(CarDressingTest, StanceMovesTheCollidersAndLeansTheWheels) {
    // The arguments are front height, rear height, front camber and rear camber.
    ApplyStance(colliders_, -0.25f, -0.3f, 4, -2);
    for (int w = 0; w < 4; ++w) {
        Vector3 p = colliders_[w]->transform().localPosition();
        EXPECT_FLOAT_EQ(p.y, w < 2 ? -0.25f : -0.3f);
        EXPECT_FLOAT_EQ(colliders_[w]->camber, w < 2 ? 4.f : -2.f);
    }
    EXPECT_NE(colliders_[0]->transform().localPosition().x, 0) << "x and z are kept";
    // ApplyStance is handed the colliders alone; AlignWheels carries their pose over to the
    // visible wheels, so it has to run before the wheels' rotation and position are read.
    cc_->AlignWheels();
    // Positive camber: the top of each front wheel leans outwards.
    Vector3 upLeft = wheels_[0]->transform().rotation() * Vector3::up();
    Vector3 upRight = wheels_[1]->transform().rotation() * Vector3::up();
    // Taken as degrees, a camber of 4 moves the tip of the up vector sideways by sin 4, about
    // 0.07, which clears the 0.05 limit. The signs are opposite because outwards is -x on the left
    // and +x on the right.
    EXPECT_LT(upLeft.x, -0.05f);
    EXPECT_GT(upRight.x, 0.05f);
    Vector3 pos;
    Quaternion rot;
    colliders_[0]->GetWorldPose(pos, rot);
    EXPECT_NEAR(Vector3::Distance(wheels_[0]->transform().position(), pos), 0, 1e-4f);
}

TEST(NeedleAnglesTest, StepsAndRemapPickTheEndAngle) {
    // The arguments are the start and end of the rev needle, then of the speed needle. Step 2 is
    // the midpoint, (200 + 260) / 2 = 230, and steps 1 and 3 halve the two halves, 215 and 245.
    // The remap angle lies as far past the end as the midpoint lies before it: 2 * 240 - 210 =
    // 270.
    NeedleAngles a = NeedleAngles::From(200, 260, 180, 240);
    EXPECT_FLOAT_EQ(a.step2, 230);
    EXPECT_FLOAT_EQ(a.step1, 215);
    EXPECT_FLOAT_EQ(a.step3, 245);
    EXPECT_FLOAT_EQ(a.speedstep2, 210);
    EXPECT_FLOAT_EQ(a.speedRemap, 2 * 240 - 210);
    struct Case {
        int step;
        float rpm, speed;
    };
    // Steps 0 to 4 walk from start to end in quarters. Any other step returns the last argument,
    // here 111, except that with a remap the speed angle is 270 even for those.
    for (auto c : {Case{0, 200, 180}, Case{1, 215, 195}, Case{2, 230, 210}, Case{3, 245, 225},
                   Case{4, 260, 240}, Case{5, 111, 111}, Case{-1, 111, 111}}) {
        EXPECT_FLOAT_EQ(a.RpmEndAngle(c.step, 111), c.rpm) << c.step;
        EXPECT_FLOAT_EQ(a.SpeedEndAngle(c.step, false, 111), c.speed) << c.step;
        EXPECT_FLOAT_EQ(a.SpeedEndAngle(c.step, true, 111), a.speedRemap) << "remap wins whatever the step";
    }
}

TEST(DrivingLimitsTest, FastCarsGainUnlessAllWheelDriven) {
    struct Case {
        float needle;
        bool awd;
        float expected;
    };
    // The gain is 15 percent and starts at exactly 200: 200 becomes 230 and 280 becomes 322, while
    // 199 stays as it is.
    for (auto c : {Case{199, false, 199}, Case{199, true, 199}, Case{200, true, 200}, Case{200, false, 230},
                   Case{280, false, 322}})
        EXPECT_FLOAT_EQ(ControllerMaxSpeed(c.needle, c.awd), c.expected) << c.needle << (c.awd ? " AWD" : "");
}

TEST(DrivingLimitsTest, ExtrasAndEngineFollowTheStore) {
    test::TestEngine engine;
    GameObject obj("Car");
    auto& cc = obj.add<CarController>();
    cc.wheelTypeChoise = CarController::WheelType::RWD;
    ApplyDrivingLimits(cc, 200, 7500);
    EXPECT_FLOAT_EQ(cc.maxspeed, 230);
    EXPECT_FLOAT_EQ(cc.maxEngineRPM, 7500);
    PlayerStore::SetBool(Keys::UseNitro(9), true);
    PlayerStore::SetBool(Keys::UseTurbo(9), true);
    // Backfire and smoker were not stored for car 9, so they read as off.
    CarExtras e = CarExtras::Read(9);
    EXPECT_TRUE(e.nitro && e.turbo);
    EXPECT_FALSE(e.backfire || e.smoker);
    ApplyExtras(cc, e);
    EXPECT_TRUE(cc.useNOS && cc.useTurbo);
    EXPECT_FALSE(cc.useExhaustFlame);
    EXPECT_FLOAT_EQ(cc.ABSThreshold, 0.5f);
    // Torque follows the raised top speed, not the 200 passed in: 230 * 14 = 3220.
    EXPECT_FLOAT_EQ(cc.engineTorque, 230 * 14);
}

TEST_F(CarDressingTest, PlatesHideWithoutTextAndDrawTheirGlyphs) {
    auto plates = Plates(*car_);
    ASSERT_EQ(plates.size(), 2u);
    CarPlate& p = *plates[0];
    // Each glyph gets a sprite of its own, so comparing pointers tells which one was drawn.
    for (int d = 0; d < 10; ++d) p.numbersSprites[d] = std::make_shared<Sprite>();
    for (int l = 0; l < 14; ++l) p.alphasSprites[l] = std::make_shared<Sprite>();
    // Each character fills the plate position with the same index: position 0 gets digit 1,
    // position 2 the letter D and position 7 the final digit 2.
    ApplyPlates(plates, "12D34542", false);
    EXPECT_TRUE(p.object().activeSelf());
    EXPECT_EQ(p.pelakSprites[0]->sprite, p.numbersSprites[1]);
    EXPECT_EQ(p.pelakSprites[2]->sprite, p.alphasSprites[3]);  // "D" is the fourth letter
    EXPECT_EQ(p.pelakSprites[7]->sprite, p.numbersSprites[2]);
    p.fullPelakText = "12Q34542";  // an unknown code keeps the letter shown
    p.SetPelak();
    EXPECT_EQ(p.pelakSprites[2]->sprite, p.alphasSprites[3]);
    // The flag hides the plate although there is a text; below, an empty text hides it although
    // the flag is off.
    ApplyPlates(plates, "12D34542", true);
    EXPECT_FALSE(p.object().activeSelf());
    ApplyPlates(plates, "", false);
    EXPECT_FALSE(plates[1]->object().activeSelf());
    EXPECT_EQ(CarPlate::LetterIndex('A'), 0);
    // The letters follow the plate's own list of 14, not the alphabet, where M would be 12, so an
    // index cannot be worked out from the character code.
    EXPECT_EQ(CarPlate::LetterIndex('M'), 13);
}

// Opening customisation twice must not wire every hot spot twice; a press tells whoever
// listens which spot of which garage it was.
TEST_F(CarDressingTest, HotSpotsAreWiredOnce) {
    SceneManager::Register("CarDressingGarage",
                           [](Scene& s) { s.add("GarageController").add<SharedData>(); });
    SceneManager::LoadScene("CarDressingGarage");
    engine->Step();
    auto prefab = Resources::Load<Prefab>("GarageCars/" + Catalogue::Get().Cars[3].garageCarName);
    GameObject& car = Resources::Instantiate(*prefab);
    auto* cg = car.get<CarGarage>();
    GameObject& garage = SharedData::instance->object();
    cg->CanvasGetButtons(garage);
    cg->CanvasGetButtons(garage);
    GameObject* canvas = car.findChild("Canvas");
    EXPECT_FALSE(canvas->activeSelf()) << "hot spots show only on the customisation screen";
    canvas->SetActive(true);  // as that screen does
    GameObject* spots = canvas->childAt(0);
    std::string heard;
    int listener = CarEvents::hotSpotPressed.AddListener([&](const HotSpotPressed& e) {
        if (&e.garage == &garage) heard += std::string(e.spot) + " ";
    });
    for (const char* name : {"Spoiler", "Rim", "Pelak", "Wings"}) {
        auto* b = spots->findChild(name)->get<Button>();
        EXPECT_EQ(b->onClick.listenerCount(), 1u) << name;
        EXPECT_TRUE(b->Press().ok());
    }
    CarEvents::hotSpotPressed.RemoveListener(listener);
    EXPECT_EQ(heard, "Spoiler Rim Pelak Wings ");
}

}  // namespace
