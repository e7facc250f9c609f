#pragma once
// The lobby's menu buttons, one component each: 0 create a room, 1 find rooms, 2 close the
// room list, 3 back to the garage, 4 join the address typed in "Canvas/AddressInput" (for
// networks where discovery does not get through), 5 ask every room again.
#include <string>

#include "platform/core/Object.hpp"

namespace kavrel {

class LobbyBtns : public Component {
  public:
    int buttonType = 0;

    void Awake() override;  // attaches the action, so a press in the first frame already counts
    void Action();

    // "host" or "host:port"; false when it is neither.
    static bool ParseAddress(const std::string& typed, std::string& host, int& port);
    static void JoinRoom(const std::string& address, int port);

  private:
    static void ShowRoomPanel(bool on);
};

}  // namespace kavrel
