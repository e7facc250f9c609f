#pragma once
#include "platform/core/Object.hpp"

namespace kavrel {

// The player car's exhaust effects under its model: "SmokerEffect" (the smoker's smoke) and
// "BackfireFlame" (the backfire's flame, with its pop), at the rear below the body.
void FitExhaustEffects(GameObject& carRoot);

}  // namespace kavrel
