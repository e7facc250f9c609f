#pragma once
// The dresser on every garage car model: it finds the model's parts and paints them from
// `SharedData`, which RefreshData has filled from the store.
#include <array>
#include <memory>
#include <utility>
#include <vector>

#include "platform/Math.hpp"
#include "platform/Object.hpp"

namespace kavrel {

class Button;
class CarController;
class CarPlate;
class Material;
class SharedData;
class StickerScript;
class WheelCollider;
using MaterialPtr = std::shared_ptr<Material>;

class CarGarage : public Component {
  public:
    Ref<SharedData> shared;
    int Car_Id = 0;                               // set on the model
    std::array<Ref<GameObject>, 4> WheelsModels;  // front left, front right, rear left, rear right
    std::array<Ref<WheelCollider>, 4> WheelsColliders;
    std::vector<Ref<GameObject>> Spoilers;  // sized on the model: one slot per child of "SpoilerPos"
    std::vector<Ref<CarPlate>> Plates;
    Ref<GameObject> CustomizeCanvas;
    MaterialPtr Body_Mat, Body_Mat2, Glass_Mat, Interior_Mat, Interior_Mat2, Interior_Mat3, Spoiler_Mat,
        Rim_Mat;
    Color frontLightColor = Color::white();
    Color flusherLightColor = Color::white();
    Ref<CarController> car;
    Ref<StickerScript> sticker;

    // Dress the model at once from SharedData (the last step of RefreshData).
    void StartThis();
    void RefreshCar() { StartThis(); }
    // Ride height and camber from SharedData; the stance sliders call it on every change.
    void CheckWheels();
    // Wire the model's world-space hot spots to the customisation screens.
    void CanvasGetButtons();

  private:
    std::vector<std::pair<Ref<Button>, int>> hotSpotListeners_;
};

}  // namespace kavrel
