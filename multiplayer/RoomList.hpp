#pragma once
// The lobby's room list ("Canvas/Rooms"): every room heard once, each in its own row under
// "Back_Rooms" ("Room0", "Room1", ... in the order they were first heard) with its name,
// address, players and places, where it was found (the local network or the studio's service)
// and how long ago its host answered, with the round trip when measured. The list asks again
// every second while open, the service every few seconds, and again at once on "Refresh".
#include <string>
#include <vector>

#include "multiplayer/RoomDirectory.hpp"
#include "platform/core/Object.hpp"
#include "platform/net/NetworkDiscovery.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

struct ListedRoom {
    std::string name, address;
    int port = 0, players = 0, places = 0;
    bool publicRoom = false;  // listed by the studio's service
    double heardAt = 0;       // NetworkDiscovery::RealNow() of its host's last answer
    int roundTripMs = -1;
};

class RoomList : public Component {
  public:
    static constexpr const char* kLan = "شبکه محلی";
    static constexpr const char* kPublic = "اینترنت";
    static constexpr const char* kFull = "پر است";

    Ref<GameObject> list;      // "Back_Rooms"
    Ref<Text> searchingLabel;  // says how many rooms were found
    Ref<NetworkDiscovery> discovery;

    // The panel opens: forget what was found, search the network and ask the service.
    void Open();
    void Close();
    void Refresh();
    bool open() const { return open_; }
    const std::vector<ListedRoom>& rooms() const { return rooms_; }
    // "۳ ثانیه پیش" and the like.
    static std::string AgeText(double seconds);

    void Update() override;

  private:
    void Merge();
    void Draw();
    bool open_ = false;
    std::vector<ListedRoom> rooms_;  // in the order first heard
    PublicRoomList service_;
    double nextServiceAsk_ = 0, nextDraw_ = 0;
};

}  // namespace kavrel
