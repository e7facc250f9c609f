#include "multiplayer/NetworkRoomManagerExt.hpp"

#include "multiplayer/NetworkRoomPlayerExt.hpp"
#include "platform/Log.hpp"
#include "platform/Resources.hpp"
#include "platform/Scene.hpp"
#include "platform/UI.hpp"

namespace kavrel {

NetworkRoomManagerExt* NetworkRoomManagerExt::Get() {
    return dynamic_cast<NetworkRoomManagerExt*>(NetworkManager::singleton());
}

bool NetworkRoomManagerExt::CreateRoom() {
    if (!StartHost()) return false;
    if (discovery) discovery->AdvertiseServer(roomName, boundPort());
    return true;
}

void NetworkRoomManagerExt::Leave() {
    if (discovery) discovery->StopDiscovery();
    StopHost();
}

bool NetworkRoomManagerExt::OnRoomServerSceneLoadedForPlayer(int conn, NetworkRoomPlayer& roomPlayer,
                                                             GameObject* gamePlayer) {
    auto* ext = dynamic_cast<NetworkRoomPlayerExt*>(&roomPlayer);
    SpawnCar(conn, ext ? ext->carId : 0);
    if (gamePlayer) Despawn(*gamePlayer);
    return false;  // the car is the player's object now
}

void NetworkRoomManagerExt::SpawnCar(int conn, int carId) {
    if (playerFor(conn) && !playerFor(conn)->get<NetworkRoomPlayer>()) return;  // it has its car
    if (spawnPrefabs.empty()) return;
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
    if (headlessServer) {
        Log::Info("All " + std::to_string(roomSlots().size()) + " players ready: starting " + gameplayScene);
        NetworkRoomManager::OnRoomServerPlayersReady();
        return;
    }
    showStartButton = true;
}

void NetworkRoomManagerExt::OnServerSceneChanged(const std::string& sceneName) {
    if (sceneName == gameplayScene) {
        startPositions.clear();
        startPositionIndex = 0;
        if (Scene* s = SceneManager::GetActiveScene())
            if (GameObject* starts = s->find("StartPositions"))
                for (size_t i = 0; i < starts->childCount(); ++i)
                    startPositions.emplace_back(starts->child(i));
        Log::Info("Game started in " + sceneName + " with " + std::to_string(connectionCount()) + " players");
    }
}

void NetworkRoomManagerExt::OnRoomServerDisconnect(int conn) {
    // A dedicated host goes back to its room when the last player has left the game.
    if (headlessServer && connectionCount() <= 1 && SceneManager::ActiveSceneName() == gameplayScene) {
        Log::Info("Every player left: back to " + roomScene);
        ServerChangeScene(roomScene);
    }
}

void NetworkRoomManagerExt::OnRoomSlotsChanged() {
    if (mode() == NetMode::Server) return;  // a dedicated host shows no list
    RefreshLobby();
}

void NetworkRoomManagerExt::RefreshLobby() {
    Scene* s = SceneManager::GetActiveScene();
    GameObject* panel = s && s->name() == roomScene ? s->find("Canvas/Panel") : nullptr;
    if (!panel) return;
    for (size_t i = 0; i < panel->childCount(); ++i) Destroy(panel->child(i));
    auto row = Resources::Load<Prefab>("KavrelRoomPlayer");
    if (!row) return;
    for (NetworkRoomPlayer* slot : roomSlots()) {
        auto* p = dynamic_cast<NetworkRoomPlayerExt*>(slot);
        if (!p) continue;
        GameObject& r = Resources::Instantiate(*row, panel);
        // Named by slot, so the console can tell the rows apart.
        r.setName("KavrelRoomPlayer" + std::to_string(p->index));
        p->spawnedUiField = r;
        if (GameObject* b = r.findDeep("ReadyButton")) p->readyBut = b->get<Button>();
        if (GameObject* b = r.findDeep("KickButton")) p->kickBut = b->get<Button>();
        if (GameObject* t = r.findDeep("PlayerName")) p->playerName = t->get<Text>();
        r.transform().setLocalScale({1, 1, 1});
        r.transform().setLocalPosition({});
        r.transform().setLocalRotation(Quaternion::identity());
    }
}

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
