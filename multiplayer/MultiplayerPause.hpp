#pragma once
// The shared city's pause menu: show or hide the pause and settings panels, choose the mobile
// steering and the graphics quality (kept in the player's store), and leave the game.
#include <string>

#include "platform/core/Object.hpp"
#include "platform/ui/UI.hpp"

namespace kavrel {

class MultiplayerPause : public Component {
  public:
    Ref<GameObject> pausePanel, settingPanel;
    Ref<Button> lowGraph, mediumGraph, highGraph;
    Ref<Button> steerBtn, buttonBtn, sensorBtn;

    void Start() override;
    // "Pause", "Setting" and "Exit"; any other name does nothing.
    void ButtonClicked(const std::string& btnName);
    void SetController(int id);
    void SetGraphicLevel(int id);

  private:
    void markSteering(int id);
    void markGraphic(int id);
};

// The garage's online button.
class GarageOnline : public Component {
  public:
    void GoToOnlineScene();
};

}  // namespace kavrel
