#pragma once
// The city's police-light button: pressable 10 s after the city opens, hidden when the player's
// car has no light bar fitted; each press switches the bar's lights, which start switched off and
// flash red and blue while on.
#include <map>
#include <memory>

#include "platform/core/Object.hpp"

namespace kavrel {

class Button;
class CarController;
class Material;
class MeshRenderer;

class PoliceButtonController : public Component {
  public:
    Ref<Button> button;
    float flashPeriod = 0.5f;  // one red and one blue flash

    void Start() override;
    void Update() override;

    void StartCode();
    void PoliceLightController();

    // The light bar fitted to the car's model, or null (none, or bar 0: no bar).
    static GameObject* FittedBar(CarController& car);

  private:
    void showLights(GameObject& bar, bool on);
    Ref<CarController> car_;
    std::map<MeshRenderer*, std::shared_ptr<Material>> lit_;
    float clock_ = 0;
};

}  // namespace kavrel
