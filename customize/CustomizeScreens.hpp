#pragma once
// Subscribes the screens of this folder to the garage's "car shown" and hands them the car
// models' hot spots. Called when the game registers its content.
namespace kavrel {

void RegisterCustomizeScreens();

}  // namespace kavrel
