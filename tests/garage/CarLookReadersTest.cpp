// One record for a car's looks: the garage and the city's player car read it through
// LoadCarLook (the networked car's owner too, in CarIfoTest), so on an empty store and on a
// full save they agree with it and with each other.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "car/CarInfo_Offline.hpp"
#include "car/CarPlate.hpp"
#include "car/CarRig.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "garage/SharedData.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/CarLook.hpp"
#include "playerdata/Encodings.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// The store as the 47-car golden document restores it: "key type value", one a line.
void LoadGoldenStore() {
    std::ifstream in(std::string(KAVREL_SOURCE_DIR) + "/tests/playerdata/golden/snapshot-47-cars.store.txt");
    ASSERT_TRUE(in) << "missing golden store";
    std::string line;
    int keys = 0;
    while (std::getline(in, line)) {
        std::istringstream ss(line);
        std::string key, type, value;
        ss >> key >> type;
        std::getline(ss, value);
        if (!value.empty() && value[0] == ' ') value.erase(0, 1);
        if (type == "int")
            PlayerStore::SetInt(key, std::stoi(value));
        else if (type == "float")
            PlayerStore::SetFloat(key, std::stof(value));
        else if (type == "string")
            PlayerStore::SetString(key, value);
        else if (type == "color")
            PlayerStore::SetColor32(key, ColorFromSnapshotString(value));
        else
            ADD_FAILURE() << line;
        ++keys;
    }
    ASSERT_GT(keys, 1000);
}

class CarLookReadersTest : public ::testing::Test {
  protected:
    void SetUp() override {
        RegisterGameContent();
        SceneManager::Register("CarLookReaders", [](Scene& s) {
            GameObject& spawner = s.add("CarSpawner");
            s.add("GarageController").add<SharedData>().carSpawner = spawner;
        });
        SceneManager::LoadScene("CarLookReaders");
        engine->Step();
    }
    SharedData& sd() { return *SharedData::instance; }

    // The garage shows the car; returns the record it holds for its model.
    CarLook Garage(int car) {
        sd().carGarageId = car;
        sd().SyncGarageIdWithSelected();
        for (int i = 0; i < 100 && sd().refreshing(); ++i) engine->Step();
        EXPECT_FALSE(sd().refreshing());
        return sd().Look();
    }
    // The city spawns the car for the player; returns the record it dressed it with.
    CarLook City(int car) {
        GameObject& c =
            Resources::Instantiate(*Resources::Load<Prefab>("OfflineCars/" + std::to_string(car)));
        engine->Step();
        auto* info = c.get<CarInfo_Offline>();
        EXPECT_TRUE(info && info->dressed);
        CarLook look = info ? info->look : CarLook{};
        Destroy(c);
        engine->Step();
        return look;
    }

    // Every reader against the record, for every car of the catalogue.
    void ExpectEveryReaderReadsTheRecord() {
        const int cars = static_cast<int>(Catalogue::Get().Cars.size());
        ASSERT_GT(cars, 0);
        for (int car = 0; car < cars; ++car) {
            SCOPED_TRACE("car " + std::to_string(car));
            // Before the garage ever showed it, as a city started from a save would see it.
            CarLook before = LoadCarLook(car);
            EXPECT_EQ(City(car), before);
            // The garage seeds what is absent, then reads the record like everyone else.
            CarLook shown = Garage(car);
            CarLook stored = LoadCarLook(car);
            // The one garage rule on top: a stored plate not in the plate panel's form shows none.
            CarLook expected = stored;
            if (!CarPlate::IsPlateText(expected.IranianPelak)) expected.IranianPelak.clear();
            EXPECT_EQ(shown, expected);
            EXPECT_EQ(City(car), stored);
        }
    }

    test::TestEngine engine;
};

TEST_F(CarLookReadersTest, OnAnEmptyStore) {
    // The store's defaults where the snapshot's differ.
    CarLook fresh = LoadCarLook(7);
    EXPECT_EQ(fresh.Car_Id, 7);
    EXPECT_TRUE(fresh.WithoutPelak) << "no plate on a car never given one";
    EXPECT_TRUE(IsModelsOwn(fresh.GlassColor)) << "the model's own glass";
    EXPECT_TRUE(IsModelsOwn(fresh.BodyColor));
    EXPECT_EQ(fresh.HaveFuel, kModelsOwnFuel);
    EXPECT_EQ(fresh.PenumaticCharge, 1000);
    EXPECT_EQ(fresh.UpgradeSpeed, 0);
    EXPECT_EQ(fresh.RpmStep, 0);
    EXPECT_EQ(fresh.Stickers, kDefaultStickers);
    EXPECT_EQ(fresh.CustomData, kDefaultCustomData);
    EXPECT_EQ(fresh.Rim_Color, Color::white());
    EXPECT_EQ(fresh.PoostehColor, Color::black());
    EXPECT_EQ(ReadCarData(7).WithoutPelak, false) << "the snapshot keeps its own";
    EXPECT_EQ(ReadCarData(7).GlassColor, "0000003D");
    ExpectEveryReaderReadsTheRecord();
}

TEST_F(CarLookReadersTest, OnTheGoldenDocument) {
    LoadGoldenStore();
    ExpectEveryReaderReadsTheRecord();
}

TEST(CarLookTest, SaveCarLookWritesWhatLoadCarLookReadsAndNothingElse) {
    test::TestEngine engine;
    const int car = 9;
    SaveCarLook(car, LoadCarLook(car));
    EXPECT_TRUE(PlayerStore::Keys().empty()) << "an empty store's record writes nothing";

    CarLook look = LoadCarLook(car);
    look.RimSelected = 4;
    look.Rim_Color = Color::blue();
    look.SpoilerSelected = 2;
    look.Spoiler_Color = Color::green();
    look.DecalSelected = 3;
    look.PoostehColor = Color::red();
    look.BodyColor = Color::yellow();
    look.FrontHeight = -0.25f;
    look.WithoutPelak = false;
    look.IranianPelak = "12D34542";
    look.Emojies = "1,0,0,0,0,2";
    look.UseTurbo = true;
    look.HaveFuel = 12.5f;
    SaveCarLook(car, look);
    CarLook back = LoadCarLook(car);
    back.BodyColor = look.BodyColor;  // through the store's bytes
    EXPECT_EQ(back, look);
    EXPECT_EQ(PlayerStore::GetColor32(Keys::CarRimColor(car, 4)), Color32::From(Color::blue()));
    EXPECT_EQ(PlayerStore::GetBool(Keys::NullPelak(car), true), false);
}

}  // namespace
