#pragma once
#include "platform/core/Object.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

// The photo mode and the hub's settings, about and exit panels, into the garage scene built so
// far: GarageCapture on the garage controller, the panels' contents, the toast, and the hub's
// ways out marked for Escape.
void BuildGarageCapturePanels(Scene& scene, GameObject& garageController);

}  // namespace kavrel
