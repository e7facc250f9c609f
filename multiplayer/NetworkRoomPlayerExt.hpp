#pragma once
// One player in the room: the car and name it brings, and its row in the player list.
#include <string>

#include "platform/core/Object.hpp"
#include "platform/net/NetworkRoom.hpp"
#include "platform/ui/UI.hpp"
#include "playerdata/CarLook.hpp"

namespace kavrel {

class NetworkRoomPlayerExt : public NetworkRoomPlayer {
  public:
    // Synchronised after the room player's own: carId first, namePlayer second.
    int carId = 0;
    std::string namePlayer;

    // The server's side of a computer driver's slot: it has no connection, is always ready, and
    // its car wears `computerLook` in the shared city.
    bool computerDriver = false;
    int computerNumber = 0;
    CarLook computerLook;
    Ref<GameObject> computerCar;
    void MakeComputerDriver(int number, const CarLook& look);
    // A player who came (back) while the game is under way plays at once, as ready as those who
    // started it.
    void JoinedUnderWay() { SetReady(true); }

    Ref<Button> leftRoom;
    Ref<Button> readyBut, kickBut;
    Ref<Text> playerName;
    Ref<Text> carName;  // the row's name of the car this player brings
    Ref<GameObject> spawnedUiField;

    static constexpr const char* kReady = "آماده ام";
    static constexpr const char* kNotReady = "آماده نیستم";

    void SetCarId(int v);
    void SetNamePlayer(std::string v);
    void LeaveRoom();

    void Awake() override;
    void OnClientEnterRoom() override;
    void OnStartLocalPlayer() override;
    void LateUpdate() override;

  protected:
    void SerializeExtra(NetWriter& w, bool initial, uint64_t mask) override;
    void DeserializeExtra(NetReader& r, bool initial, uint64_t mask) override;

  private:
    void SendChoice();  // the chosen car and the name, from the settings store, to the server
    int readyListener_ = 0, kickListener_ = 0;
    Button* readyWired_ = nullptr;
    Button* kickWired_ = nullptr;
};

}  // namespace kavrel
