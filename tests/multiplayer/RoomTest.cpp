// The room screens as a host alone plays them, in one process over the in-memory transport: the lobby's
// create button, the slot row, the ready button, the start button's captions and the start.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "car/CarInfo_Offline.hpp"
#include "catalogue/Catalogue.hpp"
#include "city/CityMap.hpp"
#include "city/PlayerControls.hpp"
#include "city/SingleManager.hpp"
#include "content/Content.hpp"
#include "kits/vehicle/CarAI.hpp"
#include "kits/vehicle/PlayerDriver.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "multiplayer/LobbyBtns.hpp"
#include "multiplayer/LobbyManag.hpp"
#include "multiplayer/NetworkCarDriver.hpp"
#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "multiplayer/NetworkRoomPlayerExt.hpp"
#include "platform/automation/Automation.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/net/NetworkIdentity.hpp"
#include "platform/physics/Physics.hpp"
#include "platform/physics/PhysicsBackend.hpp"
#include "platform/store/Store.hpp"
#include "platform/ui/UI.hpp"
#include "tests/support/Drivers.hpp"
#include "tests/support/TestEngine.hpp"

using namespace kavrel;

namespace {

struct RoomTest : ::testing::Test {
    test::TestEngine engine;
    void SetUp() override {
        Config::Set("net_port", "0");
        // In-process sessions: the transport in memory, without sockets or waits.
        Config::Set("net_transport", "memory");
        Config::Set("net_discovery_port", std::to_string(30000 + (::getpid() % 20000)));
        Config::Set("net_discovery_broadcast", "127.0.0.1");
        RegisterGameContent();
        SceneManager::LoadScene("Lobby");
        engine->StepFrames(2);
    }
    void TearDown() override { Config::Reset(); }
    bool StepUntil(const std::function<bool()>& done, double seconds = 5) {
        return test::StepRealUntil(*engine, done, seconds);
    }
    static Button* ButtonAt(const char* path) {
        GameObject* g = Automation::Find(path);
        return g ? g->get<Button>() : nullptr;
    }
    static std::string Caption(const char* path) {
        GameObject* g = Automation::Find(path);
        GameObject* l = g ? g->findChild("Label") : nullptr;
        return l && l->get<Text>() ? l->get<Text>()->text : "";
    }
};

TEST_F(RoomTest, AHostAloneIsPlayerInSlotZeroAndStartsOnceReady) {
    ASSERT_TRUE(ButtonAt("CreateRoomButton")->Press().ok());
    ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "RoomScene"; }));
    auto* room = NetworkRoomManagerExt::Get();
    ASSERT_NE(room, nullptr);
    ASSERT_TRUE(StepUntil([&] { return Automation::Find("KavrelRoomPlayer0/ReadyButton") != nullptr; }));
    engine->StepFrames(2);

    // No stored name: "Player"; the host's own slot shows no kick button.
    auto* me = dynamic_cast<NetworkRoomPlayerExt*>(room->roomSlots().at(0));
    ASSERT_NE(me, nullptr);
    EXPECT_EQ(me->namePlayer, "Player");
    EXPECT_EQ(me->playerName->text, "Player");
    EXPECT_FALSE(Automation::Find("KavrelRoomPlayer0/KickButton")->activeInHierarchy());
    // The row names the car the player brings.
    EXPECT_EQ(Automation::Find("KavrelRoomPlayer0/CarName")->get<Text>()->text,
              Catalogue::Get().Cars.at(0).CarName);
    EXPECT_EQ(Caption("KavrelRoomPlayer0/ReadyButton"), NetworkRoomPlayerExt::kNotReady);
    EXPECT_EQ(Caption("StartButton"), LobbyManag::kWaiting);
    EXPECT_FALSE(ButtonAt("StartButton")->interactable);

    // Ready toggled twice reads "not ready" again; once more and the host alone may start.
    for (bool want : {true, false, true}) {
        ASSERT_TRUE(ButtonAt("KavrelRoomPlayer0/ReadyButton")->Press().ok());
        engine->StepFrames(2);
        EXPECT_EQ(me->readyToBegin, want);
        EXPECT_EQ(Caption("KavrelRoomPlayer0/ReadyButton"),
                  want ? NetworkRoomPlayerExt::kReady : NetworkRoomPlayerExt::kNotReady);
    }
    EXPECT_TRUE(room->allPlayersReady);
    EXPECT_EQ(Caption("StartButton"), LobbyManag::kEnter);
    ASSERT_TRUE(ButtonAt("StartButton")->Press().ok());
    // Pressed: the scene changes at the end of this frame, and the button says so meanwhile.
    EXPECT_FALSE(room->showStartButton);
    ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "MultiPlayer"; }));
    ASSERT_TRUE(StepUntil([&] { return room->spawned().size() == 2; }));  // the slot and the car
    EXPECT_NE(room->localPlayer(), nullptr);
}

TEST_F(RoomTest, StartButtonSaysEnteringOnceStartedAndACarIdOutsideTheListGetsTheFirstCar) {
    SettingsStore::SetInt("SelectedCar", 9999);
    SettingsStore::SetString("GameServicePlayerName", "سارا");
    ASSERT_TRUE(ButtonAt("CreateRoomButton")->Press().ok());
    ASSERT_TRUE(StepUntil([] { return Automation::Find("KavrelRoomPlayer0/ReadyButton") != nullptr; }));
    engine->StepFrames(2);
    auto* room = NetworkRoomManagerExt::Get();
    auto* me = dynamic_cast<NetworkRoomPlayerExt*>(room->roomSlots().at(0));
    EXPECT_EQ(me->namePlayer, "سارا");
    // No car of the catalogue: the row names none rather than reading past the list.
    EXPECT_EQ(Automation::Find("KavrelRoomPlayer0/CarName")->get<Text>()->text, "");
    me->CmdChangeReadyState(true);
    engine->StepFrames(2);
    room->showStartButton = false;  // as right after the start was pressed
    engine->StepFrames(1);
    EXPECT_EQ(Caption("StartButton"), LobbyManag::kEntering);
    EXPECT_FALSE(ButtonAt("StartButton")->interactable);

    room->ServerChangeScene(room->gameplayScene);
    ASSERT_TRUE(StepUntil([&] { return room->localPlayer() != nullptr; }));
    EXPECT_EQ(room->localPlayer()->get<NetworkIdentity>()->assetId, 0);
}

TEST(LobbyBtnsTest, TypedAddresses) {
    struct Case {
        const char* typed;
        bool ok;
        const char* host;
        int port;
    };
    for (auto c :
         {Case{"192.168.1.20", true, "192.168.1.20", -1}, Case{" 10.0.0.5:7777 ", true, "10.0.0.5", 7777},
          Case{"host-1.lan:1", true, "host-1.lan", 1}, Case{"", false, "", 0}, Case{"1.2.3.4:", false, "", 0},
          Case{"1.2.3.4:70000", false, "", 0}, Case{"a b", false, "", 0}, Case{":80", false, "", 0}}) {
        std::string host;
        int port = 0;
        EXPECT_EQ(LobbyBtns::ParseAddress(c.typed, host, port), c.ok) << c.typed;
        if (c.ok) {
            EXPECT_EQ(host, c.host);
            EXPECT_EQ(port, c.port);
        }
    }
}

}  // namespace

// The shared city: map0's map without the single-player game, the host's car driven by the host,
// any car owned elsewhere a kinematic follower, and start positions that do not overlap.
TEST_F(RoomTest, TheSharedCityDrivesTheOwnersCarAndFollowsTheOthers) {
    engine->SetPhysicsBackend(CreateBulletPhysicsBackend());  // the cars drive here
    ASSERT_TRUE(ButtonAt("CreateRoomButton")->Press().ok());
    ASSERT_TRUE(StepUntil([] { return Automation::Find("KavrelRoomPlayer0/ReadyButton") != nullptr; }));
    auto* room = NetworkRoomManagerExt::Get();
    dynamic_cast<NetworkRoomPlayerExt*>(room->roomSlots().at(0))->CmdChangeReadyState(true);
    engine->StepFrames(2);
    room->ServerChangeScene(room->gameplayScene);
    ASSERT_TRUE(StepUntil([&] { return room->localPlayer() != nullptr; }));
    engine->StepFrames(3);
    Scene& city = *SceneManager::GetActiveScene();
    EXPECT_EQ(city.name(), "MultiPlayer");

    // The city's map, without its missions or traffic.
    auto maps = FindObjectsOfType<CityMapSetup>(true);
    ASSERT_EQ(maps.size(), 1u);
    EXPECT_TRUE(maps[0]->ok());
    GameObject* spawn = city.findDeep("SpawnPoint");
    ASSERT_NE(spawn, nullptr);
    EXPECT_TRUE(FindObjectsOfType<SingleManager>(true).empty());
    if (GameObject* traffic = city.findDeep("CarsTraffic")) {
        EXPECT_FALSE(traffic->activeInHierarchy());
    }

    // Start positions: one for every place of a room, the first on the spawn point, none closer
    // than a car's width to another.
    GameObject* starts = city.find("StartPositions");
    ASSERT_NE(starts, nullptr);
    ASSERT_GE(starts->childCount(), static_cast<size_t>(room->maxConnections));
    EXPECT_LT(
        Vector3::Distance(starts->child("Start0").transform().position(), spawn->transform().position()),
        0.01f);
    for (size_t i = 0; i < starts->childCount(); ++i)
        for (size_t j = i + 1; j < starts->childCount(); ++j)
            EXPECT_GE(Vector3::Distance(starts->child(i).transform().position(),
                                        starts->child(j).transform().position()),
                      3.0f)
                << i << " and " << j;

    // The host's own car: the player's controls, its own physics, the chase camera on it.
    GameObject& mine = *room->localPlayer();
    auto* myCar = mine.get<CarController>();
    ASSERT_NE(myCar, nullptr);
    ASSERT_NE(mine.get<NetworkCarDriver>(), nullptr);
    EXPECT_EQ(mine.get<NetworkCarDriver>()->side(), NetworkCarDriver::Side::Owner);
    EXPECT_TRUE(myCar->canControl);
    EXPECT_TRUE(test::DrivenOnlyBy<PlayerDriver>(*myCar));
    ASSERT_NE(mine.get<Rigidbody>(), nullptr);
    EXPECT_FALSE(mine.get<Rigidbody>()->isKinematic);
    EXPECT_EQ(CarSceneManager::activePlayerVehicle(), myCar);
    auto chase = FindObjectsOfType<ChaseCamera>();
    ASSERT_EQ(chase.size(), 1u);
    EXPECT_EQ(chase[0]->target.get(), myCar);
    EXPECT_LT(Vector3::Distance(mine.transform().position(), spawn->transform().position()), 3.0f);
    // Dressed from the room record, not from this player's store by the offline dresser.
    for (auto* offline : mine.getAllInChildren<CarInfo_Offline>(true)) EXPECT_FALSE(offline->enabled());

    // And it drives on its own physics: the computer driver at the wheel takes it down the road.
    Automation console(*engine);
    const Vector3 from = mine.transform().position();
    EXPECT_EQ(console.Execute("autodrive on"), "ok on");
    EXPECT_TRUE(test::DrivenOnlyBy<CarAI>(*myCar));
    engine->StepFrames(300);
    EXPECT_GT(Vector3::Distance(from, mine.transform().position()), 3.0f);
    EXPECT_EQ(console.Execute("autodrive off"), "ok off");
    EXPECT_TRUE(test::DrivenOnlyBy<PlayerDriver>(*myCar));

    // A car another player owns, as a client's copy of it sees: kinematic, not driven, and the
    // camera stays on the host's car.
    auto prefab = Resources::Load<Prefab>("NetworkCars/1");
    ASSERT_NE(prefab, nullptr);
    GameObject& theirs = Resources::Instantiate(*prefab, starts->child("Start1").transform().position(),
                                                starts->child("Start1").transform().rotation());
    auto* ni = theirs.get<NetworkIdentity>();
    ni->netId = 0xFFFFFF;
    ni->isLocalOwner = false;
    engine->StepFrames(2);
    EXPECT_EQ(theirs.get<NetworkCarDriver>()->side(), NetworkCarDriver::Side::Follower);
    EXPECT_FALSE(theirs.get<CarController>()->canControl);
    EXPECT_TRUE(test::DrivenOnlyBy<NetFollower>(*theirs.get<CarController>()));
    EXPECT_TRUE(theirs.get<Rigidbody>()->isKinematic);
    EXPECT_EQ(CarSceneManager::activePlayerVehicle(), myCar);
    EXPECT_EQ(chase[0]->target.get(), myCar);
}

// Leaving from the city's pause menu shuts the session down and returns the host to the lobby.
TEST_F(RoomTest, LeavingTheSharedCityReturnsToTheLobby) {
    ASSERT_TRUE(ButtonAt("CreateRoomButton")->Press().ok());
    ASSERT_TRUE(StepUntil([] { return Automation::Find("KavrelRoomPlayer0/ReadyButton") != nullptr; }));
    auto* room = NetworkRoomManagerExt::Get();
    dynamic_cast<NetworkRoomPlayerExt*>(room->roomSlots().at(0))->CmdChangeReadyState(true);
    engine->StepFrames(2);
    room->ServerChangeScene(room->gameplayScene);
    ASSERT_TRUE(StepUntil([&] { return room->localPlayer() != nullptr; }));
    ASSERT_TRUE(ButtonAt("PauseButton")->Press().ok());
    engine->StepFrames(1);
    ASSERT_TRUE(ButtonAt("pausePanel/ExitButton")->Press().ok());
    ASSERT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "Lobby"; }));
    engine->StepFrames(2);
    EXPECT_EQ(CarSceneManager::activePlayerVehicle(), nullptr);
    // Nothing of the old session is left in the way: a new room opens.
    ASSERT_TRUE(ButtonAt("CreateRoomButton")->Press().ok());
    EXPECT_TRUE(StepUntil([] { return SceneManager::ActiveSceneName() == "RoomScene"; }));
}
