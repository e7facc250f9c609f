#include "multiplayer/MultiplayerPause.hpp"

#include "city/PlayerControls.hpp"
#include "kits/vehicle/VehicleSettings.hpp"
#include "multiplayer/NetworkRoomManagerExt.hpp"
#include "platform/core/Scene.hpp"
#include "platform/render/Render.hpp"
#include "platform/store/Store.hpp"
#include "playerdata/Keys.hpp"

namespace kavrel {

namespace {

void FlipShown(const Ref<GameObject>& panel) {
    if (panel) panel->SetActive(!panel->activeSelf());
}

// The current choice is the one button that cannot be pressed.
void Mark(int chosen, std::initializer_list<Button*> row) {
    int i = 0;
    for (Button* b : row) {
        if (b) b->interactable = i != chosen;
        ++i;
    }
}

}  // namespace

void MultiplayerPause::Start() {
    // A touch screen's player gets the on-screen controls here too, as in the city.
    ApplyStoredInputDevice();
    int controller = PlayerStore::GetInt(Keys::Controller, 0);
    int graphic = PlayerStore::GetInt(Keys::Graphic, 0);
    QualitySettings::SetQualityLevel(graphic);
    markSteering(controller);
    markGraphic(graphic);
}

void MultiplayerPause::ButtonClicked(const std::string& btnName) {
    if (btnName == "Pause") {
        FlipShown(pausePanel);
    } else if (btnName == "Setting") {
        FlipShown(settingPanel);
    } else if (btnName == "Exit") {
        // Shutting down the session sends every side of it back to its offline scene.
        if (auto* room = NetworkRoomManagerExt::Get()) room->Leave();
    }
}

void MultiplayerPause::SetController(int id) {
    markSteering(id);
    PlayerStore::SetInt(Keys::Controller, id);
}

void MultiplayerPause::SetGraphicLevel(int id) {
    markGraphic(id);
    PlayerStore::SetInt(Keys::Graphic, id);
    QualitySettings::SetQualityLevel(id);
}

void MultiplayerPause::markSteering(int id) {
    if (id < 0 || id > 2) return;
    CarControllerSettings::setMobileSteering(id == 0   ? MobileSteering::SteeringWheel
                                             : id == 1 ? MobileSteering::TouchButtons
                                                       : MobileSteering::Tilt);
    Mark(id, {steerBtn.get(), buttonBtn.get(), sensorBtn.get()});
}

void MultiplayerPause::markGraphic(int id) {
    if (id < 0 || id > 2) return;
    Mark(id, {lowGraph.get(), mediumGraph.get(), highGraph.get()});
}

void GarageOnline::GoToOnlineScene() {
    SceneManager::LoadScene("Client");
}

}  // namespace kavrel
