#pragma once
// The room screen's start button: pressable for the host once everyone is ready.
#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class LobbyManag : public Component {
  public:
    Ref<Button> startButton;

    static constexpr const char* kEnter = "ورود به شهر";
    static constexpr const char* kEntering = "در حال ورود به شهر";
    static constexpr const char* kWaiting = "در انتظار اعضا ...";

    void Update() override;

  private:
    bool wired_ = false;
};

}  // namespace kavrel
