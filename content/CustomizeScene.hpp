#pragma once
// The customisation panels and the upgrade window of the garage scene.
namespace kavrel {

class GameObject;

// Adds the customisation and upgrade controllers to the garage controller object `controller`
// (after the hub, whose widgets they use), their panels under the hub's `canvas`, and the
// car's figures to the hub's `sidePanel`.
void BuildCustomizeScreens(GameObject& controller, GameObject& canvas, GameObject& sidePanel);

// The pictures the customisation screens load by name ("StickerArrow"); once.
void RegisterCustomizeArt();

}  // namespace kavrel
