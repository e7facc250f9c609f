// The per-car physics tuning file: the shipped one, and what a broken one does.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "kits/vehicle/CarPhysicsData.hpp"
#include "platform/core/Json.hpp"
#include "platform/core/Log.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

const std::string kShipped = std::string(KAVREL_SOURCE_DIR) + "/data/carphysics.json";

Json Shipped() {
    std::ifstream in(kShipped);
    return Json::parse(in);
}

TEST(CarPhysicsDataTest, ShippedFileTunesEveryCatalogueCar) {
    CarPhysicsTable table;
    std::vector<std::string> messages;
    ASSERT_TRUE(LoadCarPhysics(kShipped, table, messages));
    EXPECT_TRUE(messages.empty()) << messages.front();
    std::ifstream cat(std::string(KAVREL_SOURCE_DIR) + "/data/cars.json");
    Json cars = Json::parse(cat)["cars"];
    for (auto& c : cars) {
        int id = c["carId"].get<int>();
        ASSERT_TRUE(table.cars.count(id)) << "car " << id;
        const CarPhysicsTuning& t = table.For(id);
        EXPECT_GT(t.mass, 700) << id;
        EXPECT_LT(t.mass, 2600) << id;
    }
    // An unknown car drives on the defaults.
    EXPECT_EQ(table.For(9999).mass, table.defaults.mass);
}

TEST(CarPhysicsDataTest, BadEntriesAreNamedAndBadValuesClamped) {
    Log::SetEcho(false);  // the warnings are the point here; they are checked, not shown
    std::string dir = test::MakeTempDir("carphysics");
    struct Case {
        const char* what;
        std::function<void(Json&)> edit;
        bool ok;
        std::string message;  // the first line, as logged
        std::function<void(const CarPhysicsTable&)> check;
    };
    std::vector<Case> cases = {
        {"mass far too big", [](Json& d) { d["cars"][2]["mass"] = 1e9; }, true,
         "entry 2: field 'mass' 1000000000.0 is out of range 100.0 to 20000.0; using 20000.0",
         [](const CarPhysicsTable& t) { EXPECT_EQ(t.For(2).mass, 20000); }},
        {"mass left empty", [](Json& d) { d["cars"][2]["mass"] = nullptr; }, true,
         "entry 2: field 'mass' is not a number; keeping 1200.0",
         [](const CarPhysicsTable& t) { EXPECT_EQ(t.For(2).mass, t.defaults.mass); }},
        {"negative grip", [](Json& d) { d["defaults"]["sidewaysFriction"]["stiffness"] = -3; }, true,
         "entry 'defaults': field 'stiffness' -3.0 is out of range 0.0 to 5.0; using 0.0",
         [](const CarPhysicsTable& t) { EXPECT_EQ(t.For(5).sidewaysFriction.stiffness, 0); }},
        {"mass as text", [](Json& d) { d["cars"][4]["mass"] = "heavy"; }, false,
         "entry 4: field 'mass' must be a number",
         [](const CarPhysicsTable& t) {
             EXPECT_EQ(t.cars.count(4), 0u);  // that car falls back to the defaults
             EXPECT_EQ(t.cars.count(5), 1u);  // the others still load
         }},
        {"short torque curve",
         [](Json& d) {
             d["cars"][1]["torqueCurve"] = Json::array({1, 1});
         },
         false,
         "entry 1: field 'torqueCurve' must be a list of 5 numbers",
         {}},
        {"car listed twice",
         [](Json& d) { d["cars"][3]["carId"] = 0; },
         false,
         "entry 3: carId 0 is listed twice; the first stands",
         {}},
        {"no id",
         [](Json& d) { d["cars"][6].erase("carId"); },
         false,
         "entry 6: needs a whole-number 'carId'",
         {}},
        {"cars not a list", [](Json& d) { d["cars"] = 3; }, false, "field 'cars' must be a list", {}},
        {"an id past the int range, that would wrap to 5",
         [](Json& d) { d["cars"][3]["carId"] = 4294967301ull; }, false,
         "entry 3: carId 4294967301 is not a car id (0 to 2147483647)",
         [](const CarPhysicsTable& t) {
             EXPECT_EQ(t.cars.count(3), 0u);  // that car falls back to the defaults
             EXPECT_EQ(t.cars.count(5), 1u);  // and car 5 keeps its own entry
         }},
        {"a negative id",
         [](Json& d) { d["cars"][3]["carId"] = -2; },
         false,
         "entry 3: carId -2 is not a car id (0 to 2147483647)",
         {}},
        {"no cars at all", [](Json& d) { d = Json::object(); }, false, "has no 'cars' list", {}},
        {"an empty car list",
         [](Json& d) { d["cars"] = Json::array(); },
         false,
         "lists no car in 'cars'",
         {}},
    };
    for (auto& c : cases) {
        SCOPED_TRACE(c.what);
        Json doc = Shipped();
        c.edit(doc);
        std::string path = dir + "/carphysics.json";
        std::ofstream(path) << doc.dump();
        CarPhysicsTable table;
        std::vector<std::string> messages;
        EXPECT_EQ(LoadCarPhysics(path, table, messages), c.ok);
        ASSERT_FALSE(messages.empty());
        EXPECT_EQ(messages.front(), path + ": " + c.message);
        if (c.check) c.check(table);
    }
    for (auto [what, text] : {std::pair{"cut short", "{\"cars\": ["}, std::pair{"a list", "[1, 2]"}}) {
        SCOPED_TRACE(what);
        std::string path = dir + "/broken.json";
        std::ofstream(path) << text;
        CarPhysicsTable table;
        std::vector<std::string> messages;
        EXPECT_FALSE(LoadCarPhysics(path, table, messages));
        EXPECT_EQ(messages, std::vector<std::string>{path + ": is not a JSON object"});
        EXPECT_EQ(table.For(0).mass, CarPhysicsTuning{}.mass);
    }
    std::vector<std::string> messages;
    CarPhysicsTable table;
    EXPECT_FALSE(LoadCarPhysics(dir + "/missing.json", table, messages));
    EXPECT_EQ(messages, std::vector<std::string>{dir + "/missing.json: cannot be read"});
    std::filesystem::remove_all(dir);
}

}  // namespace
