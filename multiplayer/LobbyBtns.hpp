#pragma once
// The lobby's menu buttons, one component each: 0 create a room, 1 find rooms, 2 close the
// room list, 3 back to the garage, 4 join the address typed in "Canvas/AddressInput" (for
// networks where discovery does not get through), 5 ask every room again, 6 switch whether a
// room made here is also listed on the studio's service (the setting net_public).
#include <string>

#include "platform/core/Object.hpp"

namespace kavrel {

class LobbyBtns : public Component {
  public:
    int buttonType = 0;
    static constexpr const char* kPublicOn = "اتاق عمومی: روشن";
    static constexpr const char* kPublicOff = "اتاق عمومی: خاموش";

    void Awake() override;  // attaches the action, so a press in the first frame already counts
    void Start() override;
    void Action();

    // "host" or "host:port"; false when it is neither.
    static bool ParseAddress(const std::string& typed, std::string& host, int& port);
    static void JoinRoom(const std::string& address, int port);

  private:
    static void ShowRoomPanel(bool on);
    void ShowPublic();
};

}  // namespace kavrel
