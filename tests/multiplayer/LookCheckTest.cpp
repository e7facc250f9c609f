// What a host keeps of the car record a client sends: every value inside the catalogue's and
// the models' ranges, on a small catalogue of its own, and through a host and a client in one
// process over the in-memory transport.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

#include "car/CarIfo.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "multiplayer/LookCheck.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/Network.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// Three cars (ride heights -0.4..-0.2), four rims, two spoilers, three wraps.
CatalogueData SmallCatalogue() {
    CatalogueData c;
    c.Cars.resize(3);
    c.Rims.resize(4);
    c.Spoilers.resize(2);
    c.Decals.resize(3);
    c.ok = true;
    return c;
}

LookRanges Ranges() {
    LookRanges r;
    r.stickers = 10;
    r.emojiVariants = 8;
    r.steeringCovers = 6;
    r.policeLights = 4;
    r.bodyKitVariants = 4;
    return r;
}

CarLook GoodLook() {
    CarLook l;
    l.Car_Id = 2;
    l.RimSelected = 3;
    l.SpoilerSelected = 1;
    l.DecalSelected = 2;
    l.BodyColor = Color(1, 0, 0, 1);
    l.FrontHeight = -0.3f;
    l.RearHeight = -0.15f;  // inside the stance sliders' margin
    l.FrontCamber = -15;
    l.RearCamber = 6;
    l.IranianPelak = "12D34542";
    l.Stickers = "1,0,0,0,0,0,0,0,0,9";
    l.Emojies = "0,7,0,0,0,0";
    l.CustomData = "3:0:0:1:0";
    l.CoverSteeringBought = 5;
    l.PoliceLightSelected = 3;
    return l;
}

TEST(LookCheck, ARecordInsideItsRangesIsKeptAsItCame) {
    CarLook l = GoodLook();
    EXPECT_TRUE(MendLook(l, SmallCatalogue(), Ranges()).empty());
    EXPECT_EQ(l, GoodLook());
    // No plate, the model's own stance and an empty body-kit list are stored forms too.
    l.IranianPelak.clear();
    l.FrontHeight = l.RearHeight = 0;
    l.CustomData.clear();
    EXPECT_TRUE(MendLook(l, SmallCatalogue(), Ranges()).empty());
}

TEST(LookCheck, EachValueOutsideItsRangeIsPutBackAndNamed) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* variable;
        std::function<void(CarLook&)> spoil;
        std::function<bool(const CarLook&)> mended;
    };
    const Case cases[] = {
        {"Car_Id", [](CarLook& l) { l.Car_Id = 3; }, [](const CarLook& l) { return l.Car_Id == 0; }},
        {"Car_Id", [](CarLook& l) { l.Car_Id = -1; }, [](const CarLook& l) { return l.Car_Id == 0; }},
        {"Rim_Id", [](CarLook& l) { l.RimSelected = 4; },
         [](const CarLook& l) { return l.RimSelected == 0; }},
        {"Spoiler_Id", [](CarLook& l) { l.SpoilerSelected = 99; },
         [](const CarLook& l) { return l.SpoilerSelected == 0; }},
        {"Poosteh_Id", [](CarLook& l) { l.DecalSelected = -7; },
         [](const CarLook& l) { return l.DecalSelected == 0; }},
        {"Height_Front", [](CarLook& l) { l.FrontHeight = 50; },
         [](const CarLook& l) { return std::fabs(l.FrontHeight - -0.1f) < 1e-6f; }},
        {"Height_Rear", [](CarLook& l) { l.RearHeight = -3; },
         [](const CarLook& l) { return std::fabs(l.RearHeight - -0.5f) < 1e-6f; }},
        {"Height_Front", [nan](CarLook& l) { l.FrontHeight = nan; },
         [](const CarLook& l) { return l.FrontHeight == 0; }},
        {"Camber_Rear", [](CarLook& l) { l.RearCamber = 90; },
         [](const CarLook& l) { return l.RearCamber == 15; }},
        {"Camber_Front", [](CarLook& l) { l.FrontCamber = std::numeric_limits<float>::infinity(); },
         [](const CarLook& l) { return l.FrontCamber == 0; }},
        {"BodyColor", [nan](CarLook& l) { l.BodyColor.g = nan; },
         [](const CarLook& l) { return l.BodyColor == Color::white(); }},
        {"GlassColor", [](CarLook& l) { l.GlassColor.a = 7; },
         [](const CarLook& l) { return l.GlassColor == Color::white(); }},
        {"PelakText", [](CarLook& l) { l.IranianPelak = "'; DROP TABLE--"; },
         [](const CarLook& l) { return l.IranianPelak.empty(); }},
        {"PelakText", [](CarLook& l) { l.IranianPelak = "12345678"; },
         [](const CarLook& l) { return l.IranianPelak.empty(); }},
        {"steerCoverInt", [](CarLook& l) { l.CoverSteeringBought = 6; },
         [](const CarLook& l) { return l.CoverSteeringBought == 0; }},
        {"policeLightInt", [](CarLook& l) { l.PoliceLightSelected = 1 << 30; },
         [](const CarLook& l) { return l.PoliceLightSelected == 0; }},
        {"stickerDefault", [](CarLook& l) { l.Stickers = "1,2,3"; },
         [](const CarLook& l) { return l.Stickers == kDefaultStickers; }},
        {"stickerDefault", [](CarLook& l) { l.Stickers = "0,0,0,0,0,0,0,0,0,10"; },
         [](const CarLook& l) { return l.Stickers == kDefaultStickers; }},
        {"emojiInt", [](CarLook& l) { l.Emojies = "0,0,0,0,0,-1"; },
         [](const CarLook& l) { return l.Emojies == kDefaultEmojis; }},
        {"customData", [](CarLook& l) { l.CustomData = "0:0:0:0:0:0:0"; },
         [](const CarLook& l) { return l.CustomData == kDefaultCustomData; }},
    };
    for (const Case& c : cases) {
        CarLook l = GoodLook();
        c.spoil(l);
        auto mended = MendLook(l, SmallCatalogue(), Ranges());
        ASSERT_EQ(mended.size(), 1u) << c.variable;
        EXPECT_EQ(mended[0], c.variable);
        EXPECT_TRUE(c.mended(l)) << c.variable;
    }
}

TEST(LookCheck, AirSuspensionHeightsStayInsideTheCarsRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::array<float, 4> fine{-0.3f, -0.45f, -0.2f, -0.15f};
    EXPECT_FALSE(MendWheelHeights(1, fine, SmallCatalogue(), Ranges()));
    std::array<float, 4> wild{1e9f, nan, -3, -0.3f};
    EXPECT_TRUE(MendWheelHeights(1, wild, SmallCatalogue(), Ranges()));
    EXPECT_FLOAT_EQ(wild[0], -0.1f);
    EXPECT_FLOAT_EQ(wild[1], -0.3f);
    EXPECT_FLOAT_EQ(wild[2], -0.5f);
    EXPECT_FLOAT_EQ(wild[3], -0.3f);
}

// A client that sends a record far outside the ranges: the host keeps the mended one, and
// every side (the sender's own included) dresses the car from that.
TEST(LookCheckOnTheWire, TheHostMendsAClientsRecordBeforeAnySideSeesIt) {
    test::TestEngine engine;
    Config::Set("net_transport", "memory");
    RegisterGameContent();
    SceneManager::LoadScene("Lobby");
    engine->StepFrames(2);
    SceneManager::Register("LookCheckWorld", [](Scene& s) { s.add("World"); });
    SceneManager::LoadScene("LookCheckWorld");
    engine->StepFrames(2);
    const CatalogueData& catalogue = Catalogue::Get();
    ASSERT_TRUE(catalogue.ok);
    std::vector<std::shared_ptr<Prefab>> cars;
    for (size_t i = 0; i < catalogue.Cars.size(); ++i)
        cars.push_back(Resources::Load<Prefab>("NetworkCars/" + std::to_string(i)));
    auto manager = [&](const char* name, int port) -> NetworkManager& {
        auto& m = SceneManager::GetActiveScene()->add(name).add<NetworkManager>();
        m.spawnPrefabs = cars;
        m.autoCreatePlayer = false;
        m.dontDestroyOnLoad = false;
        m.port = port;
        return m;
    };
    auto saved = CarIfo::lookRule;
    CarIfo::lookRule = [&](CarLook& l) { return MendLook(l, catalogue, Ranges()); };

    NetworkManager& host = manager("HostSide", 0);
    ASSERT_TRUE(host.StartHost());
    NetworkManager& guest = manager("GuestSide", host.boundPort());
    ASSERT_TRUE(guest.StartClient());
    ASSERT_TRUE(test::StepRealUntil(
        *engine, [&] { return host.connectionCount() == 2 && guest.isClientConnected(); }, 8));
    host.Spawn(1, {0, 0, 0}, Quaternion::identity(), 1);
    auto carOn = [](NetworkManager& m) -> CarIfo* {
        for (auto* ni : m.spawned())
            if (auto* c = ni->object().get<CarIfo>()) return c;
        return nullptr;
    };
    ASSERT_TRUE(test::StepRealUntil(
        *engine, [&] { return carOn(guest) && carOn(guest)->known && carOn(host) && carOn(host)->known; },
        8));

    test::LogCapture log;
    CarLook hostile = carOn(guest)->look;
    hostile.RimSelected = 9999;
    hostile.FrontHeight = 40;
    hostile.IranianPelak = "<script>";
    hostile.BodyColor = Color(0, 0, 1, 1);
    carOn(guest)->ChangeLook(hostile);
    auto mendedEverywhere = [&] {
        for (NetworkManager* m : {&host, &guest}) {
            CarIfo* c = carOn(*m);
            if (!c || c->look.RimSelected != 0 || c->look.FrontHeight > 0 || !c->look.IranianPelak.empty() ||
                !(c->look.BodyColor == Color(0, 0, 1, 1)))
                return false;
        }
        return true;
    };
    EXPECT_TRUE(test::StepRealUntil(*engine, mendedEverywhere, 8));
    EXPECT_TRUE(log.has("mended values outside their ranges: Rim_Id, Height_Front, PelakText"));
    guest.StopClient();
    host.StopHost();
    CarIfo::lookRule = saved;
    Config::Reset();
}

}  // namespace
