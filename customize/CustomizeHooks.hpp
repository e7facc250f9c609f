#pragma once
// The hooks where the garage hub and the garage state hand over to the customisation and upgrade
// screens. Each call names the screen operation it stands for; until those screens exist the
// calls do nothing, and the hub carries on as a garage without customisation.
//
// `garage` is the garage controller object: every garage controller sits on it.
#include <string_view>
#include <vector>

namespace kavrel {

class GameObject;
class CarGarage;

namespace CustomizeHooks {

// --- customisation controller ---
// It picks up the shown car and rebuilds the hub's car list. Returns false while there is no
// customisation controller, so the hub rebuilds its list itself.
bool SyncMyCar(GameObject& garage);
// Back to the hub's main menu (camera and customisation widgets).
void EnterMainMenu(GameObject& garage);
// The hub's customise button.
void EnterCustomize(GameObject& garage);
// After a car reload: the customisation controller's current car model.
void SetCurrentCar(GameObject& garage, CarGarage* car);
// After a car reload: the police-light bars of the shown car, in order.
void SetPoliceLights(GameObject& garage, const std::vector<GameObject*>& bars);
// A hot spot on the car model was pressed ("Spoiler", "Color", "Rim", ...).
void HotSpot(GameObject& garage, std::string_view name);

// --- upgrade window ---
// Reload the shown car's upgrade state and redraw its buttons and bars.
void SyncCarInfos(GameObject& garage);
// The hub's upgrade button.
void EnterUpgrade(GameObject& garage);
void HideUpgradeWindow(GameObject& garage);

// --- body kits ---
// The body-kit screen starts for the shown car (end of a car reload).
void StartBodyKitScreen(GameObject& garage);
// A body-kit hot spot: 0 front bumper, 1 rear bumper, 2 skirt, 3 hood, 4 wing.
void CustomizeVoid(GameObject& garage, int part);

}  // namespace CustomizeHooks
}  // namespace kavrel
