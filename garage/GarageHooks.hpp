#pragma once
// Where the garage hub and the garage state hand over to the customisation and upgrade
// screens. The garage owns this table and calls through it; the customisation folder, which
// builds on the garage, fills it in when the game registers its content. An empty entry does
// nothing, so the hub still runs as a plain garage without those screens.
//
// `garage` is the garage controller object: every garage controller sits on it.
#include <functional>
#include <vector>

namespace kavrel {

class GameObject;
class CarGarage;

struct CustomizeScreens {
    // Picks up the shown car and rebuilds the hub's car list; false while no customisation
    // controller is there, so the hub rebuilds its list itself.
    std::function<bool(GameObject& garage)> SyncMyCar;
    // Back to the hub's main menu (camera and customisation widgets).
    std::function<void(GameObject& garage)> EnterMainMenu;
    // The hub's customise button.
    std::function<void(GameObject& garage)> EnterCustomize;
    // After a car reload: the customisation controller's current car model.
    std::function<void(GameObject& garage, CarGarage* car)> SetCurrentCar;
    // After a car reload: the police-light bars of the shown car, in order.
    std::function<void(GameObject& garage, const std::vector<GameObject*>& bars)> SetPoliceLights;
    // Reload the shown car's upgrade state and redraw its buttons and bars.
    std::function<void(GameObject& garage)> SyncCarInfos;
    // The hub's upgrade button, and its back action.
    std::function<void(GameObject& garage)> EnterUpgrade;
    std::function<void(GameObject& garage)> HideUpgradeWindow;
    // The body-kit screen starts for the shown car (end of a car reload).
    std::function<void(GameObject& garage)> StartBodyKitScreen;
};

namespace GarageHooks {

// Replaces the table; the customisation folder calls it once at registration.
void Install(CustomizeScreens screens);

bool SyncMyCar(GameObject& garage);
void EnterMainMenu(GameObject& garage);
void EnterCustomize(GameObject& garage);
void SetCurrentCar(GameObject& garage, CarGarage* car);
void SetPoliceLights(GameObject& garage, const std::vector<GameObject*>& bars);
void SyncCarInfos(GameObject& garage);
void EnterUpgrade(GameObject& garage);
void HideUpgradeWindow(GameObject& garage);
void StartBodyKitScreen(GameObject& garage);

}  // namespace GarageHooks
}  // namespace kavrel
