#pragma once
// A drift zone: passing it fast pays coins, more when the car drifts through. A zone whose name
// ends with "Left" or "Right" also pays for the side it sits on.
#include <string_view>

#include "platform/core/Object.hpp"

namespace kavrel {

class Collider;
class MoeiManager;

class MoeiTriggers : public Component {
  public:
    Ref<MoeiManager> M;  // unset: the manager's own instance

    static constexpr float kMinSpeed = 50;  // km/h
    static constexpr int kDriftPay = 100, kSidePay = 50;

    enum class Side { None, Left, Right };
    static Side SideOf(std::string_view zoneName);

    void OnTriggerExit(Collider& other) override;
    // One pass of the player's car at `speed` km/h: the coins paid (0 below the speed).
    int Pass(float speed, bool drifting);
};

}  // namespace kavrel
