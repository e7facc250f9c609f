#pragma once
// The ads' and the music player's pieces of the scenes: the ad network's start and its
// full-screen panel, the garage's and the city's ad buttons and reward panels, the billboards,
// and the city's music player window.
#include "platform/core/Object.hpp"
#include "platform/core/Scene.hpp"

namespace kavrel {

class GarageManager;

// In the entry scene: "AdStart" with the panel every shown ad appears in, kept for the whole run.
void BuildAdStart(Scene& scene);
// On the garage's controller object; the buttons in the hub, the shop window and the car shop,
// and the hub's way into the showroom.
void BuildGarageAds(GameObject& controller, GameObject& canvas, GarageManager& garage);
// On the city's controller object; its buttons in the fuel and air-suspension windows and on the
// missions' result panels, and the map's first three billboards.
void BuildInGameAds(Scene& scene, GameObject& controller, GameObject& canvas);
// The music player's window and its button on the city's screen.
// The player's window goes on `canvas`; its button sits with the HUD's, under the city's windows.
void BuildMusicPlayer(GameObject& controller, GameObject& canvas, GameObject& hud);

}  // namespace kavrel
