#pragma once
// The game's room: it spawns each player's chosen car in the gameplay scene, leaves the start
// to the host (a dedicated host starts at once), and rebuilds the player list as players come
// and go.
#include <random>
#include <string>
#include <vector>

#include "multiplayer/ComputerDrivers.hpp"
#include "multiplayer/LookCheck.hpp"
#include "platform/core/Object.hpp"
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

    // --- computer drivers (server) ---
    ComputerDressRanges computerDress;  // scene data: the models' part counts
    LookRanges lookRanges;              // what a player's car record may hold, the same counts
    std::mt19937 computerRandom;        // seeded when the server starts
    int computerDriversWanted = 0;      // the setting's number for this room
    // Slots left for a player or a computer driver.
    int freeSlots() const;
    std::vector<NetworkRoomPlayerExt*> computerDrivers() const;  // in slot order
    // A computer driver in the next free slot with a random car; null when the room is full.
    NetworkRoomPlayerExt* AddComputerDriver();
    void RemoveComputerDriver(NetworkRoomPlayerExt& driver);
    // Computer drivers up to computerDriversWanted, as far as slots are free.
    void TopUpComputerDrivers();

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
    void OnStartServer() override;
    void OnServerAddPlayer(int conn) override;
    // The player hears why the room was lost, then every side goes back to the lobby.
    void OnClientDisconnect() override;
    void OnStartClient() override { joining_ = mode() == NetMode::Client; }
    void OnRoomClientSceneChanged() override;
    void Update() override;

    // The gameplay scene: the car of a player who came (back) after the start.
    void SpawnCar(int conn, int carId);

  private:
    void CleanUp();
    void SpawnComputerCar(NetworkRoomPlayerExt& driver, int turn);
    bool hostFilled_ = false;
    bool joining_ = false;  // a client that has not reached its first scene yet
};

}  // namespace kavrel
