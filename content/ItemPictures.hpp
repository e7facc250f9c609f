#pragma once
// Small drawn pictures for the customisation lists and their panels' headers, so an item is
// recognised by its look rather than by its number. Each is drawn once and shared.
#include <memory>
#include <string>

#include "platform/core/Math.hpp"
#include "platform/render/Render.hpp"

namespace kavrel::widgets {

// Rim n: a tyre with its rim, the spoke count and turn changing with n.
std::shared_ptr<Sprite> RimPicture(int n);
// Spoiler n seen from the side over a boot line; 0 is none (the bare boot).
std::shared_ptr<Sprite> SpoilerPicture(int n);
// Wrap n: a car's side in the wrap's pattern and colour; 0 is the plain body.
std::shared_ptr<Sprite> WrapPicture(int n);
// A filled colour sample with a light rim, for the colour a picker holds.
std::shared_ptr<Sprite> SwatchPicture();
// The icon of a kind of customisation: "Color", "Glass", "FrontLight", "Penomatic", "Police",
// "Rim", "Spoiler", "Decal", "Plate", "Sticker", "Kit", "Interior"; an unknown kind gets a dot.
std::shared_ptr<Sprite> KindIcon(const std::string& kind);

}  // namespace kavrel::widgets
