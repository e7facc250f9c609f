#pragma once
// The sticker holder on a car model: its children are the sticker areas, in order; each area
// shows one sticker ("Stickers/<n>") on its two renderers (children 0 and 1).
#include <string>
#include <vector>

#include "platform/core/Object.hpp"

namespace kavrel {

class StickerScript : public Component {
  public:
    std::string stickerIds;                 // one entry per area, joined by ","
    std::vector<Ref<GameObject>> stickers;  // the areas
    std::vector<int> stickerIdList;         // sticker per area

    // Apply stickerIds: every area takes 0, then entry i of the list; a non-numeric entry is 0.
    void LoadData();
    // Show sticker list[i] on area i (missing entries show sticker 0).
    void SetOnCar(const std::vector<int>& list);
    int areaCount() const { return static_cast<int>(object().childCount()); }
};

}  // namespace kavrel
