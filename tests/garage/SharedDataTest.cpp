#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "car/CarDressing.hpp"
#include "car/CarGarage.hpp"
#include "car/CarPlate.hpp"
#include "car/StickerScript.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "garage/GarageEvents.hpp"
#include "garage/SharedData.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

constexpr int kCar = 3;  // the 206: a hatchback with a body kit

// The garage state on its own: the garage controller with SharedData and the spawn point,
// without the hub, so each test sees exactly what the dressing does.
class SharedDataTest : public ::testing::Test {
  protected:
    // Registering stores a builder under the scene's name, and LoadScene in Open is what asks for
    // that scene. The spawn point is handed to SharedData while the scene is built, before any
    // frame runs, because cars are parented to it.
    void SetUp() override {
        RegisterGameContent();
        SceneManager::Register("SharedDataTest", [](Scene& s) {
            GameObject& spawner = s.add("CarSpawner");
            auto& sd = s.add("GarageController").add<SharedData>();
            sd.carSpawner = spawner;
        });
    }
    // A test may call this more than once. References taken from the previous scene should be
    // fetched again afterwards, which is why the helpers below go through SharedData::instance on
    // each call.
    void Open() {
        SceneManager::LoadScene("SharedDataTest");
        engine->Step();
    }
    // Dereferences without a check, so it is valid only after Open. Car() and ModelRoot() need
    // more: a run must also have put a model on the floor.
    SharedData& sd() { return *SharedData::instance; }
    // Shows the car at catalogue index `index` and lets the dressing finish.
    void Show(int index) {
        // The index is set before the sync call, so the garage is already pointing at the wanted
        // car when the selection is brought into line.
        sd().carGarageId = index;
        sd().SyncGarageIdWithSelected();
        Settle();
    }
    // Waits for the current run to end, for at most 100 frames after the first two. A failed
    // ASSERT here returns from this helper only, so the calling test goes on and may report
    // further failures.
    void Settle() {
        engine->StepFrames(2);  // a garage that just opened starts its car on its first frame
        for (int i = 0; i < 100 && sd().refreshing(); ++i) engine->Step();
        ASSERT_FALSE(sd().refreshing()) << "the dressing did not finish";
        engine->Step();
    }
    GameObject& Car() { return *sd().CurrentCar; }
    GameObject& ModelRoot() { return *dressing::ModelRoot(Car()); }
    // Lists the live children of the spawn point and skips those already marked destroyed.
    // Counting them finds a leftover car that CurrentCar no longer points to.
    std::vector<GameObject*> CarsOnFloor() {
        std::vector<GameObject*> out;
        GameObject* spawner = sd().carSpawner.get();
        for (size_t i = 0; i < spawner->childCount(); ++i)
            if (!spawner->child(i).destroyed()) out.push_back(&spawner->child(i));
        return out;
    }
    const CatalogueData& cat() { return Catalogue::Get(); }

    // A fixture member, so each test gets a new engine before SetUp runs.
    test::TestEngine engine;
};

// Rounds a colour to 8 bits a channel for comparison with colours read back from the store. An
// alpha of 0.5 is 127.5 out of 255, so it cannot come back exactly and a float comparison would
// fail.
Color32 Bytes(Color c) {
    return Color32::From(c);
}

// A missing key and a stored -1 must both mean that no car is chosen. The store is emptied on each
// pass so that the first case cannot influence the second.
TEST_F(SharedDataTest, WithoutAChosenCarTheGarageLoadsNothing) {
    for (bool writeMinusOne : {false, true}) {
        SCOPED_TRACE(writeMinusOne ? "SavedCar -1" : "no SavedCar");
        PlayerStore::DeleteAll();
        if (writeMinusOne) PlayerStore::SetInt(Keys::SavedCar, -1);
        Open();
        engine->StepFrames(30);
        EXPECT_FALSE(sd().CurrentCar);
        EXPECT_TRUE(CarsOnFloor().empty());
        // rfind with position 0 can match only at the start of the key, so this asks whether the
        // key begins with "Car". SavedCar does not, and so the key written by the second pass is
        // no false alarm.
        for (const auto& k : PlayerStore::Keys()) EXPECT_EQ(k.rfind("Car", 0), std::string::npos) << k;
    }
}

// Starts from a store holding nothing but SavedCar, so any other key found afterwards was written
// by the run. It separates the values that are seeded from those that are merely read with a
// default, such as camber and stickers.
TEST_F(SharedDataTest, TheSavedCarIsShownAndItsRecordSeeded) {
    PlayerStore::SetInt(Keys::SavedCar, kCar);
    Open();
    Settle();
    const CarModelData& m = cat().Models[kCar];
    ASSERT_TRUE(sd().CurrentCar);
    EXPECT_EQ(Car().name(), cat().Cars[kCar].garageCarName + "(Clone)");
    EXPECT_EQ(Car().parent(), sd().carSpawner.get());
    EXPECT_EQ(sd().carGarageId, kCar);
    EXPECT_EQ(sd().carSpawneSortId, sd().SortPosition(kCar));
    // The equality above would also hold if both sides were the same negative value, so the
    // position is checked on its own.
    EXPECT_GE(sd().carSpawneSortId, 0);
    EXPECT_EQ(sd().SelectedCar_Id, kCar);
    EXPECT_EQ(sd().lastCar, kCar);

    // The stock parts are owned, the stance comes from the catalogue, the colours from the model.
    for (const std::string& k :
         {Keys::CarPoostehBuyed(kCar, 0), Keys::CarRingBuyed(kCar, 0), Keys::CarSpoilerBuyed(kCar, 0)}) {
        // The stored type is checked as well as the value, which pins down the form in which
        // ownership is written.
        EXPECT_EQ(PlayerStore::TypeOf(k), StoreType::Int) << k;
        EXPECT_EQ(PlayerStore::GetInt(k), 1) << k;
    }
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::FrontHeight(kCar)), cat().Cars[kCar].defaultHeight);
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat(Keys::RearHeight(kCar)), cat().Cars[kCar].defaultHeight);
    EXPECT_FALSE(PlayerStore::HasKey(Keys::FCamber(kCar)));
    EXPECT_FALSE(PlayerStore::HasKey(Keys::RCamber(kCar)));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarColor(kCar)), Bytes(m.bodyColor));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarGlass(kCar)), Bytes(m.glassColor));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarInterior(kCar)), Bytes(m.interiorColor));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::FrontLightColor(kCar)), Bytes(Color::white()));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::FlusherLightColor(kCar)), Bytes(Color::white()));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarPoostehColor(kCar, 0)), Bytes(Color::black()));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarRimColor(kCar, 0)), Bytes(Color::white()));
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarSpoilerColor(kCar, 0)), Bytes(m.bodyColor));
    EXPECT_TRUE(PlayerStore::HasKey(Keys::IranPelak(kCar)));
    // The fallback differs from the expected text, so a missing key cannot pass as a stored one.
    EXPECT_EQ(PlayerStore::GetString(Keys::IranPelak(kCar), "x"), "");
    EXPECT_TRUE(PlayerStore::GetBool(Keys::NullPelak(kCar)));
    EXPECT_EQ(sd().stickerDefault, "0,0,0,0,0,0,0,0,0,0");
    EXPECT_FALSE(PlayerStore::HasKey(Keys::Stickers(kCar))) << "the sticker list is read, not seeded";

    // Dressed: no plate, the stock rim, the stock spoiler in the body colour.
    for (CarPlate* p : dressing::Plates(Car())) EXPECT_FALSE(p->object().activeSelf());
    auto* cg = Car().get<CarGarage>();
    // Stops the test here if a material was not found, because the lines below dereference them.
    ASSERT_TRUE(cg->Body_Mat && cg->Rim_Mat && cg->Spoiler_Mat && cg->Glass_Mat && cg->Interior_Mat3);
    EXPECT_EQ(cg->Spoiler_Mat->GetColor("_DiffuseColor"), m.bodyColor);
    EXPECT_TRUE(cg->WheelsModels[0]->childAt(0)->activeSelf());
    EXPECT_EQ(cg->Body_Mat->GetTexture("_DiffuseMap"), Resources::Load<Texture>("Poosteh/Poosteh0"));
}

// Once the model is there, the record is seeded, read and dressed in the same frame: a new
// car in the frame its model appears (one frame after a replaced one), a kept car in the frame
// the run starts.
TEST_F(SharedDataTest, TheDressingTakesTheFrameTheModelAppears) {
    PlayerStore::SetInt(Keys::YourCars(5), 1);
    Open();
    const int car = kCar;
    auto dressed = [&] {
        return sd().CurrentCar && PlayerStore::HasKey(Keys::NullPelak(car)) && sd().Cars[5].bought == 1 &&
               sd().CurrentCar->get<CarGarage>()->Body_Mat != nullptr && !sd().refreshing();
    };
    sd().carGarageId = car;
    sd().StartRefreshData(car);
    EXPECT_FALSE(sd().CurrentCar) << "the model loads on a later frame";
    int model = -1, done = -1;
    for (int f = 1; f <= 40 && done < 0; ++f) {
        engine->Step();
        if (model < 0 && sd().CurrentCar) model = f;
        if (dressed()) done = f;
    }
    ASSERT_GE(model, 2) << "loading panel frame, then the asynchronous load";
    EXPECT_EQ(done, model);

    // Kept: everything in the starting frame.
    PlayerStore::DeleteKey(Keys::CarRingBuyed(car, 0));
    PlayerStore::DeleteKey(Keys::FrontHeight(car));
    PlayerStore::SetInt(Keys::YourCars(5), 0);
    GameObject* kept = sd().CurrentCar.get();
    sd().StartRefreshData(car);
    EXPECT_EQ(sd().CurrentCar.get(), kept);
    EXPECT_FALSE(sd().refreshing());
    EXPECT_TRUE(PlayerStore::HasKey(Keys::CarRingBuyed(car, 0)));
    EXPECT_TRUE(PlayerStore::HasKey(Keys::FrontHeight(car)));
    EXPECT_EQ(sd().Cars[5].bought, 0);

    // Replaced: the old model goes at once; the new one takes its id and is dressed a frame
    // after it appears.
    const int other = 6;
    Ref<GameObject> old = sd().CurrentCar;
    sd().carGarageId = other;
    sd().StartRefreshData(other);
    EXPECT_FALSE(sd().CurrentCar);
    int created = -1, taken = -1, stockOwned = -1, ended = -1;
    for (int f = 1; f <= 40; ++f) {
        engine->Step();
        if (created < 0 && sd().CurrentCar) created = f;
        if (taken < 0 && sd().SelectedCar_Id == other) taken = f;
        if (stockOwned < 0 && PlayerStore::HasKey(Keys::CarRingBuyed(other, 0))) stockOwned = f;
        if (ended < 0 && !sd().refreshing()) ended = f;
    }
    EXPECT_FALSE(old);
    ASSERT_GE(created, 1);
    EXPECT_EQ(taken, created + 1) << "one frame between the model and its id";
    EXPECT_EQ(stockOwned, taken);
    EXPECT_EQ(ended, taken);
    EXPECT_EQ(sd().lastCar, other);
}

// Gives nearly every part of the record a value other than its default, with front and rear set
// differently, so a value that is ignored or sent to the wrong part shows up.
TEST_F(SharedDataTest, TheStoredRecordDressesTheModel) {
    const int car = kCar;
    PlayerStore::SetInt(Keys::RimCar(car), 5);
    PlayerStore::SetColor(Keys::CarRimColor(car, 5), Color::blue());
    PlayerStore::SetInt(Keys::SpoilerCar(car), 2);
    PlayerStore::SetColor(Keys::CarSpoilerColor(car, 2), Color::green());
    PlayerStore::SetInt(Keys::Poosteh(car), 4);
    PlayerStore::SetColor(Keys::CarPoostehColor(car, 4), Color::red());
    PlayerStore::SetColor(Keys::CarColor(car), Color::yellow());
    PlayerStore::SetColor(Keys::CarGlass(car), Color(0, 0, 0, 0.5f));
    PlayerStore::SetColor(Keys::CarInterior(car), Color::red());
    PlayerStore::SetFloat(Keys::FrontHeight(car), -0.25f);
    PlayerStore::SetFloat(Keys::RearHeight(car), -0.3f);
    PlayerStore::SetFloat(Keys::FCamber(car), 3);
    PlayerStore::SetFloat(Keys::RCamber(car), -2);
    PlayerStore::SetString(Keys::IranPelak(car), "12D34542");
    PlayerStore::SetBool(Keys::NullPelak(car), false);
    PlayerStore::SetString(Keys::Stickers(car), "5,6");
    PlayerStore::SetColor(Keys::FrontLightColor(car), Color::blue());
    Open();
    Show(car);

    auto* cg = Car().get<CarGarage>();
    // Yellow is put through the same rounding to bytes as the store applies, since the material
    // receives the colour as read back.
    Color yellow = Color32::From(Color::yellow()).ToColor();
    // Rim 5 on all four wheels, one paint for the four.
    for (auto& w : cg->WheelsModels) {
        EXPECT_FALSE(w->childAt(0)->activeSelf());
        EXPECT_TRUE(dressing::RimObject(*w, 5)->activeSelf());
        EXPECT_FALSE(dressing::RimObject(*w, 4)->activeSelf());
        EXPECT_EQ(dressing::FirstMaterial(dressing::RimPaintObject(*dressing::RimObject(*w, 5)))
                      ->GetColor("_DiffuseColor"),
                  Color::blue());
    }
    // Spoiler 2 alone, in its colour.
    for (size_t i = 0; i < cg->Spoilers.size(); ++i) EXPECT_EQ(cg->Spoilers[i]->activeSelf(), i == 2) << i;
    // Compares the material itself, not its colour: the model's spoiler paint must be the one
    // belonging to spoiler 2, or later colour changes would go to a hidden spoiler.
    EXPECT_EQ(cg->Spoiler_Mat, sd().Spoilers[2].SpoilerMaterial);
    EXPECT_EQ(cg->Spoiler_Mat->GetColor("_DiffuseColor"), Color::green());
    // Paint, wrap and its tint on both body paints.
    for (auto& body : {cg->Body_Mat, cg->Body_Mat2}) {
        // The two colours have separate slots: the body paint goes to _BaseColor and the wrap's
        // tint to _DiffuseColor.
        EXPECT_EQ(body->GetColor("_BaseColor"), yellow);
        EXPECT_EQ(body->GetColor("_DiffuseColor"), Color::red());
        EXPECT_EQ(body->GetTexture("_DiffuseMap"), Resources::Load<Texture>("Poosteh/Poosteh4"));
        EXPECT_EQ(body->GetColor("_ReflectionColor"), Color::white());
    }
    EXPECT_EQ(Bytes(cg->Glass_Mat->GetColor("_BaseColor")), Bytes(Color(0, 0, 0, 0.5f)));
    for (auto& m : {cg->Interior_Mat, cg->Interior_Mat2, cg->Interior_Mat3})
        EXPECT_EQ(m->GetColor("_BaseColor"), Color::red());
    EXPECT_EQ(cg->frontLightColor, Color::blue());
    // Stance on the colliders.
    for (int w = 0; w < 4; ++w) {
        // Wheels 0 and 1 are the front pair and take the front height and camber; 2 and 3 take the
        // rear ones.
        EXPECT_FLOAT_EQ(cg->WheelsColliders[w]->transform().localPosition().y, w < 2 ? -0.25f : -0.3f);
        EXPECT_FLOAT_EQ(cg->WheelsColliders[w]->camber, w < 2 ? 3.f : -2.f);
    }
    EXPECT_FLOAT_EQ(sd().DefFrontHeight, -0.25f);
    EXPECT_FLOAT_EQ(sd().DefRearCamber, -2.f);
    // Plates shown with the stored text; one sticker entry per area.
    auto plates = dressing::Plates(Car());
    ASSERT_EQ(plates.size(), 2u);
    for (CarPlate* p : plates) {
        EXPECT_TRUE(p->object().activeSelf());
        EXPECT_EQ(p->fullPelakText, "12D34542");
    }
    ASSERT_TRUE(cg->sticker);
    // The stored list names only two areas and must be filled up with zeros to one entry per area.
    // With four areas it would read "5,6,0,0".
    std::string expected = "5,6";
    for (int i = 2; i < cg->sticker->areaCount(); ++i) expected += ",0";
    EXPECT_EQ(cg->sticker->stickerIds, expected);
    EXPECT_EQ(sd().Rim_Id, 5);
    EXPECT_TRUE(sd().Rims[5].selected);
    EXPECT_FALSE(sd().Rims[0].selected);
    // Nothing the record already held was rewritten.
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarSpoilerColor(car, 2)), Bytes(Color::green()));
}

// The garage shows rim 0 white, whatever colour is stored for it, and leaves the key alone.
TEST_F(SharedDataTest, Rim0IsShownWhite) {
    PlayerStore::SetColor(Keys::CarRimColor(kCar, 0), Color::red());
    Open();
    Show(kCar);
    EXPECT_EQ(sd().Rims[0].rim_Color, Color::white());
    EXPECT_EQ(Car().get<CarGarage>()->Rim_Mat->GetColor("_DiffuseColor"), Color::white());
    // White is seeded for rim 0 only when the key is missing; a stored colour is overruled on the
    // model but kept in the store.
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarRimColor(kCar, 0)), Bytes(Color::red()));
}

// No spoiler takes the body colour, and the garage writes it back for spoiler 0.
TEST_F(SharedDataTest, Spoiler0TakesTheBodyColour) {
    PlayerStore::SetColor(Keys::CarColor(kCar), Color::yellow());
    PlayerStore::SetColor(Keys::CarSpoilerColor(kCar, 0), Color::blue());
    Open();
    Show(kCar);
    // Unlike the rim's key, this one is overwritten: the stored blue is replaced by the body's
    // yellow.
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarSpoilerColor(kCar, 0)), Bytes(Color::yellow()));
    EXPECT_EQ(Bytes(sd().Spoilers[0].spoiler_Color), Bytes(Color::yellow()));
}

// Both cars store spoiler 4, so the different outcomes can come only from the car's index. For car
// 30 the stored choice itself is reset to 0, not just what is shown.
TEST_F(SharedDataTest, Car30AlwaysLoadsWithoutASpoiler) {
    PlayerStore::SetInt(Keys::SpoilerCar(30), 4);
    PlayerStore::SetInt(Keys::SpoilerCar(kCar), 4);
    Open();
    Show(30);
    EXPECT_EQ(PlayerStore::GetInt(Keys::SpoilerCar(30)), 0);
    EXPECT_EQ(sd().Spoiler_Id, 0);
    auto* cg = Car().get<CarGarage>();
    EXPECT_TRUE(cg->Spoilers[0]->activeSelf());
    EXPECT_FALSE(cg->Spoilers[4]->activeSelf());
    // Another car keeps its spoiler.
    Show(kCar);
    EXPECT_EQ(sd().Spoiler_Id, 4);
    EXPECT_EQ(PlayerStore::GetInt(Keys::SpoilerCar(kCar)), 4);
}

// A second run for the car already shown must reuse its model, yet bring it back to what the store
// says. Changes tried on the model without being stored are lost, while changes stored in the
// meantime appear.
TEST_F(SharedDataTest, ShowingTheSameCarAgainKeepsTheModelAndRereadsTheRecord) {
    Open();
    Show(kCar);
    GameObject* first = sd().CurrentCar.get();
    // A trial on the model, and a stored change behind it.
    auto* cg = Car().get<CarGarage>();
    // This green exists only on the material, and rim 7 below only on the wheels. Neither is in
    // the store, so the next run has to undo both.
    cg->Body_Mat->SetColor("_BaseColor", Color::green());
    dressing::ShowRim({cg->WheelsModels[0].get(), cg->WheelsModels[1].get(), cg->WheelsModels[2].get(),
                       cg->WheelsModels[3].get()},
                      7);
    PlayerStore::SetColor(Keys::CarColor(kCar), Color::blue());

    sd().StartRefreshData(kCar);
    // Kept: no load, the stock parts written in the same frame.
    EXPECT_EQ(sd().CurrentCar.get(), first);
    Settle();
    EXPECT_EQ(sd().CurrentCar.get(), first);
    EXPECT_EQ(CarsOnFloor().size(), 1u);
    EXPECT_EQ(cg->Body_Mat->GetColor("_BaseColor"), Color::blue());
    EXPECT_TRUE(cg->WheelsModels[0]->childAt(0)->activeSelf()) << "the unbought trial is gone";
    EXPECT_FALSE(dressing::RimObject(*cg->WheelsModels[0], 7)->activeSelf());
}

// Checks both the destroyed reference and the number of cars on the floor, since a new model could
// appear correctly while the old one stayed beside it.
TEST_F(SharedDataTest, AnotherCarReplacesTheModel) {
    Open();
    Show(kCar);
    Ref<GameObject> old = sd().CurrentCar;
    Show(6);
    EXPECT_FALSE(old) << "the old model is destroyed";
    ASSERT_EQ(CarsOnFloor().size(), 1u);
    EXPECT_EQ(Car().name(), cat().Cars[6].garageCarName + "(Clone)");
    EXPECT_EQ(sd().SelectedCar_Id, 6);
    EXPECT_EQ(sd().lastCar, 6);
}

// Browsing faster than cars load: whatever the timing, one car ends on the floor, the last asked.
TEST_F(SharedDataTest, OverlappingRunsLeaveOneCarTheLastAsked) {
    // A run takes more than 13 frames, so all these gaps start the second one while the first is
    // still going. Gap 0 starts both without a frame between them.
    for (int gap : {0, 1, 2, 3, 5}) {
        SCOPED_TRACE("frames between the runs: " + std::to_string(gap));
        Open();
        // Puts a car on the floor first, so the first of the two requests has a model to replace.
        Show(1);
        sd().carGarageId = 4;
        sd().StartRefreshData(4);
        engine->StepFrames(gap);
        sd().carGarageId = 7;
        sd().StartRefreshData(7);
        // A fixed count long enough for the load and the dressing, so a late finish by the first
        // run would also show up in the checks.
        engine->StepFrames(40);
        ASSERT_TRUE(sd().CurrentCar);
        EXPECT_EQ(CarsOnFloor().size(), 1u);
        EXPECT_EQ(Car().name(), cat().Cars[7].garageCarName + "(Clone)");
        EXPECT_EQ(sd().SelectedCar_Id, 7);
        EXPECT_EQ(sd().lastCar, 7);
        EXPECT_TRUE(Car().get<CarGarage>()->Body_Mat) << "and it is dressed";
    }
}

// The screens above the garage learn of a dressed car once, from the run that finished, with
// the model and its police-light bars.
TEST_F(SharedDataTest, ADressedCarIsToldOnceAsCarShown) {
    struct Told {
        GameObject* garage;
        CarGarage* model;
        std::vector<GameObject*> bars;
    };
    std::vector<Told> told;
    int id = GarageEvents::carShown.AddListener([&](const CarShown& e) {
        if (e.moment == CarShown::Moment::Dressed)
            told.push_back({&e.garage, e.model, e.policeBars ? *e.policeBars : std::vector<GameObject*>()});
    });
    Open();
    Show(1);
    sd().carGarageId = 4;
    sd().StartRefreshData(4);
    engine->StepFrames(1);
    sd().carGarageId = kCar;
    sd().StartRefreshData(kCar);
    Settle();
    GarageEvents::carShown.RemoveListener(id);

    ASSERT_EQ(told.size(), 2u) << "car 1, then only the last of the two overlapping runs";
    EXPECT_EQ(told[1].garage, &sd().object());
    EXPECT_EQ(told[1].model, Car().get<CarGarage>());
    GameObject* bars = dressing::PoliceLights(ModelRoot());
    ASSERT_TRUE(bars);
    ASSERT_EQ(told[1].bars.size(), bars->childCount());
    for (size_t i = 0; i < bars->childCount(); ++i) EXPECT_EQ(told[1].bars[i], &bars->child(i));
}

// Indices from an older or bigger catalogue fall back to the stock item instead of crashing.
TEST_F(SharedDataTest, StoredIndicesBeyondTheCatalogueFallBackTo0) {
    PlayerStore::SetInt(Keys::SavedCar, 200);
    // The record is written for car 0 because that is the car index 200 falls back to. The values
    // lie both above and below the valid range.
    PlayerStore::SetInt(Keys::RimCar(0), 99);
    PlayerStore::SetInt(Keys::SpoilerCar(0), -2);
    PlayerStore::SetInt(Keys::Poosteh(0), 50);
    PlayerStore::SetInt(Keys::PoliceLights(0), 9);
    PlayerStore::SetString(Keys::Stickers(0), "3,x,,7");
    Open();
    Settle();
    EXPECT_EQ(sd().carGarageId, 0);
    EXPECT_EQ(sd().Rim_Id, 0);
    EXPECT_EQ(sd().Spoiler_Id, 0);
    EXPECT_EQ(sd().Decal_Id, 0);
    EXPECT_EQ(sd().defaultPoliceLight, 0);
    auto* cg = Car().get<CarGarage>();
    EXPECT_TRUE(cg->WheelsModels[0]->childAt(0)->activeSelf());
    EXPECT_EQ(cg->sticker->stickerIdList[0], 3);
    // An unreadable entry becomes 0 but keeps its place, so the 7 still belongs to area 3 and does
    // not slide forward.
    EXPECT_EQ(cg->sticker->stickerIdList[1], 0);
    EXPECT_EQ(cg->sticker->stickerIdList[3], 7);
}

// The flags live in lists shared by all cars, so each run has to clear what the previous car set
// as well as set its own.
TEST_F(SharedDataTest, OwnershipFlagsDescribeTheShownCar) {
    PlayerStore::SetInt(Keys::YourCars(5), 1);
    PlayerStore::SetInt(Keys::YourCars(6), 2);  // anything but 1 is not owned
    PlayerStore::SetInt(Keys::CarRingBuyed(kCar, 7), 1);
    PlayerStore::SetBool(Keys::CarSpoilerBuyed(kCar, 2), true);
    PlayerStore::SetBool(Keys::CarPoostehBuyed(kCar, 3), true);
    PlayerStore::SetBool(Keys::PoliceLightBuyed(kCar), true);
    PlayerStore::SetBool(Keys::InteriorBuy(kCar), true);
    PlayerStore::SetInt(Keys::PoliceLights(kCar), 2);
    PlayerStore::SetInt(Keys::RimCar(6), 4);
    Open();
    // Shown first so that rim 4 is marked as selected. Without that, the later check that the mark
    // is gone would prove nothing.
    Show(6);
    EXPECT_TRUE(sd().Rims[4].selected);
    Show(kCar);
    // The shown car is itself not owned here: looking at a car does not grant it.
    for (size_t i = 0; i < sd().Cars.size(); ++i) EXPECT_EQ(sd().Cars[i].bought, i == 5 ? 1 : 0) << i;
    // Item 0 counts as owned without being stored by this test, because the run writes the stock
    // parts before it reads ownership.
    EXPECT_TRUE(sd().Rims[0].bought && sd().Rims[7].bought);
    EXPECT_FALSE(sd().Rims[6].bought);
    EXPECT_TRUE(sd().Spoilers[0].bought && sd().Spoilers[2].bought);
    EXPECT_TRUE(sd().Decals[0].bought && sd().Decals[3].bought);
    EXPECT_FALSE(sd().Decals[1].bought);
    EXPECT_FALSE(sd().Rims[4].selected) << "car 6's rim is not this car's";
    EXPECT_TRUE(sd().policeLightBuyed);
    EXPECT_TRUE(sd().buyInterior);
    EXPECT_EQ(sd().defaultPoliceLight, 2);
    EXPECT_EQ(sd().customPoliceLight, 2);
    GameObject* bars = dressing::PoliceLights(ModelRoot());
    for (size_t i = 0; i < bars->childCount(); ++i) EXPECT_EQ(bars->child(i).activeSelf(), i == 2) << i;
}

// A model without its optional parts still dresses, without a message; a model that is not
// there at all is named once and leaves the floor empty.
TEST_F(SharedDataTest, MissingPartsAndModelsDoNotStopTheGarage) {
    std::vector<std::string> errors;
    // The listener writes to a local vector, so it has to be removed before the test ends.
    int id = Log::AddListener([&](LogType t, const std::string& line) {
        if (t == LogType::Error || t == LogType::Exception) errors.push_back(line);
    });
    Open();
    Show(kCar);
    GameObject& root = ModelRoot();
    Destroy(*root.findChild("Extra"));
    Destroy(*dressing::EmojiPos(root));
    Destroy(*dressing::SteeringCoverHolder(root));
    Destroy(*root.findChild("BodyKit"));
    // Lets the removals take effect before the model is searched again.
    engine->Step();
    ASSERT_FALSE(dressing::PoliceLights(root));
    PlayerStore::SetColor(Keys::CarColor(kCar), Color::blue());
    PlayerStore::SetInt(Keys::PoliceLights(kCar), 2);
    // Has to be the same car: its stripped model is kept, whereas another car would load a
    // complete one.
    sd().StartRefreshData(kCar);
    Settle();
    EXPECT_EQ(Car().get<CarGarage>()->Body_Mat->GetColor("_BaseColor"), Color::blue());
    EXPECT_EQ(sd().defaultPoliceLight, 2) << "read, with no bars to show it on";
    // The message after << is evaluated only when the check fails, so front() is not called on an
    // empty vector.
    EXPECT_TRUE(errors.empty()) << errors.front();

    // The load goes by this name, so changing the entry is enough to ask for a model that does not
    // exist. The run must still end, or Settle fails.
    sd().Cars[6].garageCarName = "NoSuchModel";
    sd().carGarageId = 6;
    sd().StartRefreshData(6);
    Settle();
    Log::RemoveListener(id);
    EXPECT_FALSE(sd().CurrentCar);
    EXPECT_TRUE(CarsOnFloor().empty());
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_EQ(errors[0], "Garage car model not found: GarageCars/NoSuchModel");
}

// Calls the readers directly with keys that nothing has written. Most just return a default, but
// CheckHeight also stores the one it returns.
TEST_F(SharedDataTest, CheckReadersAndTheirDefaults) {
    Open();
    sd().carGarageId = kCar;
    EXPECT_EQ(sd().CheckId("RimCar99"), 0);
    EXPECT_FLOAT_EQ(sd().CheckCamber("FCamber99"), 0);
    EXPECT_FALSE(PlayerStore::HasKey("FCamber99"));
    EXPECT_EQ(sd().CheckColor("Car99Color"), Color::white());
    EXPECT_EQ(sd().CheckString("IranPelak99"), "");
    // The fallback comes from the car in carGarageId, not from the number in the key, which is why
    // that field is set first.
    EXPECT_FLOAT_EQ(sd().CheckHeight("FrontHeight99"), cat().Cars[kCar].defaultHeight);
    // The fallback of 5 would be returned if the height had not been stored.
    EXPECT_FLOAT_EQ(PlayerStore::GetFloat("FrontHeight99", 5), cat().Cars[kCar].defaultHeight);
    PlayerStore::SetFloat("RearHeight99", -0.22f);
    EXPECT_FLOAT_EQ(sd().CheckHeight("RearHeight99"), -0.22f);
}

// The garage with a broken catalogue shows no car and does not fall over.
TEST_F(SharedDataTest, ABrokenCatalogueLeavesTheGarageEmpty) {
    // Works on a copy of the data files in which rims.json is cut short. The other files stay
    // intact, yet Cars is expected to be empty too: one unreadable file empties the catalogue as a
    // whole.
    std::string dir = test::MakeTempDir("catalogue");
    for (const char* f : {"cars.json", "rims.json", "spoilers.json", "wraps.json", "upgrades.json"})
        std::filesystem::copy_file(std::string(KAVREL_SOURCE_DIR) + "/data/" + f, dir + "/" + f);
    { std::ofstream(dir + "/rims.json") << "{ \"rims\": [ "; }
    std::vector<std::string> errors;
    int id = Log::AddListener([&](LogType t, const std::string& line) {
        if (t == LogType::Error) errors.push_back(line);
    });
    // The directory has to be set before Reload, which reads the files from it.
    Config::Set("data_dir", dir);
    EXPECT_FALSE(Catalogue::Reload());
    // A valid car is chosen, so the empty floor can be put down to the catalogue.
    PlayerStore::SetInt(Keys::SavedCar, kCar);
    Open();
    engine->StepFrames(30);
    EXPECT_FALSE(sd().CurrentCar);
    EXPECT_TRUE(sd().Cars.empty());
    Log::RemoveListener(id);
    // The catalogue is shared by the whole test program, so it is loaded again from the normal
    // directory before the copy is deleted.
    Config::Unset("data_dir");
    EXPECT_TRUE(Catalogue::Reload());
    std::filesystem::remove_all(dir);
    // Comes after the clean-up because a failed ASSERT leaves the test at once, and later tests
    // would then run with the broken catalogue.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors[0].find("rims.json: is not valid JSON"), std::string::npos) << errors[0];
}

}  // namespace
