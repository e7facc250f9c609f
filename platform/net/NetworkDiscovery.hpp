#pragma once
// Finding rooms on the local network. A host advertises its room on a UDP port; a searching
// player asks on that port at every interface's directed broadcast address and at
// 255.255.255.255 (the limited broadcast alone is dropped on some networks) and lists each
// host that answers, merging repeated answers. Hosts known by address (rooms listed by the
// studio's service) are asked directly too, which also measures their round trip.
//
// Settings: net_discovery_port (47777); net_discovery_broadcast, a comma-separated list of
// addresses ("address" or "address:port") to ask instead of the broadcasts (tests point it at
// 127.0.0.1).
//
// Wire: a request is "KVRL" 'Q' and the format version (2); an answer is "KVRL" 'A', the
// version, the game port (packed uint32), the room name (string), the players in the room and
// its places (packed uint32 each), in the encodings of NetWire.hpp. Anything else on the port
// is ignored.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/core/Object.hpp"

namespace kavrel {

struct DiscoveredRoom {
    std::string address;  // the host's address, as it answered from
    int port = 0;         // its game port
    std::string roomName;
    int players = 0, places = 0;
    double heardAt = 0;    // RealNow() of its last answer
    int roundTripMs = -1;  // from the last question to that answer; -1 when not measured
};

class NetworkDiscovery : public Component {
  public:
    ~NetworkDiscovery() override;

    // Answers searches with this room until StopDiscovery.
    bool AdvertiseServer(std::string roomName, int gamePort);
    // What the answers say of the room while it is advertised.
    void SetRoomCounts(int players, int places) {
        players_ = players;
        places_ = places;
    }
    // Asks now and once a second until StopDiscovery; `OnServerFound` hears every answer.
    bool StartDiscovery();
    void StopDiscovery();
    bool advertising() const { return advertise_ >= 0; }
    bool searching() const { return search_ >= 0; }

    std::function<void(const DiscoveredRoom&)> OnServerFound;
    std::vector<DiscoveredRoom> discoveredServers;  // one per address and port
    void ClearFound() { discoveredServers.clear(); }

    static std::vector<std::string> BroadcastTargets();  // what a search asks, from the settings
    // Hosts asked directly at every question besides the broadcasts (at most 64).
    void SetDirectTargets(std::vector<std::string> addresses);
    // Asks again now instead of at the next second.
    void AskNow() { nextAsk_ = 0; }
    // The steady clock answers are stamped with, in seconds.
    static double RealNow();

    void Update() override;
    void OnDestroy() override { StopDiscovery(); }

  private:
    void Ask();
    int advertise_ = -1;  // socket handles
    int search_ = -1;
    std::string roomName_;
    int gamePort_ = 0;
    int players_ = 0, places_ = 0;
    double nextAsk_ = 0;
    double askedAt_ = 0;
    std::vector<std::string> direct_;
};

}  // namespace kavrel
