// Computer drivers in a host's room, in one process over the in-memory transport: the room's add button, the
// setting that fills a new room, the kick button, the ready rule, the random dress and the
// server driving their cars in the shared city.
#include <gtest/gtest.h>

#include <chrono>
#include <set>
#include <thread>

#include "car/CarIfo.hpp"
#include "car/CarPlate.hpp"
#include "catalogue/Catalogue.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "multiplayer/ComputerDrivers.hpp"
#include "multiplayer/LobbyManag.hpp"
#include "multiplayer/NetworkCarDriver.hpp"
#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "multiplayer/NetworkRoomPlayerExt.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/NetworkIdentity.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/Encodings.hpp"
#include "tests/support/Drivers.hpp"
#include "tests/support/LogCapture.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

struct ComputerDriversTest : ::testing::Test {
    test::TestEngine engine;
    void SetUp() override {
        Config::Set("net_port", "0");
        // In-process sessions: the transport in memory, without sockets or waits.
        Config::Set("net_transport", "memory");
        Config::Set("net_discovery_port", std::to_string(30000 + (::getpid() % 20000)));
        Config::Set("net_discovery_broadcast", "127.0.0.1");
        RegisterGameContent();
    }
    void TearDown() override {
        if (auto* r = NetworkRoomManagerExt::Get()) r->Leave();
        engine->StepFrames(2);
        Config::Reset();
    }
    bool StepUntil(const std::function<bool()>& done, double seconds = 5) {
        return test::StepRealUntil(*engine, done, seconds);
    }
    static Button* ButtonAt(const std::string& path) {
        GameObject* g = Automation::Find(path);
        return g ? g->get<Button>() : nullptr;
    }
    static std::string Caption(const std::string& path) {
        GameObject* g = Automation::Find(path);
        GameObject* l = g ? g->findChild("Label") : nullptr;
        return l && l->get<Text>() ? l->get<Text>()->text : "";
    }
    // The lobby, then a room hosted from its create button, with the host's own slot row shown.
    NetworkRoomManagerExt* HostRoom() {
        SceneManager::LoadScene("Lobby");
        engine->StepFrames(2);
        if (!ButtonAt("CreateRoomButton") || !ButtonAt("CreateRoomButton")->Press().ok()) return nullptr;
        if (!StepUntil([] { return Automation::Find("KavrelRoomPlayer0/ReadyButton") != nullptr; }))
            return nullptr;
        engine->StepFrames(2);
        return NetworkRoomManagerExt::Get();
    }
    static NetworkRoomPlayerExt* Slot(NetworkRoomManagerExt& room, size_t i) {
        auto slots = room.roomSlots();
        return i < slots.size() ? dynamic_cast<NetworkRoomPlayerExt*>(slots[i]) : nullptr;
    }
};

TEST_F(ComputerDriversTest, TheHostAddsComputerDriversUntilTheRoomIsFullAndKicksThem) {
    Config::Set("net_max_players", "3");
    auto* room = HostRoom();
    ASSERT_NE(room, nullptr);
    Button* add = ButtonAt("AddComputerButton");
    ASSERT_NE(add, nullptr);
    EXPECT_TRUE(add->object().activeInHierarchy());
    EXPECT_EQ(Caption("AddComputerButton"), ComputerDriverButton::kCaption);

    // Two presses fill the two free slots; the room is full and the button says so.
    for (int i = 1; i <= 2; ++i) {
        ASSERT_TRUE(add->interactable) << i;
        ASSERT_TRUE(add->Press().ok());
        engine->StepFrames(2);
        ASSERT_EQ(room->roomSlots().size(), static_cast<size_t>(i + 1));
    }
    EXPECT_EQ(room->freeSlots(), 0);
    EXPECT_FALSE(add->interactable);
    Automation console(*engine);
    EXPECT_EQ(console.Execute("press AddComputerButton"), "not pressable");
    EXPECT_EQ(room->roomSlots().size(), 3u);

    // Each is a slot with no connection, its own name, always ready, a spawnable car; the host
    // stays in slot 0.
    EXPECT_EQ(Slot(*room, 0)->connectionToClient(), 0);
    std::set<std::string> names;
    for (size_t i : {1u, 2u}) {
        auto* bot = Slot(*room, i);
        ASSERT_NE(bot, nullptr);
        EXPECT_TRUE(bot->computerDriver);
        EXPECT_LT(bot->connectionToClient(), 0);
        EXPECT_TRUE(bot->readyToBegin);
        EXPECT_GE(bot->carId, 0);
        EXPECT_LT(bot->carId, static_cast<int>(room->spawnPrefabs.size()));
        names.insert(bot->namePlayer);
        const std::string row = "KavrelRoomPlayer" + std::to_string(i);
        EXPECT_EQ(bot->playerName->text, bot->namePlayer);
        EXPECT_EQ(Caption(row + "/ReadyButton"), NetworkRoomPlayerExt::kReady);
        EXPECT_FALSE(ButtonAt(row + "/ReadyButton")->interactable);  // nobody sets its ready flag
        EXPECT_TRUE(Automation::Find(row + "/KickButton")->activeInHierarchy());
    }
    EXPECT_EQ(names, (std::set<std::string>{ComputerDriverName(1), ComputerDriverName(2)}));
    EXPECT_EQ(console.Execute("slots"), "0:Player:not-ready:0 | 1:" + ComputerDriverName(1) +
                                            ":ready:" + std::to_string(Slot(*room, 1)->carId) +
                                            " | 2:" + ComputerDriverName(2) +
                                            ":ready:" + std::to_string(Slot(*room, 2)->carId));

    // Ready computer drivers do not make the room ready while the host is not.
    EXPECT_FALSE(room->allPlayersReady);
    EXPECT_EQ(Caption("StartButton"), LobbyManag::kWaiting);

    // The kick button on the first one's row removes it; the other moves up and a slot is free.
    ASSERT_TRUE(ButtonAt("KavrelRoomPlayer1/KickButton")->Press().ok());
    engine->StepFrames(2);
    ASSERT_EQ(room->roomSlots().size(), 2u);
    EXPECT_EQ(Slot(*room, 1)->namePlayer, ComputerDriverName(2));
    EXPECT_EQ(Slot(*room, 1)->index, 1);
    EXPECT_EQ(Automation::Find("KavrelRoomPlayer2"), nullptr);
    EXPECT_TRUE(add->interactable);
    // The freed number is the next one's.
    ASSERT_TRUE(add->Press().ok());
    engine->StepFrames(2);
    EXPECT_EQ(Slot(*room, 2)->namePlayer, ComputerDriverName(1));

    // With the host ready, the whole room is and the host may start.
    ASSERT_TRUE(ButtonAt("KavrelRoomPlayer0/ReadyButton")->Press().ok());
    engine->StepFrames(2);
    EXPECT_TRUE(room->allPlayersReady);
    EXPECT_EQ(Caption("StartButton"), LobbyManag::kEnter);

    // Leaving ends the room and its computer drivers with it.
    room->Leave();
    ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "Lobby"; }));
    engine->StepFrames(2);
    EXPECT_TRUE(FindObjectsOfType<NetworkRoomPlayerExt>(true).empty());
}

// A client sees the computer drivers' slots like any other; a player who comes to a room full
// of computer drivers takes the newest one's place.
TEST_F(ComputerDriversTest, AClientSeesComputerDriversAndAJoiningPlayerTakesTheLastOnesPlace) {
    Config::Set("net_max_players", "3");
    Config::Set("net_computer_drivers", "2");
    auto* room = HostRoom();
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->roomSlots().size(), 3u);
    ASSERT_EQ(room->freeSlots(), 0);
    const int firstCar = Slot(*room, 1)->carId;

    auto& guest = SceneManager::GetActiveScene()->add("Guest").add<NetworkRoomManagerExt>();
    guest.roomScene = room->roomScene;
    guest.gameplayScene = room->gameplayScene;
    guest.roomPlayerPrefab = room->roomPlayerPrefab;
    guest.spawnPrefabs = room->spawnPrefabs;
    guest.port = room->boundPort();
    test::LogCapture log;
    ASSERT_TRUE(guest.StartClient());
    // Until the guest has the slots' indices as they settled.
    ASSERT_TRUE(StepUntil([&] {
        auto seen = guest.roomSlots();
        return seen.size() == 3 && seen[2]->index == 2 && room->connectionCount() == 2;
    }));

    // The host: its own slot, the first computer driver, the guest.
    ASSERT_EQ(room->roomSlots().size(), 3u);
    EXPECT_EQ(room->computerDrivers().size(), 1u);
    EXPECT_EQ(Slot(*room, 1)->namePlayer, ComputerDriverName(1));
    EXPECT_EQ(Slot(*room, 2)->connectionToClient(), 1);
    EXPECT_TRUE(log.has("Computer driver 2 left"));
    // The guest sees the same slots: the computer driver by name, ready, with its car.
    auto seen = guest.roomSlots();
    ASSERT_EQ(seen.size(), 3u);
    auto* bot = dynamic_cast<NetworkRoomPlayerExt*>(seen[1]);
    ASSERT_NE(bot, nullptr);
    EXPECT_EQ(bot->index, 1);
    EXPECT_EQ(bot->namePlayer, ComputerDriverName(1));
    EXPECT_TRUE(bot->readyToBegin);
    EXPECT_EQ(bot->carId, firstCar);
    EXPECT_FALSE(bot->computerDriver);  // the server's own knowledge
    guest.StopClient();
    engine->StepFrames(2);
}

TEST_F(ComputerDriversTest, TheSettingFillsANewRoomAfterTheHostWithinTheFreeSlots) {
    struct Case {
        const char* value;
        int maxPlayers;
        int drivers;
        const char* logged;  // a part of the warning or error, or null for none
    };
    for (auto c : {Case{"2", 8, 2, nullptr}, Case{"0", 8, 0, nullptr}, Case{"", 8, 0, nullptr},
                   Case{"12", 4, 3, "more than the room's 3 free slots"},
                   Case{"99999999999999999999", 4, 3, "more than the room's 3 free slots"},
                   Case{"-1", 8, 0, "below 0"}, Case{"two", 8, 0, "not a whole number"},
                   Case{"3x", 8, 0, "not a whole number"}}) {
        SCOPED_TRACE(c.value);
        Config::Set("net_computer_drivers", c.value);
        Config::Set("net_max_players", std::to_string(c.maxPlayers));
        test::LogCapture log;
        auto* room = HostRoom();
        ASSERT_NE(room, nullptr);
        ASSERT_EQ(room->roomSlots().size(), static_cast<size_t>(1 + c.drivers));
        EXPECT_FALSE(Slot(*room, 0)->computerDriver);  // the host's own slot comes first
        for (int i = 1; i <= c.drivers; ++i) EXPECT_TRUE(Slot(*room, static_cast<size_t>(i))->computerDriver);
        if (c.logged) {
            EXPECT_TRUE(log.has(std::string("net_computer_drivers: ") + c.value)) << c.value;
            EXPECT_TRUE(log.has(c.logged));
        } else {
            EXPECT_FALSE(log.has("net_computer_drivers"));
        }
        room->Leave();
        ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "Lobby"; }));
        engine->StepFrames(2);
    }
}

// A server with no player of its own and only computer drivers never starts a game: all ready
// needs a player behind a connection.
TEST_F(ComputerDriversTest, ComputerDriversAloneNeverMakeARoomReady) {
    Config::Set("net_computer_drivers", "3");
    SceneManager::LoadScene("Lobby");
    engine->StepFrames(2);
    auto* room = FindObjectOfType<NetworkRoomManagerExt>(true);
    ASSERT_NE(room, nullptr);
    room->headlessServer = true;
    room->offlineScene.clear();
    ASSERT_TRUE(room->StartServer());
    ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "RoomScene"; }));
    engine->StepFrames(10);
    EXPECT_EQ(room->roomSlots().size(), 3u);
    EXPECT_EQ(room->computerDrivers().size(), 3u);
    for (auto* s : room->roomSlots()) EXPECT_TRUE(s->readyToBegin);
    EXPECT_FALSE(room->allPlayersReady);
    EXPECT_EQ(SceneManager::ActiveSceneName(), "RoomScene");
    // A dedicated host shows no button to add more.
    EXPECT_FALSE(Automation::Find("AddComputerButton")->activeInHierarchy());
}

// A dedicated host starts when its one player is ready, drives its computer drivers' cars, and
// when the player has gone keeps the same computer drivers for the next game.
TEST_F(ComputerDriversTest, ADedicatedHostKeepsItsComputerDriversFromGameToGame) {
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    Config::Set("net_computer_drivers", "2");
    SceneManager::LoadScene("Lobby");
    engine->StepFrames(2);
    auto* server = FindObjectOfType<NetworkRoomManagerExt>(true);
    ASSERT_NE(server, nullptr);
    server->headlessServer = true;
    server->offlineScene.clear();
    ASSERT_TRUE(server->StartServer());
    ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "RoomScene"; }));
    std::vector<std::string> names;
    for (auto* d : server->computerDrivers()) names.push_back(d->namePlayer);
    ASSERT_EQ(names.size(), 2u);

    for (int game = 0; game < 2; ++game) {
        SCOPED_TRACE(game);
        auto& guest = SceneManager::PersistentScene().add("Guest").add<NetworkRoomManagerExt>();
        guest.roomScene = server->roomScene;
        guest.gameplayScene = server->gameplayScene;
        guest.roomPlayerPrefab = server->roomPlayerPrefab;
        guest.spawnPrefabs = server->spawnPrefabs;
        guest.port = server->boundPort();
        ASSERT_TRUE(guest.StartClient());
        NetworkRoomPlayer* mine = nullptr;
        ASSERT_TRUE(StepUntil([&] {
            for (auto* s : guest.roomSlots())
                if (s->isOwned()) mine = s;
            return mine && server->roomSlots().size() == 3;
        }));
        mine->CmdChangeReadyState(true);
        // The host's computer drivers' cars and the guest's, on the host.
        auto serverCars = [&] {
            int n = 0;
            for (auto* ni : server->spawned()) n += ni->object().get<CarIfo>() && ni->isServer ? 1 : 0;
            return n;
        };
        ASSERT_TRUE(
            StepUntil([&] { return SceneManager::ActiveSceneName() == "MultiPlayer" && serverCars() >= 3; }));
        engine->StepFrames(5);
        int driven = 0;
        for (auto* ni : server->spawned())
            if (auto* d = ni->object().get<NetworkCarDriver>();
                d && d->side() == NetworkCarDriver::Side::Computer)
                ++driven;
        EXPECT_EQ(driven, 2);

        // The player leaves: the host goes back to its room with the same computer drivers.
        guest.StopClient();
        ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "RoomScene"; }));
        engine->StepFrames(5);
        std::vector<std::string> now;
        for (auto* d : server->computerDrivers()) now.push_back(d->namePlayer);
        EXPECT_EQ(now, names);
        EXPECT_EQ(server->roomSlots().size(), 2u);
        EXPECT_FALSE(server->allPlayersReady);
    }
}

TEST(ComputerDressTest, ARandomLookIsReproducibleFromItsSeedAndStaysWithinTheCatalogues) {
    const CatalogueData& cat = Catalogue::Get();
    ASSERT_TRUE(cat.ok);
    ComputerDressRanges ranges;
    ranges.stickers = 80;
    ranges.emojiVariants = 8;
    ranges.steeringCovers = 6;
    ranges.policeLights = 4;
    ranges.bodyKitVariants = 4;
    ranges.minCamber = -6;
    ranges.maxCamber = 6;

    std::mt19937 a(42), b(42), c(43);
    std::set<int> rims, wraps;
    bool anyDifferent = false;
    for (int i = 0; i < 300; ++i) {
        const int car = i % static_cast<int>(cat.Cars.size());
        CarLook l = RandomCarLook(car, cat, ranges, a);
        EXPECT_EQ(l, RandomCarLook(car, cat, ranges, b)) << i;
        anyDifferent = anyDifferent || !(l == RandomCarLook(car, cat, ranges, c));
        SCOPED_TRACE(i);
        EXPECT_EQ(l.Car_Id, car);
        EXPECT_GE(l.RimSelected, 0);
        EXPECT_LT(l.RimSelected, static_cast<int>(cat.Rims.size()));
        EXPECT_GE(l.SpoilerSelected, 0);
        EXPECT_LT(l.SpoilerSelected, static_cast<int>(cat.Spoilers.size()));
        EXPECT_GE(l.DecalSelected, 0);
        EXPECT_LT(l.DecalSelected, static_cast<int>(cat.Decals.size()));
        rims.insert(l.RimSelected);
        wraps.insert(l.DecalSelected);
        const CarManager& entry = cat.Cars[static_cast<size_t>(car)];
        for (float h : {l.FrontHeight, l.RearHeight}) {
            EXPECT_GE(h, entry.minHeight);
            EXPECT_LE(h, entry.maxHeight);
        }
        for (float k : {l.FrontCamber, l.RearCamber}) {
            EXPECT_GE(k, ranges.minCamber);
            EXPECT_LE(k, ranges.maxCamber);
        }
        EXPECT_TRUE(CarPlate::IsPlateText(l.IranianPelak)) << l.IranianPelak;
        EXPECT_FALSE(l.WithoutPelak);
        EXPECT_EQ(l.BodyColor.a, 1.0f);  // a body is never see-through
        for (int s : ParseStickers(l.Stickers)) {
            EXPECT_GE(s, 0);
            EXPECT_LT(s, ranges.stickers);
        }
        EXPECT_EQ(l.Stickers, FormatStickers(ParseStickers(l.Stickers)));
        for (int e : ParseEmojis(l.Emojies)) {
            EXPECT_GE(e, 0);
            EXPECT_LT(e, ranges.emojiVariants);
        }
        for (int k : ParseCustomData(l.CustomData)) {
            EXPECT_GE(k, 0);
            EXPECT_LT(k, ranges.bodyKitVariants);
        }
        EXPECT_LT(l.CoverSteeringBought, ranges.steeringCovers);
        EXPECT_LT(l.PoliceLightSelected, ranges.policeLights);
        if (l.SpoilerSelected == 0) {
            EXPECT_EQ(l.Spoiler_Color, l.BodyColor);
        }
    }
    EXPECT_TRUE(anyDifferent);
    // Random, not stuck: the choices spread over the catalogues.
    EXPECT_GT(rims.size(), cat.Rims.size() / 2);
    EXPECT_GT(wraps.size(), cat.Decals.size() / 2);

    // Ranges of one choice, or none, pick the stock part.
    std::mt19937 d(1);
    CarLook bare = RandomCarLook(0, CatalogueData{}, ComputerDressRanges{}, d);
    EXPECT_EQ(bare.RimSelected, 0);
    EXPECT_EQ(bare.Stickers, kDefaultStickers);
    EXPECT_EQ(bare.CustomData, kDefaultCustomData);
}

TEST_F(ComputerDriversTest, TheSeedSettingGivesARoomTheSameComputerDriversEveryTime) {
    Config::Set("net_computer_drivers", "3");
    Config::Set("net_computer_seed", "2024");
    std::vector<CarLook> first;
    for (int run = 0; run < 2; ++run) {
        auto* room = HostRoom();
        ASSERT_NE(room, nullptr);
        auto drivers = room->computerDrivers();
        ASSERT_EQ(drivers.size(), 3u);
        for (size_t i = 0; i < drivers.size(); ++i) {
            EXPECT_EQ(drivers[i]->carId, drivers[i]->computerLook.Car_Id);
            if (run == 0)
                first.push_back(drivers[i]->computerLook);
            else
                EXPECT_EQ(drivers[i]->computerLook, first[i]) << i;
        }
        room->Leave();
        ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "Lobby"; }));
        engine->StepFrames(2);
    }
    // A seed that is not a number is a fresh one, with a warning.
    Config::Set("net_computer_seed", "abc");
    test::LogCapture log;
    ASSERT_NE(HostRoom(), nullptr);
    EXPECT_TRUE(log.has("net_computer_seed: abc is not a whole number"));
}

// In the shared city the server spawns each computer driver's car, owned by nobody, dressed as
// the room chose, and its copy drives along the lanes on its own physics.
TEST_F(ComputerDriversTest, TheServerDrivesComputerDriversCarsInTheSharedCity) {
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());
    Config::Set("net_computer_drivers", "2");
    auto* room = HostRoom();
    ASSERT_NE(room, nullptr);
    ASSERT_EQ(room->computerDrivers().size(), 2u);
    std::vector<CarLook> looks;
    for (auto* d : room->computerDrivers()) looks.push_back(d->computerLook);
    ASSERT_TRUE(ButtonAt("KavrelRoomPlayer0/ReadyButton")->Press().ok());
    engine->StepFrames(2);
    ASSERT_TRUE(ButtonAt("StartButton")->Press().ok());
    ASSERT_TRUE(StepUntil([&] { return room->localPlayer() != nullptr; }));
    engine->StepFrames(3);

    std::vector<CarIfo*> bots;
    for (auto* ni : room->spawned())
        if (ni->ownerConnection < 0)
            if (auto* c = ni->object().get<CarIfo>()) bots.push_back(c);
    ASSERT_EQ(bots.size(), 2u);
    // The host's own car still starts on the spawn point; the computer drivers elsewhere.
    GameObject* spawn = SceneManager::GetActiveScene()->findDeep("SpawnPoint");
    ASSERT_NE(spawn, nullptr);
    EXPECT_LT(Vector3::Distance(room->localPlayer()->transform().position(), spawn->transform().position()),
              3.0f);
    std::vector<Vector3> from;
    for (size_t i = 0; i < bots.size(); ++i) {
        CarIfo& car = *bots[i];
        EXPECT_EQ(car.look, looks[i]) << i;  // the whole record, as the room chose it
        EXPECT_EQ(car.object().get<NetworkIdentity>()->assetId, looks[i].Car_Id);
        EXPECT_GT(Vector3::Distance(car.transform().position(), spawn->transform().position()), 3.0f);
        auto* driver = car.object().get<NetworkCarDriver>();
        ASSERT_NE(driver, nullptr);
        EXPECT_EQ(driver->side(), NetworkCarDriver::Side::Computer);
        EXPECT_FALSE(car.object().get<Rigidbody>()->isKinematic);
        auto* ai = car.object().get<CarAI>();
        ASSERT_NE(ai, nullptr);
        EXPECT_TRUE(ai->enabled());
        EXPECT_TRUE(test::DrivenOnlyBy<CarAI>(*car.object().get<CarController>()));
        EXPECT_GE(ai->pathNodes.size(), 2u);
        EXPECT_NE(CarSceneManager::activePlayerVehicle(), car.object().get<CarController>());
        from.push_back(car.transform().position());
    }
    engine->StepFrames(300);
    for (size_t i = 0; i < bots.size(); ++i)
        EXPECT_GT(Vector3::Distance(from[i], bots[i]->transform().position()), 3.0f) << i;
    // The camera and the controls stay with the host's car.
    EXPECT_EQ(CarSceneManager::activePlayerVehicle(), room->localPlayer()->get<CarController>());
}

}  // namespace
