#include "customize/CustomizeHooks.hpp"

// The customisation, upgrade and body-kit screens fill these in as they land.
namespace kavrel::CustomizeHooks {

bool SyncMyCar(GameObject&) {
    return false;
}
void EnterMainMenu(GameObject&) {}
void EnterCustomize(GameObject&) {}
void SetCurrentCar(GameObject&, CarGarage*) {}
void SetPoliceLights(GameObject&, const std::vector<GameObject*>&) {}
void HotSpot(GameObject&, std::string_view) {}

void SyncCarInfos(GameObject&) {}
void EnterUpgrade(GameObject&) {}
void HideUpgradeWindow(GameObject&) {}

void StartBodyKitScreen(GameObject&) {}
void CustomizeVoid(GameObject&, int) {}

}  // namespace kavrel::CustomizeHooks
