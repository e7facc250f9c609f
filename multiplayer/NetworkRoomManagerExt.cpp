#include "multiplayer/NetworkRoomManagerExt.hpp"

#include <algorithm>

#include "car/CarIfo.hpp"
#include "catalogue/Catalogue.hpp"
#include "multiplayer/NetNotice.hpp"
#include "multiplayer/NetworkCarDriver.hpp"
#include "multiplayer/NetworkRoomPlayerExt.hpp"
#include "platform/core/Config.hpp"
#include "platform/core/Log.hpp"
#include "platform/core/Resources.hpp"
#include "platform/core/Scene.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

NetworkRoomManagerExt* NetworkRoomManagerExt::Get() {
    // Null both when there is no manager and when the current one is of another type.
    return dynamic_cast<NetworkRoomManagerExt*>(NetworkManager::singleton());
}

bool NetworkRoomManagerExt::CreateRoom() {
    if (!StartHost()) {
        int wanted = port >= 0 ? port : Config::GetInt("net_port", 7777);
        NetNotice::Post(std::string(NetNotice::kPortTaken) + std::to_string(wanted) + "\n" +
                        NetNotice::kFreePort);
        return false;
    }
    if (discovery) discovery->AdvertiseServer(roomName, boundPort());
    return true;
}

void NetworkRoomManagerExt::OnClientDisconnect() {
    // Read on the screen the session goes back to, not on the one it leaves.
    const std::string back = offlineScene;
    std::string where =
        networkAddress + ":" + std::to_string(port >= 0 ? port : Config::GetInt("net_port", 7777));
    if (!reachedServer()) {
        NetNotice::Post(std::string(NetNotice::kUnreachable) + where + "\n" + NetNotice::kCheckAddress,
                        NetNotice::WayOn::FindRooms, back);
    } else {
        switch (leaveReason()) {
            case NetLeaveReason::RoomFull:
                NetNotice::Post(std::string(NetNotice::kRoomFull) + "\n" + NetNotice::kFindAnother,
                                NetNotice::WayOn::FindRooms, back);
                break;
            case NetLeaveReason::Closed:
                NetNotice::Post(std::string(NetNotice::kHostClosed) + "\n" + NetNotice::kFindAnother,
                                NetNotice::WayOn::FindRooms, back);
                break;
            case NetLeaveReason::Kicked:
                NetNotice::Post(std::string(NetNotice::kKicked) + "\n" + NetNotice::kFindAnother,
                                NetNotice::WayOn::FindRooms, back);
                break;
            default:
                NetNotice::Post(std::string(NetNotice::kHostLost) + "\n" + NetNotice::kFindAnother,
                                NetNotice::WayOn::FindRooms, back);
                break;
        }
    }
    NetworkRoomManager::OnClientDisconnect();
}

void NetworkRoomManagerExt::OnRoomClientSceneChanged() {
    if (!joining_) return;
    joining_ = false;
    if (mode() == NetMode::Client && networkSceneName() == gameplayScene)
        NetNotice::Post(NetNotice::kGameStarted);
}

void NetworkRoomManagerExt::Update() {
    // What the room's answers to a search say of it.
    if (discovery && discovery->advertising())
        discovery->SetRoomCounts(static_cast<int>(connectionCount()), maxConnections);
}

void NetworkRoomManagerExt::Leave() {
    if (discovery) discovery->StopDiscovery();
    StopHost();
}

bool NetworkRoomManagerExt::OnRoomServerSceneLoadedForPlayer(int conn, NetworkRoomPlayer& roomPlayer,
                                                             GameObject* gamePlayer) {
    auto* ext = dynamic_cast<NetworkRoomPlayerExt*>(&roomPlayer);
    // The car replaces the connection's player object first, and the old one is despawned after
    // that, so the connection is not left with a despawned object.
    SpawnCar(conn, ext ? ext->carId : 0);
    if (gamePlayer) Despawn(*gamePlayer);
    return false;  // the car is the player's object now
}

void NetworkRoomManagerExt::SpawnCar(int conn, int carId) {
    // A player object that is still a room player means the car is yet to come. Anything else is
    // taken for the car, so a second call spawns nothing.
    if (playerFor(conn) && !playerFor(conn)->get<NetworkRoomPlayer>()) return;  // it has its car
    if (spawnPrefabs.empty()) return;
    // The number comes from the player's slot and is used as an index, so it is checked here: with
    // five prefabs, both 5 and -1 become 0.
    if (carId < 0 || carId >= static_cast<int>(spawnPrefabs.size())) {
        Log::Warning("Player " + std::to_string(conn) + " chose car " + std::to_string(carId) +
                     ", which is not spawnable: it gets the first car");
        carId = 0;
    }
    Vector3 pos;
    Quaternion rot;
    GetStartPosition(pos, rot);
    GameObject& car = Spawn(carId, pos, rot, conn);
    ReplacePlayerForConnection(conn, car);
}

void NetworkRoomManagerExt::OnRoomServerPlayersReady() {
    // A headless server has nobody to press a start button, so it goes straight on to the base
    // handler.
    if (headlessServer) {
        Log::Info("All " + std::to_string(roomSlots().size()) + " players ready: starting " + gameplayScene);
        NetworkRoomManager::OnRoomServerPlayersReady();
        return;
    }
    showStartButton = true;
}

void NetworkRoomManagerExt::OnServerSceneChanged(const std::string& sceneName) {
    if (sceneName == gameplayScene) {
        // The positions are gathered anew for each game and before the loop below, because
        // SpawnComputerCar reads them.
        startPositions.clear();
        startPositionIndex = 0;
        if (Scene* s = SceneManager::GetActiveScene())
            if (GameObject* starts = s->find("StartPositions"))
                for (size_t i = 0; i < starts->childCount(); ++i)
                    startPositions.emplace_back(starts->child(i));
        Log::Info("Game started in " + sceneName + " with " + std::to_string(connectionCount()) + " players");
        int turn = 0;
        for (auto* driver : computerDrivers()) SpawnComputerCar(*driver, turn++);
    } else if (sceneName == roomScene && headlessServer) {
        // Back in the room after a game: the places players took from computer drivers are theirs again.
        TopUpComputerDrivers();
    }
}

void NetworkRoomManagerExt::OnStartServer() {
    CarIfo::lookRule = [ranges = lookRanges](CarLook& look) {
        return MendLook(look, Catalogue::Get(), ranges);
    };
    CarIfo::wheelRule = [ranges = lookRanges](int carId, std::array<float, 4>& heights) {
        return MendWheelHeights(carId, heights, Catalogue::Get(), ranges);
    };
    computerRandom = ComputerDriversRandom();
    // The host's own player needs a slot, and computer drivers alone never start a game.
    computerDriversWanted = ComputerDriversSetting(maxConnections - 1);
    hostFilled_ = false;
    if (mode() == NetMode::Server) TopUpComputerDrivers();
}

void NetworkRoomManagerExt::OnServerAddPlayer(int conn) {
    NetworkRoomManager::OnServerAddPlayer(conn);
    if (SceneManager::ActiveSceneName() == gameplayScene)
        if (auto* p = dynamic_cast<NetworkRoomPlayerExt*>(roomPlayerFor(conn))) p->JoinedUnderWay();
    // A player who comes to a room full of computer drivers takes the newest one's place.
    if (static_cast<int>(roomSlots().size()) > maxConnections) {
        auto drivers = computerDrivers();
        if (!drivers.empty()) RemoveComputerDriver(*drivers.back());
    }
    // The host's own player first, in slot 0, then the room's computer drivers.
    if (mode() == NetMode::Host && conn == 0 && !hostFilled_ && roomPlayerFor(0)) {
        hostFilled_ = true;
        TopUpComputerDrivers();
    }
}

int NetworkRoomManagerExt::freeSlots() const {
    // The floor of 0 covers the moment when a newcomer has taken the room over its maximum.
    return std::max(0, maxConnections - static_cast<int>(roomSlots().size()));
}

std::vector<NetworkRoomPlayerExt*> NetworkRoomManagerExt::computerDrivers() const {
    std::vector<NetworkRoomPlayerExt*> out;
    if (!isServer()) return out;
    for (auto* slot : roomSlots())
        if (auto* p = dynamic_cast<NetworkRoomPlayerExt*>(slot); p && p->computerDriver) out.push_back(p);
    return out;
}

NetworkRoomPlayerExt* NetworkRoomManagerExt::AddComputerDriver() {
    if (!isServer() || freeSlots() <= 0) return nullptr;
    auto drivers = computerDrivers();
    int number = 1;
    // Takes the lowest number not in use: with drivers 1 and 3 present, the new one becomes 2.
    while (std::any_of(drivers.begin(), drivers.end(), [&](auto* d) { return d->computerNumber == number; }))
        ++number;
    const int cars = static_cast<int>(spawnPrefabs.size());
    const int carId = cars > 1 ? std::uniform_int_distribution<int>(0, cars - 1)(computerRandom) : 0;
    CarLook look = RandomCarLook(carId, Catalogue::Get(), computerDress, computerRandom);
    auto* driver = dynamic_cast<NetworkRoomPlayerExt*>(AddSlotWithoutConnection());
    if (!driver) return nullptr;
    driver->MakeComputerDriver(number, look);
    Log::Info("Computer driver " + std::to_string(number) + " joined with car " + std::to_string(carId));
    ReadyStatusChanged();
    // OnServerSceneChanged has already run for this game, so a driver who joins now gets a car at
    // once. The turn follows from the count: the third driver gets turn 2.
    if (SceneManager::ActiveSceneName() == gameplayScene)
        SpawnComputerCar(*driver, static_cast<int>(computerDrivers().size()) - 1);
    return driver;
}

void NetworkRoomManagerExt::RemoveComputerDriver(NetworkRoomPlayerExt& driver) {
    if (!isServer() || !driver.computerDriver) return;
    Log::Info("Computer driver " + std::to_string(driver.computerNumber) + " left");
    // The car goes first, while the slot still holds the reference to it.
    if (driver.computerCar) Despawn(*driver.computerCar);
    RemoveSlotWithoutConnection(driver);
}

void NetworkRoomManagerExt::TopUpComputerDrivers() {
    // Also ends when AddComputerDriver returns null, as in a full room, so a number that cannot be
    // reached does not loop forever.
    while (static_cast<int>(computerDrivers().size()) < computerDriversWanted && AddComputerDriver()) {
    }
}

void NetworkRoomManagerExt::SpawnComputerCar(NetworkRoomPlayerExt& driver, int turn) {
    if (spawnPrefabs.empty() || driver.computerCar) return;
    int carId = driver.computerLook.Car_Id;
    if (carId < 0 || carId >= static_cast<int>(spawnPrefabs.size())) carId = 0;
    // The players take the start positions from the first on, the computer drivers the last of
    // as many as the room has slots, so they meet in the middle and never share one.
    Vector3 pos;
    Quaternion rot = Quaternion::identity();
    std::vector<GameObject*> live;
    for (auto& r : startPositions)
        if (r) live.push_back(r.get());
    if (!live.empty()) {
        const size_t used = std::clamp<size_t>(roomSlots().size(), 1, live.size());
        GameObject* g = live[used - 1 - static_cast<size_t>(turn) % used];
        pos = g->transform().position();
        rot = g->transform().rotation();
    }
    GameObject& car = Spawn(carId, pos, rot, -1);
    if (auto* info = car.get<CarIfo>()) info->SetLook(driver.computerLook);
    if (auto* d = car.get<NetworkCarDriver>()) d->computerTurn = turn;
    driver.computerCar = car;
}

void NetworkRoomManagerExt::OnRoomServerDisconnect(int conn) {
    // A dedicated host goes back to its room when the last player has left the game.
    if (headlessServer && connectionCount() <= 1 && SceneManager::ActiveSceneName() == gameplayScene) {
        Log::Info("Every player left: back to " + roomScene);
        ServerChangeScene(roomScene);
        return;
    }
    // The places players took from computer drivers are theirs again once the players leave.
    if (mode() == NetMode::Server || hostFilled_) TopUpComputerDrivers();
}

void NetworkRoomManagerExt::OnRoomSlotsChanged() {
    if (mode() == NetMode::Server) return;  // a dedicated host shows no list
    RefreshLobby();
}

void NetworkRoomManagerExt::RefreshLobby() {
    Scene* s = SceneManager::GetActiveScene();
    GameObject* panel = s && s->name() == roomScene ? s->find("Canvas/Panel") : nullptr;
    if (!panel) return;
    // The rows are rebuilt from the slots at each change instead of being patched, so none is left
    // for a player who has gone.
    for (size_t i = 0; i < panel->childCount(); ++i) Destroy(panel->child(i));
    auto row = Resources::Load<Prefab>("KavrelRoomPlayer");
    if (!row) return;
    for (NetworkRoomPlayer* slot : roomSlots()) {
        auto* p = dynamic_cast<NetworkRoomPlayerExt*>(slot);
        if (!p) continue;
        GameObject& r = Resources::Instantiate(*row, panel);
        // Named by slot, so the console can tell the rows apart.
        r.setName("KavrelRoomPlayer" + std::to_string(p->index));
        // The slot keeps references to its row and the parts found in it. A part missing from the
        // prefab is skipped.
        p->spawnedUiField = r;
        if (GameObject* b = r.findDeep("ReadyButton")) p->readyBut = b->get<Button>();
        if (GameObject* b = r.findDeep("KickButton")) p->kickBut = b->get<Button>();
        if (GameObject* t = r.findDeep("PlayerName")) p->playerName = t->get<Text>();
        if (GameObject* t = r.findDeep("CarName")) p->carName = t->get<Text>();
        r.transform().setLocalScale({1, 1, 1});
        r.transform().setLocalPosition({});
        r.transform().setLocalRotation(Quaternion::identity());
    }
}

// Runs when either the client or the server side stops. The manager stays if no offline scene is
// set or if that scene is already active.
void NetworkRoomManagerExt::CleanUp() {
    // The manager lives in the persistent scene while it runs; it must not outlive the visit.
    if (!offlineScene.empty() && SceneManager::ActiveSceneName() != offlineScene &&
        object().scene() == &SceneManager::PersistentScene())
        Destroy(object());
}
void NetworkRoomManagerExt::OnRoomStopClient() {
    CleanUp();
}
void NetworkRoomManagerExt::OnRoomStopServer() {
    CleanUp();
}

}  // namespace kavrel
