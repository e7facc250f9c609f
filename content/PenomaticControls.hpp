#pragma once
#include "platform/core/Object.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

class PenomaticManager;

// The shared city's air suspension: "PenomaticController" with its `PenomaticManager` (networked,
// so the other players see the wheels move), its "PenomaticButton" on `hud` and the
// "PenomaticPanel" of axle buttons and charge gauge; the car's height range from the catalogue.
PenomaticManager& BuildSharedCityPenomatic(Scene& scene, GameObject& hud);

}  // namespace kavrel
