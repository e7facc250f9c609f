#pragma once
// The dresser on every garage car model: it finds the model's parts and dresses them from the
// car record it is given (the garage passes the shown car's, as RefreshData read it from the
// store and the customisation screens change it).
#include <array>
#include <functional>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/core/Math.hpp"
#include "platform/core/Object.hpp"
#include "playerdata/CarLook.hpp"

namespace kavrel {

class Button;
class CarController;
class CarPlate;
class Cubemap;
class Material;
class StickerScript;
class WheelCollider;
using MaterialPtr = std::shared_ptr<Material>;

class CarGarage : public Component {
  public:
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

    // Dress the model's rig at once from `look`, with `reflection` as the paints' reflection
    // map (the last step of RefreshData), and take the parts the customisation screens try on.
    void StartThis(const CarLook& look, std::shared_ptr<Cubemap> reflection);
    void RefreshCar(const CarLook& look, std::shared_ptr<Cubemap> reflection) {
        StartThis(look, std::move(reflection));
    }
    // Ride height and camber from `look`; the stance sliders call it on every change.
    void CheckWheels(const CarLook& look);
    // Wire the model's world-space hot spots to `garage`, the garage controller object: a press
    // raises "hot spot pressed" (car/CarEvents.hpp) with the garage and the spot's name.
    void CanvasGetButtons(GameObject& garage);

  private:
    std::vector<std::pair<Ref<Button>, int>> hotSpotListeners_;
};

}  // namespace kavrel
