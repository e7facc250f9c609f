#pragma once
// Small pieces the scene builders share.
#include <string>
#include <utility>

#include "platform/Object.hpp"
#include "platform/UI.hpp"

namespace kavrel::build {

// A child interface object anchored between two corners of its parent.
inline GameObject& UiObject(GameObject& parent, std::string name, Vector2 anchorMin, Vector2 anchorMax) {
    GameObject& o = parent.add(std::move(name));
    auto& rt = o.add<RectTransform>();
    rt.anchorMin = anchorMin;
    rt.anchorMax = anchorMax;
    rt.sizeDelta = {0, 0};
    return o;
}

}  // namespace kavrel::build
