#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>

#include "catalogue/Catalogue.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

const char* const kFiles[] = {"cars.json",  "rims.json",     "spoilers.json",
                              "wraps.json", "upgrades.json", "carbodies.json"};

std::string SourceData() {
    return std::string(KAVREL_SOURCE_DIR) + "/data";
}

Json ReadJson(const std::string& path) {
    std::ifstream in(path);
    return Json::parse(in);
}

TEST(CatalogueTest, TheShippedCatalogueLoads) {
    CatalogueData cat;
    ASSERT_TRUE(Catalogue::Load(SourceData(), cat)) << (cat.errors.empty() ? "" : cat.errors[0]);
    EXPECT_EQ(cat.Cars.size(), 47u);
    EXPECT_EQ(cat.Models.size(), cat.Cars.size());
    EXPECT_EQ(cat.Rims.size(), 28u);
    EXPECT_EQ(cat.Spoilers.size(), 10u);
    EXPECT_EQ(cat.Decals.size(), 13u);

    int affordable = 0, diamondCars = 0, allWheel = 0;
    std::set<std::string> names;
    for (size_t i = 0; i < cat.Cars.size(); ++i) {
        const CarManager& c = cat.Cars[i];
        SCOPED_TRACE(c.garageCarName);
        EXPECT_EQ(cat.Models[i].carId, static_cast<int>(i)) << "entry i holds car id i";
        EXPECT_LT(c.DefaultSpeed, c.MaxSpeed);
        EXPECT_LT(c.DefaultRPM, c.MaxRPM);
        EXPECT_LE(c.minHeight, c.defaultHeight);
        EXPECT_LE(c.defaultHeight, c.maxHeight);
        EXPECT_FALSE(c.CarName.empty());
        EXPECT_FALSE(c.CompanyName.empty());
        EXPECT_LT(cat.Models[i].maxSpeedAngle, cat.Models[i].MaxUpSpeedAngle);
        EXPECT_LT(cat.Models[i].maxRPMAngle, cat.Models[i].MaxUpRpmAngle);
        EXPECT_TRUE(names.insert(c.garageCarName).second);
        affordable += c.buyWith == 0 && c.car_Cost <= 5000;
        diamondCars += c.buyWith == 1;
        allWheel += cat.Models[i].drive == DriveLayout::AWD;
        if (c.buyWith == 1) {
            EXPECT_TRUE(c.specialCar) << "diamond cars are the special ones";
        }
    }
    EXPECT_GE(affordable, 2) << "a new player's 5000 coins buy a first car";
    EXPECT_GE(diamondCars, 3);
    EXPECT_GE(allWheel, 3);
    EXPECT_EQ(cat.Cars[3].CarName, "پژو ۲۰۶");

    // The remap speeds the one-time migration writes are the catalogue's own.
    const std::map<int, int> remap = {{1, 200},  {2, 200},  {4, 230},  {3, 230},  {21, 230}, {5, 230},
                                      {14, 230}, {6, 230},  {7, 230},  {23, 230}, {8, 230},  {9, 230},
                                      {10, 230}, {11, 230}, {18, 280}, {31, 280}, {26, 260}, {30, 180}};
    for (auto [id, speed] : remap) {
        EXPECT_TRUE(cat.Cars[id].canRemap) << id;
        EXPECT_EQ(cat.Cars[id].remapSpeed, speed) << id;
    }
    // The gearbox steps of car 6 land on the speeds its migration knows: 205, 210, 215, 220.
    int m = cat.Cars[6].DefaultSpeed, M = cat.Cars[6].MaxSpeed, mid = (m + M) / 2;
    EXPECT_EQ((m + mid) / 2, 205);
    EXPECT_EQ(mid, 210);
    EXPECT_EQ((mid + M) / 2, 215);
    EXPECT_EQ(M, 220);

    std::vector<int> sort = cat.carSpawnSort;
    std::sort(sort.begin(), sort.end());
    for (size_t i = 0; i < sort.size(); ++i)
        EXPECT_EQ(sort[i], static_cast<int>(i)) << "every car browsed once";
    EXPECT_EQ(cat.Rims[0].rim_Cost, 0);
    EXPECT_EQ(cat.Spoilers[0].spoiler_Cost, 0);
    EXPECT_EQ(cat.Decals[0].decal_Cost, 0);
    EXPECT_TRUE(
        std::any_of(cat.Rims.begin(), cat.Rims.end(), [](const RimManager& r) { return r.buyWith == 1; }));
    for (int p : cat.upgrades.RpmUpgradeCost) EXPECT_GT(p, 0);
    for (int p : cat.upgrades.SpeedUpgradeCost) EXPECT_GT(p, 0);
}

// A copy of the data folder with one file changed; the loader reads it through "data_dir".
class BrokenCatalogueTest : public ::testing::Test {
  protected:
    void SetUp() override {
        dir_ = test::MakeTempDir("catalogue");
        for (const char* f : kFiles) std::filesystem::copy_file(SourceData() + "/" + f, dir_ + "/" + f);
        listener_ = Log::AddListener([this](LogType t, const std::string& line) {
            if (t == LogType::Error) logged_.push_back(line);
        });
        Log::SetEcho(false);
    }
    void TearDown() override {
        Log::RemoveListener(listener_);
        Config::Unset("data_dir");
        Catalogue::Reload();
        std::filesystem::remove_all(dir_);
    }
    void Edit(const std::string& file, const std::function<void(Json&)>& change) {
        Json doc = ReadJson(dir_ + "/" + file);
        change(doc);
        std::ofstream(dir_ + "/" + file) << doc.dump(2);
    }
    void Write(const std::string& file, const std::string& text) { std::ofstream(dir_ + "/" + file) << text; }

    std::string dir_;
    std::vector<std::string> logged_;
    int listener_ = 0;
};

struct BrokenCase {
    const char* what;
    const char* file;
    std::function<void(Json&)> change;
    const char* expected;  // the start of the error, after the folder
};

TEST_F(BrokenCatalogueTest, AMalformedFileNamesTheFileEntryAndField) {
    const std::vector<BrokenCase> cases = {
        {"price is text", "cars.json", [](Json& d) { d["cars"][3]["car_Cost"] = "cheap"; },
         "cars.json: entry 3: field 'car_Cost' must be a whole number"},
        {"price is a fraction", "cars.json", [](Json& d) { d["cars"][3]["car_Cost"] = 12.5; },
         "cars.json: entry 3: field 'car_Cost' must be a whole number"},
        {"missing field", "cars.json", [](Json& d) { d["cars"][5].erase("MaxSpeed"); },
         "cars.json: entry 5: field 'MaxSpeed' is missing"},
        {"top speed not above the stock one", "cars.json",
         [](Json& d) { d["cars"][2]["MaxSpeed"] = d["cars"][2]["DefaultSpeed"]; },
         "cars.json: entry 2: field 'MaxSpeed' must be above DefaultSpeed"},
        {"engine limit not above the stock one", "cars.json", [](Json& d) { d["cars"][9]["MaxRPM"] = 100; },
         "cars.json: entry 9: field 'MaxRPM' must be above DefaultRPM"},
        {"car id out of place", "cars.json", [](Json& d) { d["cars"][4]["carId"] = 9; },
         "cars.json: entry 4: field 'carId' must be 4"},
        {"model name leaves its folder", "cars.json",
         [](Json& d) { d["cars"][7]["garageCarName"] = "../Peykan"; },
         "cars.json: entry 7: field 'garageCarName' may hold only"},
        {"model name used twice", "cars.json",
         [](Json& d) { d["cars"][8]["garageCarName"] = d["cars"][1]["garageCarName"]; },
         "cars.json: entry 8: field 'garageCarName' \"Pride131\" is used by an earlier entry"},
        {"unknown maker", "cars.json", [](Json& d) { d["cars"][1]["maker"] = "NOPE"; },
         "cars.json: entry 1: field 'maker' \"NOPE\" is not in the makers list"},
        {"colour as a word", "cars.json", [](Json& d) { d["cars"][0]["bodyColor"] = "red"; },
         "cars.json: entry 0: field 'bodyColor' must be a colour"},
        {"unknown drive", "cars.json", [](Json& d) { d["cars"][0]["drive"] = "4WD"; },
         "cars.json: entry 0: field 'drive' must be one of"},
        {"height outside its range", "cars.json", [](Json& d) { d["cars"][6]["defaultHeight"] = -0.1; },
         "cars.json: entry 6: field 'defaultHeight' must lie from minHeight to maxHeight"},
        {"remap below the top speed", "cars.json", [](Json& d) { d["cars"][1]["remapSpeed"] = 100; },
         "cars.json: entry 1: field 'remapSpeed' must be above MaxSpeed"},
        {"bar fill above 1", "cars.json", [](Json& d) { d["cars"][10]["steering"] = 1.5; },
         "cars.json: entry 10: field 'steering' must be a number from 0 to 1"},
        {"too few cars", "cars.json",
         [](Json& d) { d["cars"].erase(d["cars"].begin() + 20, d["cars"].end()); },
         "cars.json: field 'cars' must be a list of 32 to 47 entries"},
        {"a car browsed twice", "cars.json", [](Json& d) { d["carSpawnSort"][5] = d["carSpawnSort"][4]; },
         "cars.json: field 'carSpawnSort' entry 5 must be a car index not listed before"},
        {"a priced stock rim", "rims.json", [](Json& d) { d["rims"][0]["rim_Cost"] = 100; },
         "rims.json: entry 0: field 'rim_Cost' must be 0: the stock item is always owned"},
        {"a rim the save cannot carry", "rims.json", [](Json& d) { d["rims"].push_back(d["rims"][1]); },
         "rims.json: field 'rims' must be a list of 1 to 28 entries"},
        {"rim paid in a third currency", "rims.json", [](Json& d) { d["rims"][12]["buyWith"] = 2; },
         "rims.json: entry 12: field 'buyWith' must be a whole number from 0 to 1"},
        {"negative spoiler price", "spoilers.json", [](Json& d) { d["spoilers"][3]["spoiler_Cost"] = -5; },
         "spoilers.json: entry 3: field 'spoiler_Cost' must be a whole number"},
        {"unknown wrap pattern", "wraps.json", [](Json& d) { d["wraps"][2]["pattern"] = "polka"; },
         "wraps.json: entry 2: field 'pattern' must be one of"},
        {"a ladder of three", "upgrades.json", [](Json& d) { d["RpmUpgradeCost"].erase(3); },
         "upgrades.json: field 'RpmUpgradeCost' must be a list of 4 to 4 entries"},
        {"a ladder price as text", "upgrades.json", [](Json& d) { d["SpeedUpgradeCost"][1] = "x"; },
         "upgrades.json: field 'SpeedUpgradeCost' entry 1 must be a whole number"},
        {"a silhouette running backwards", "carbodies.json",
         [](Json& d) { d["bodies"][5]["silhouette"]["roof"][0][0] = 0.1; },
         "carbodies.json: entry 5: field 'silhouette.roof' points must run from the nose to the tail"},
        {"a lamp wider than a car", "carbodies.json",
         [](Json& d) { d["bodies"][2]["headlamp"]["width"] = 3; },
         "carbodies.json: entry 2: field 'headlamp.width' must be a number from"},
        {"a body short of its wheels", "carbodies.json",
         [](Json& d) { d["bodies"][7]["frontOverhang"] = 1.6; },
         "carbodies.json: entry 7: field 'frontOverhang' leaves no rear overhang"},
        {"a body in another car's place", "carbodies.json",
         [](Json& d) { d["bodies"][4]["name"] = "Peykan"; },
         "carbodies.json: entry 4: field 'name' must be the car's garageCarName \"Peugeot405\""},
        {"a body missing", "carbodies.json", [](Json& d) { d["bodies"].erase(d["bodies"].end() - 1); },
         "carbodies.json: field 'bodies' must hold one body for each of the 47 cars"},
        {"an emblem of an unknown shape", "cars.json",
         [](Json& d) { d["makers"][3]["emblem"]["shape"] = "blob"; },
         "cars.json: entry 3: field 'shape' must be one of"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        for (const char* f : kFiles)
            std::filesystem::copy_file(SourceData() + "/" + f, dir_ + "/" + f,
                                       std::filesystem::copy_options::overwrite_existing);
        Edit(c.file, c.change);
        logged_.clear();
        Config::Set("data_dir", dir_);
        EXPECT_FALSE(Catalogue::Reload());
        const CatalogueData& cat = Catalogue::Get();
        EXPECT_FALSE(cat.ok);
        EXPECT_TRUE(cat.Cars.empty() && cat.Rims.empty() && cat.Spoilers.empty() && cat.Decals.empty())
            << "a broken catalogue is all or nothing";
        std::string expected = dir_ + "/" + c.expected;
        ASSERT_FALSE(cat.errors.empty());
        EXPECT_EQ(cat.errors[0].rfind(expected, 0), 0u) << cat.errors[0];
        EXPECT_EQ(cat.errors.size(), 1u) << "one fault, one line";
        ASSERT_FALSE(logged_.empty());
        EXPECT_EQ(logged_[0], cat.errors[0]) << "the line reaches the log";
    }
}

TEST_F(BrokenCatalogueTest, UnreadableAndNonJsonFilesAreNamed) {
    std::filesystem::remove(dir_ + "/wraps.json");
    Write("spoilers.json", "{ \"spoilers\": [ {");
    Write("upgrades.json", "[1, 2, 3]");
    Config::Set("data_dir", dir_);
    EXPECT_FALSE(Catalogue::Reload());
    const auto& errors = Catalogue::Get().errors;
    auto has = [&](const std::string& start) {
        return std::any_of(errors.begin(), errors.end(),
                           [&](const std::string& e) { return e.rfind(start, 0) == 0; });
    };
    EXPECT_TRUE(has(dir_ + "/wraps.json: cannot be read"));
    EXPECT_TRUE(has(dir_ + "/spoilers.json: is not valid JSON"));
    EXPECT_TRUE(has(dir_ + "/upgrades.json: must hold a JSON object at the top"));
    EXPECT_EQ(errors.size(), 3u);
}

TEST_F(BrokenCatalogueTest, TheDataFolderSettingPicksTheFiles) {
    Edit("cars.json", [](Json& d) { d["cars"][0]["CarName"] = "پیکان جوانان"; });
    Config::Set("data_dir", dir_);
    EXPECT_EQ(Catalogue::DataDir(), dir_);
    ASSERT_TRUE(Catalogue::Reload());
    EXPECT_EQ(Catalogue::Get().Cars[0].CarName, "پیکان جوانان");
    Config::Unset("data_dir");
    EXPECT_EQ(Catalogue::DataDir(), SourceData());  // the test binaries' KAVREL_DATA_DIR
}

TEST(ClampIndexTest, OutOfRangeFallsBackToTheStockItem) {
    struct Case {
        int index;
        size_t size;
        int expected;
    };
    for (auto c : {Case{0, 28, 0}, Case{27, 28, 27}, Case{28, 28, 0}, Case{99, 28, 0}, Case{-1, 28, 0},
                   Case{-2147483647 - 1, 10, 0}, Case{3, 0, 0}, Case{0, 0, 0}})
        EXPECT_EQ(ClampIndex(c.index, c.size), c.expected) << c.index << " of " << c.size;
}

}  // namespace
