#include "city/MoeiTriggers.hpp"

#include <cmath>

#include "city/ChallangeManager.hpp"
#include "city/MissionCommon.hpp"
#include "city/MoeiManager.hpp"
#include "kits/vehicle/Vehicle.hpp"
#include "playerdata/Coin.hpp"

namespace kavrel {

MoeiTriggers::Side MoeiTriggers::SideOf(std::string_view n) {
    if (n.ends_with("Left")) return Side::Left;
    if (n.ends_with("Right")) return Side::Right;
    return Side::None;
}

void MoeiTriggers::OnTriggerExit(Collider& other) {
    if (!CityGameRunning()) return;
    CarController* car = PlayerCarBody(other);
    if (!car) return;
    Pass(std::fabs(car->speed), car->drifting);
}

// The two payments add up. Drifting at 60 through a zone named "BridgeLeft" pays 100 + 50 = 150,
// without the drift 50; exactly 50 km/h is fast enough. Without a manager the coins are still
// paid, but no counter or popup changes.
int MoeiTriggers::Pass(float speed, bool drifting) {
    if (speed < kMinSpeed) return 0;
    MoeiManager* m = M ? M.get() : MoeiManager::instance.get();
    int paid = 0;
    if (drifting) {
        if (m) {
            ++m->DriftMoei;
            m->ShowWindow("100 دریفت مویی", true);
        }
        Coin::AddCoin(kDriftPay);
        ChallangeManager::Count("drift");
        paid += kDriftPay;
    }
    Side side = SideOf(object().name());
    if (side != Side::None) {
        if (m) {
            ++(side == Side::Left ? m->MoeiLeft : m->MoeiRight);
            m->ShowWindow("50 مویی", true);
        }
        Coin::AddCoin(kSidePay);
        paid += kSidePay;
    }
    return paid;
}

}  // namespace kavrel
