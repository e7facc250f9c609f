#pragma once
#include "platform/core/Object.hpp"

namespace kavrel {

class GarageSetting;

// The hub's settings window's contents and its GarageSetting on the garage controller: the rows
// of choices, the volume and sensitivity sliders, the gift-code box with its status line and the
// social links. Other rows (input bindings) go in builders of their own beside this one.
GarageSetting& BuildGarageSettingPanel(GameObject& settingPanel, GameObject& garageController);

class GameUpdate;
class Scene;

// The update offer over the hub ("UpdatePanel": its box with the change notes "ChangeLogs" and the
// dismiss button "UpdateLater", and the store button "UpdateButton") and its GameUpdate on the
// garage controller.
GameUpdate& BuildGameUpdatePanel(GameObject& canvas, GameObject& garageController);

}  // namespace kavrel
