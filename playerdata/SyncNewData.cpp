#include "playerdata/SyncNewData.hpp"

#include <array>
#include <utility>

#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {
namespace {

// Cars whose upgrades start over from their catalogue defaults.
constexpr std::array kUpgradesReset = {12, 22};

// Car id 6: top speed for each gearbox step bought.
constexpr int kElxCar = 6;
// A stored step of 3 gives 215; a step outside 1 to 4 matches no pair and leaves the speed as it
// was.
constexpr std::array<std::pair<int, int>, 4> kElxSpeedByStep = {{{1, 205}, {2, 210}, {3, 215}, {4, 220}}};

// Showroom ownership is copied to these car ids and item counts.
constexpr int kLastSyncedCar = 30;
// These three are counts, so the last rim index is 17, while kLastSyncedCar is itself included.
constexpr int kRims = 18;
constexpr int kSpoilers = 10;
constexpr int kWraps = 13;

// Top speed with remap, in this order.
constexpr std::array<std::pair<int, int>, 18> kRemapTopSpeed = {{
    {1, 200},
    {2, 200},  //
    {4, 230},
    {3, 230},
    {21, 230},
    {5, 230},
    {14, 230},
    {6, 230},
    {7, 230},
    {23, 230},
    {8, 230},  //
    {9, 230},
    {10, 230},
    {11, 230},  //
    {18, 280},
    {31, 280},  //
    {26, 260},  //
    {30, 180},  //
}};

}  // namespace

void SyncNewData::Awake() {
    UpCars();
    ElxOp();
    SyncRim();
    RemapNewSetting();
}

void SyncNewData::UpCars() {
    if (PlayerStore::GetBool(Keys::upcars)) return;
    for (int car : kUpgradesReset) {
        PlayerStore::DeleteKey(Keys::UpgradeRPM(car));
        PlayerStore::DeleteKey(Keys::RPM_Step(car));
        PlayerStore::DeleteKey(Keys::UpgradeSpeed(car));
        PlayerStore::DeleteKey(Keys::SPEED_Step(car));
    }
    PlayerStore::SetBool(Keys::upcars, true);
}

void SyncNewData::ElxOp() {
    if (PlayerStore::GetBool(Keys::elxOp)) return;
    // Without the key there is no step to look up, and the stored speed stays untouched.
    if (PlayerStore::HasKey(Keys::SPEED_Step(kElxCar))) {
        int step = PlayerStore::GetInt(Keys::SPEED_Step(kElxCar));
        for (auto [s, speed] : kElxSpeedByStep)
            if (s == step) PlayerStore::SetInt(Keys::UpgradeSpeed(kElxCar), speed);
    }
    PlayerStore::SetBool(Keys::elxOp, true);
}

void SyncNewData::SyncRim() {
    if (PlayerStore::GetBool(Keys::syncRim)) return;
    // Owned in the showroom means owned on every car, whether or not the player has the car.
    for (int car = 0; car <= kLastSyncedCar; ++car) {
        // Ownership is added but not taken away: a rim the showroom does not list as owned keeps
        // whatever the car's own key says.
        for (int rim = 0; rim < kRims; ++rim)
            if (PlayerStore::GetInt(Keys::Showroom::RingBuyed(rim)) == 1)
                PlayerStore::SetInt(Keys::CarRingBuyed(car, rim), 1);
        for (int sp = 0; sp < kSpoilers; ++sp)
            if (PlayerStore::GetInt(Keys::Showroom::SpoilerBuyed(sp)) == 1)
                PlayerStore::SetInt(Keys::CarSpoilerBuyed(car, sp), 1);
        for (int wrap = 0; wrap < kWraps; ++wrap)
            if (PlayerStore::GetInt(Keys::Showroom::PoostehBuyed(wrap)) == 1)
                PlayerStore::SetInt(Keys::CarPoostehBuyed(car, wrap), 1);
    }
    PlayerStore::SetBool(Keys::syncRim, true);
}

void SyncNewData::RemapNewSetting() {
    if (PlayerStore::GetBool(Keys::remapNewSetting)) return;
    // A car with remap off keeps its speed. Car 18 with remap on and 260 stored goes to 280.
    for (auto [car, speed] : kRemapTopSpeed)
        if (PlayerStore::GetBool(Keys::UseRemap(car)) &&
            PlayerStore::GetInt(Keys::UpgradeSpeed(car)) != speed)
            PlayerStore::SetInt(Keys::UpgradeSpeed(car), speed);
    PlayerStore::SetBool(Keys::remapNewSetting, true);
}

}  // namespace kavrel
