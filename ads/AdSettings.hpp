#pragma once
// The build's ad settings: whether the game shows ads at all, and the placement id of each purpose.
#include <string>

#include "platform/core/Config.hpp"

namespace kavrel::ads {

// "ads_enabled" off: no ad is asked for and every ad button stays hidden.
inline bool Enabled() {
    return Config::GetBool("ads_enabled", true);
}

// "ad_placement_<purpose>", else the purpose itself: coin, diamond, testdrive, interstitial,
// native, fuel, penomatic, levelbonus, billboard1 to billboard3.
inline std::string Placement(const std::string& purpose) {
    return Config::Get("ad_placement_" + purpose, purpose);
}

}  // namespace kavrel::ads
