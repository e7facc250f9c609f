#pragma once
// The drift popup of the city, and the per-visit counters of drift-zone passes.
#include <memory>
#include <string>

#include "platform/core/Object.hpp"
#include "platform/core/Resources.hpp"

namespace kavrel {

class MoeiManager : public Component {
  public:
    std::shared_ptr<Prefab> MoeiWindow;  // holds one right-to-left text
    Ref<GameObject> PanelPoints;
    Ref<GameObject> instaniatedPush;
    int MoeiLeft = 0, MoeiRight = 0, DriftMoei = 0;

    static inline Ref<MoeiManager> instance;

    void Awake() override { instance = *this; }
    // Shows `text` in the popup, made when there is none; `close` destroys it in the same
    // frame, so a closing call never shows its text.
    void ShowWindow(const std::string& text, bool close);
};

}  // namespace kavrel
