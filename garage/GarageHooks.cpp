/*
 * Forwards each garage call to the callback stored for it in one table shared by the whole
 * program.
 */
#include "garage/GarageHooks.hpp"

#include <utility>

namespace kavrel::GarageHooks {

namespace {
CustomizeScreens& Table() {
    // Built on first use, so Install works even during another file's static initialisation.
    static CustomizeScreens table;
    return table;
}
}  // namespace

void Install(CustomizeScreens screens) {
    // Entries left empty in the new table drop their earlier callbacks; nothing is merged.
    Table() = std::move(screens);
}

bool SyncMyCar(GameObject& garage) {
    // An empty entry also gives false, so the caller rebuilds the list itself.
    return Table().SyncMyCar ? Table().SyncMyCar(garage) : false;
}
void EnterMainMenu(GameObject& garage) {
    if (Table().EnterMainMenu) Table().EnterMainMenu(garage);
}
void EnterCustomize(GameObject& garage) {
    if (Table().EnterCustomize) Table().EnterCustomize(garage);
}
void SetCurrentCar(GameObject& garage, CarGarage* car) {
    // The pointer is passed on as it is, null included.
    if (Table().SetCurrentCar) Table().SetCurrentCar(garage, car);
}
void SetPoliceLights(GameObject& garage, const std::vector<GameObject*>& bars) {
    if (Table().SetPoliceLights) Table().SetPoliceLights(garage, bars);
}
void SyncCarInfos(GameObject& garage) {
    if (Table().SyncCarInfos) Table().SyncCarInfos(garage);
}
void EnterUpgrade(GameObject& garage) {
    if (Table().EnterUpgrade) Table().EnterUpgrade(garage);
}
void HideUpgradeWindow(GameObject& garage) {
    if (Table().HideUpgradeWindow) Table().HideUpgradeWindow(garage);
}
void StartBodyKitScreen(GameObject& garage) {
    if (Table().StartBodyKitScreen) Table().StartBodyKitScreen(garage);
}

}  // namespace kavrel::GarageHooks
