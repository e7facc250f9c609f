#pragma once
// Finding rooms on the local network. A host advertises its room on a UDP port; a searching
// player asks on that port at every interface's directed broadcast address and at
// 255.255.255.255 (the limited broadcast alone is dropped on some networks) and lists each
// host that answers, merging repeated answers.
//
// Settings: net_discovery_port (47777); net_discovery_broadcast, a comma-separated list of
// addresses to ask instead of the broadcasts (tests point it at 127.0.0.1).
//
// Wire: a request is "KVRL" 'Q' and the format version (1); an answer is "KVRL" 'A', the
// version, the game port (packed uint32) and the room name (string), in the encodings of
// NetWire.hpp. Anything else on the port is ignored.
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
};

class NetworkDiscovery : public Component {
  public:
    ~NetworkDiscovery() override;

    // Answers searches with this room until StopDiscovery.
    bool AdvertiseServer(std::string roomName, int gamePort);
    // Asks now and once a second until StopDiscovery; `OnServerFound` hears every answer.
    bool StartDiscovery();
    void StopDiscovery();
    bool advertising() const { return advertise_ >= 0; }
    bool searching() const { return search_ >= 0; }

    std::function<void(const DiscoveredRoom&)> OnServerFound;
    std::vector<DiscoveredRoom> discoveredServers;  // one per address and port
    void ClearFound() { discoveredServers.clear(); }

    static std::vector<std::string> BroadcastTargets();  // what a search asks, from the settings

    void Update() override;
    void OnDestroy() override { StopDiscovery(); }

  private:
    void Ask();
    int advertise_ = -1;  // socket handles
    int search_ = -1;
    std::string roomName_;
    int gamePort_ = 0;
    double nextAsk_ = 0;
};

}  // namespace kavrel
