#pragma once
namespace kavrel {
// The "Garage" scene: the garage controller with the hub, the garage state, the wallet and
// the cameras; the floor where the shown car stands; the hub's screen with the car shop.
void RegisterGarageScene();
}  // namespace kavrel
