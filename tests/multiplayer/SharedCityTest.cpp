// Three players' cars in the shared city, in one process over the in-memory transport: the
// shared city's own car prefabs, each owned by one player and dressed from that player's record
// on every side, the owner's car driven there and followed elsewhere, a player who joins the game
// under way, a dropped player and a host that goes away.
#include <gtest/gtest.h>

#include <map>

#include "car/CarIfo.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "multiplayer/NetworkCarDriver.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/Network.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

// One player's car and the look it brings from its garage.
struct Player {
    const char* name;
    int car;
    Color body;
    int rim;
    const char* plate;
    float front, rear;
};
const Player kHost{"Host", 2, Color(1, 0, 0, 1), 3, "12D34542", -0.3f, -0.2f};
const Player kGuest{"Guest", 4, Color(0, 1, 0, 1), 5, "55B66677", -0.15f, -0.35f};
const Player kLate{"Late", 1, Color(0, 0, 1, 1), 1, "99C11122", -0.25f, -0.25f};

struct SharedCityTest : ::testing::Test {
    test::TestEngine engine;
    std::vector<std::shared_ptr<Prefab>> cars;

    void SetUp() override {
        Config::Set("net_transport", "memory");
        Config::Set("net_timeout_ms", "1000");
        RegisterGameContent();
        // The lobby registers the shared city's car prefabs.
        SceneManager::LoadScene("Lobby");
        engine->StepFrames(2);
        SceneManager::Register("SharedCityTest", [](Scene& s) { s.add("World"); });
        SceneManager::LoadScene("SharedCityTest");
        engine->StepFrames(2);
        for (size_t i = 0; i < Catalogue::Get().Cars.size(); ++i)
            cars.push_back(Resources::Load<Prefab>("NetworkCars/" + std::to_string(i)));
        // Each player's garage: the players share this process's store, each with a car of its own.
        for (const Player& p : {kHost, kGuest, kLate}) {
            PlayerStore::SetColor(Keys::CarColor(p.car), p.body);
            PlayerStore::SetInt(Keys::RimCar(p.car), p.rim);
            PlayerStore::SetString(Keys::IranPelak(p.car), p.plate);
            PlayerStore::SetFloat(Keys::FrontHeight(p.car), p.front);
            PlayerStore::SetFloat(Keys::RearHeight(p.car), p.rear);
        }
    }
    void TearDown() override { Config::Reset(); }

    NetworkManager& Manager(const char* name, int port = 0) {
        auto& m = SceneManager::GetActiveScene()->add(name).add<NetworkManager>();
        m.spawnPrefabs = cars;
        m.autoCreatePlayer = false;
        m.dontDestroyOnLoad = false;
        m.port = port;
        return m;
    }
    bool StepUntil(const std::function<bool()>& done, double seconds = 8) {
        return test::StepRealUntil(*engine, done, seconds);
    }
    static CarIfo* CarOn(NetworkManager& m, int carId) {
        for (auto* ni : m.spawned())
            if (auto* c = ni->object().get<CarIfo>(); c && c->look.Car_Id == carId) return c;
        return nullptr;
    }
    static bool DressedAs(CarIfo* c, const Player& p) {
        return c && c->dressed && c->look.BodyColor == p.body && c->look.RimSelected == p.rim &&
               c->look.IranianPelak == p.plate && c->look.FrontHeight == p.front &&
               c->look.RearHeight == p.rear;
    }
    // Every car listed on every side, dressed as its owner brought it.
    bool AllDressed(const std::vector<NetworkManager*>& sides, const std::vector<Player>& players) {
        for (auto* m : sides)
            for (const Player& p : players)
                if (!DressedAs(CarOn(*m, p.car), p)) return false;
        return true;
    }
};

TEST_F(SharedCityTest, EveryCarIsDressedByItsOwnerDrivenThereAndFollowedElsewhere) {
    NetworkManager& host = Manager("HostSide");
    ASSERT_TRUE(host.StartHost());
    NetworkManager& guest = Manager("GuestSide", host.boundPort());
    ASSERT_TRUE(guest.StartClient());
    ASSERT_TRUE(StepUntil([&] { return host.connectionCount() == 2 && guest.isClientConnected(); }));
    // The server spawns each player's car at a start position of its own, owned by that player.
    host.Spawn(kHost.car, {0, 0, 0}, Quaternion::identity(), 0);
    host.Spawn(kGuest.car, {6, 0, 0}, Quaternion::identity(), 1);
    ASSERT_TRUE(StepUntil([&] { return AllDressed({&host, &guest}, {kHost, kGuest}); }));

    // Each side drives its own car; the other's is a kinematic follower.
    for (auto [side, mine, theirs] :
         {std::tuple{&host, kHost.car, kGuest.car}, std::tuple{&guest, kGuest.car, kHost.car}}) {
        CarIfo* own = CarOn(*side, mine);
        CarIfo* other = CarOn(*side, theirs);
        EXPECT_TRUE(own->isOwned());
        EXPECT_EQ(own->object().get<NetworkCarDriver>()->side(), NetworkCarDriver::Side::Owner);
        EXPECT_TRUE(own->car->canControl);
        EXPECT_FALSE(own->object().get<Rigidbody>()->isKinematic);
        EXPECT_EQ(other->object().get<NetworkCarDriver>()->side(), NetworkCarDriver::Side::Follower);
        EXPECT_FALSE(other->car->canControl);
        EXPECT_TRUE(other->object().get<Rigidbody>()->isKinematic);
    }
    // Where each owner takes its car, the other side's copy follows.
    for (int i = 0; i < 120; ++i) {
        float t = static_cast<float>(i) / 60;
        CarOn(host, kHost.car)->transform().setPosition({10 * t, 0, 0});
        CarOn(guest, kGuest.car)->transform().setPosition({6, 0, 10 * t});
        test::StepRealUntil(
            *engine, [] { return false; }, 1.0 / 60);
    }
    engine->StepFrames(1);
    ASSERT_TRUE(StepUntil([&] {
        return CarOn(guest, kHost.car)->transform().position().x > 15 &&
               CarOn(host, kGuest.car)->transform().position().z > 15;
    }));

    // A player who joins the game under way gets every car with its owner's whole record, and
    // its own car reaches the others dressed.
    NetworkManager& late = Manager("LateSide", host.boundPort());
    ASSERT_TRUE(late.StartClient());
    ASSERT_TRUE(StepUntil([&] { return host.connectionCount() == 3 && late.isClientConnected(); }));
    int lateConn = host.connections().back();
    host.Spawn(kLate.car, {-6, 0, 0}, Quaternion::identity(), lateConn);
    ASSERT_TRUE(StepUntil([&] { return AllDressed({&host, &guest, &late}, {kHost, kGuest, kLate}); }));
    for (const Player& p : {kHost, kGuest, kLate}) {
        CarIfo* own = CarOn(p.car == kHost.car ? host : p.car == kGuest.car ? guest : late, p.car);
        for (NetworkManager* side : {&host, &guest, &late})
            for (int k = 0; k < static_cast<int>(CarIfo::kVariables.size()); ++k)
                EXPECT_EQ(CarOn(*side, p.car)->VarText(k), own->VarText(k))
                    << p.name << " " << CarIfo::kVariables[k];
    }

    // A player who drops frees its car everywhere.
    guest.StopClient();
    ASSERT_TRUE(StepUntil([&] { return !CarOn(host, kGuest.car) && !CarOn(late, kGuest.car); }));
    EXPECT_EQ(host.connectionCount(), 2u);

    // A host that goes away ends the game for the others.
    host.StopHost();
    ASSERT_TRUE(StepUntil([&] { return late.mode() == NetMode::Offline; }));
    EXPECT_TRUE(late.spawned().empty());
}

}  // namespace
