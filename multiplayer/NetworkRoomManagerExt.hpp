#pragma once
// The game's room: it spawns each player's chosen car in the gameplay scene, leaves the start
// to the host (a dedicated host starts at once), and rebuilds the player list as players come
// and go.
#include <string>

#include "platform/Object.hpp"
#include "platform/net/NetworkDiscovery.hpp"
#include "platform/net/NetworkRoom.hpp"

namespace kavrel {

class NetworkRoomPlayerExt;

class NetworkRoomManagerExt : public NetworkRoomManager {
  public:
    bool showStartButton = false;  // the host may start the game
    Ref<NetworkDiscovery> discovery;
    std::string roomName = "Kavrel";

    static NetworkRoomManagerExt* Get();  // the running one, or null

    // Hosts a room and advertises it on the local network.
    bool CreateRoom();
    // Every side leaves: advertising stops and the session ends.
    void Leave();
    void RefreshLobby();

    bool OnRoomServerSceneLoadedForPlayer(int conn, NetworkRoomPlayer& roomPlayer,
                                          GameObject* gamePlayer) override;
    void OnRoomServerPlayersReady() override;
    void OnRoomSlotsChanged() override;
    void OnRoomStopClient() override;
    void OnRoomStopServer() override;
    void OnRoomServerDisconnect(int conn) override;
    void OnServerSceneChanged(const std::string& sceneName) override;

    // The gameplay scene: the car of a player who came (back) after the start.
    void SpawnCar(int conn, int carId);

  private:
    void CleanUp();
};

}  // namespace kavrel
