#pragma once
// Hands the garage's customisation and upgrade hooks, and the car models' hot spots, to the
// screens of this folder. Called once when the game registers its content.
namespace kavrel {

void RegisterCustomizeScreens();

}  // namespace kavrel
