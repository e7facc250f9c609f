#include "car/StickerScript.hpp"

#include "car/CarDressing.hpp"
#include "platform/core/Resources.hpp"
#include "platform/render/Render.hpp"

namespace kavrel {

void StickerScript::LoadData() {
    stickers.clear();
    for (size_t i = 0; i < object().childCount(); ++i) stickers.push_back(&object().child(i));
    // Sized by the areas, not by the string: with three areas, "5,12" gives 5, 12, 0, and surplus
    // entries are ignored.
    stickerIdList.assign(stickers.size(), 0);
    if (!stickerIds.empty()) {
        auto entries = dressing::Split(stickerIds, ',');
        for (size_t i = 0; i < stickerIdList.size() && i < entries.size(); ++i)
            stickerIdList[i] = dressing::ParseEntry(entries[i]);
    }
    SetOnCar(stickerIdList);
}

void StickerScript::SetOnCar(const std::vector<int>& list) {
    for (size_t i = 0; i < object().childCount(); ++i) {
        int id = i < list.size() ? list[i] : 0;
        auto tex = Resources::Load<Texture>("Stickers/" + std::to_string(id));
        GameObject& area = object().child(i);
        for (size_t c = 0; c < 2 && c < area.childCount(); ++c)
            if (auto* r = area.child(c).get<Renderer>()) {
                // 0 is no sticker: the area is not drawn at all.
                r->setEnabled(id != 0);
                for (auto& m : r->sharedMaterials)
                    if (m) m->setMainTexture(tex);
            }
    }
}

}  // namespace kavrel
