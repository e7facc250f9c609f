#pragma once
// Rooms on the studio's service, for players on other networks: a host that publishes its room
// registers it there and refreshes it every few seconds; the lobby lists what the service
// lists beside the rooms found on the local network. Joining one is joining by address.
//
// Settings: "room_service_url" (default "service_url"; https only, the API key travels) +
// "/kavrel/rooms.php", the API key "api_key" (or "api_key_file"), "net_public" (a host
// publishes its room), "net_public_address" (the address a host behind a NAT declares; the
// service lists it only when its operators allow declared addresses).
#include <string>
#include <vector>

#include "platform/core/Object.hpp"
#include "platform/http/Http.hpp"

namespace kavrel {

class NetworkRoomManagerExt;

struct PublicRoom {
    std::string id, name, address, version;
    int port = 0, players = 0, places = 0;
    double answeredAgo = 0;  // seconds since its host last refreshed it, as the service saw it
};

// The service's address for rooms, or empty with `why` set.
std::string RoomServiceUrl(std::string& why);
// Reads the service's list; false for anything but a well-formed one.
bool ParsePublicRooms(const std::string& body, std::vector<PublicRoom>& out);

// Keeps the running room's entry on the service while it is hosted: registers it, refreshes it
// (with its players and places) every "refresh" seconds the service asked for, registers again
// when the service forgot it, and removes it when hosting stops.
class RoomPublisher : public Component {
  public:
    Ref<NetworkRoomManagerExt> room;
    bool registered() const { return !id_.empty(); }
    const std::string& listedAddress() const { return address_; }
    // Takes the entry off the list now; true while that request is still on its way.
    bool Withdraw();
    // Some room's removal is still on its way (it goes on after the publisher is gone).
    static bool withdrawing();

    void Update() override;
    void OnDestroy() override { Withdraw(); }

  private:
    void Register();
    void Refresh();
    void Answered();
    HttpRequest request_;
    enum class Asking { Nothing, Register, Refresh } asking_ = Asking::Nothing;
    std::string id_, token_, address_;
    double refreshEvery_ = 5, nextAt_ = 0, backoff_ = 1;
    bool hosting_ = false;
};

// Asks the service for its list now and then while the lobby's room list is open.
class PublicRoomList {
  public:
    // Asks now unless a question is on its way.
    void Ask();
    // Takes an answer that came; true when the list changed.
    bool Poll();
    const std::vector<PublicRoom>& rooms() const { return rooms_; }
    double heardAt() const { return heardAt_; }  // NetworkDiscovery::RealNow() of the list's answer
    void Clear() { rooms_.clear(); }

  private:
    HttpRequest request_;
    bool asking_ = false;
    std::vector<PublicRoom> rooms_;
    double heardAt_ = 0;
};

}  // namespace kavrel
